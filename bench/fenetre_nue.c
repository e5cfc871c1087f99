/* The yardstick of the start-up benchmark: a bare GTK window holding a
 * WebKitGTK web view that shows one HTML file, with nothing else around it.
 *   fenetre_nue FICHIER.html
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        g_printerr("usage : %s FICHIER.html\n", argv[0]);
        return 2;
    }
    gchar *html = NULL;
    if (!g_file_get_contents(argv[1], &html, NULL, NULL)) {
        g_printerr("lecture impossible : %s\n", argv[1]);
        return 1;
    }
    gtk_init(&argc, &argv);
    GtkWidget *fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenetre), "Fenêtre nue");
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1280, 860);
    GtkWidget *vue = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(vue), html, NULL);
    gtk_widget_show_all(fenetre);
    gtk_main();
    g_free(html);
    return 0;
}
