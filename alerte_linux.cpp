// Linux counterparts of the native alert and of the hand-off to the browser.

#include <cstdio>
#include <string>

#include <gtk/gtk.h>

#include "alerte.h"

namespace {

bool contientNul(const std::string& texte) { return texte.find('\0') != std::string::npos; }

}  // namespace

// A modal GTK message box when a display is there, else a line on standard error.
void alerteNative(const std::string& titre, const std::string& message) {
    if (contientNul(titre) || contientNul(message)) return;
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s\n\n%s\n", titre.c_str(), message.c_str());
        return;
    }
    GtkWidget* boite = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                              "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(boite), titre.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(boite), TRUE);
    gtk_dialog_run(GTK_DIALOG(boite));
    gtk_widget_destroy(boite);
    while (gtk_events_pending()) gtk_main_iteration();
}

// The desktop's default handler for the address; a failure is not reported.
void ouvrirDansLeNavigateur(const std::string& adresse) {
    if (contientNul(adresse)) return;
    g_app_info_launch_default_for_uri(adresse.c_str(), nullptr, nullptr);
}

// Here the web engine comes with the package: a missing window almost always
// means no display, and there is no download page to offer.
void signalerAbsenceDeFenetre() {
    alerteNative(titreSansFenetre, "Talvora ne peut pas ouvrir sa fenêtre : aucun affichage graphique n'est "
                                   "disponible. Lancez Talvora depuis votre session de bureau.");
}
