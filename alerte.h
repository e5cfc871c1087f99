#pragma once
// Native alert and browser hand-off of the shell, one source file per platform
// (alerte_windows.cpp, alerte_linux.cpp), and the texts of the path taken when
// the window cannot be created.

#include <string>

// Modal error box; returns once the user has dismissed it. A caption or message
// holding a NUL character cannot be shown whole, so nothing is shown at all.
void alerteNative(const std::string& titre, const std::string& message);

// Hands the address to the system's default handler (the default browser),
// without waiting for it or reporting a failure. An address holding a NUL
// character is not handed on.
void ouvrirDansLeNavigateur(const std::string& adresse);

// Tells the user that the window cannot be created, and what to do about it.
void signalerAbsenceDeFenetre();

inline constexpr const char* titreSansFenetre = "Talvora ne peut pas démarrer";

inline constexpr const char* messageSansFenetre =
    "Talvora a besoin du composant « WebView2 » de Microsoft, qui n'est pas installé "
    "sur cet ordinateur.\n"
    "\n"
    "Nous ouvrons la page de téléchargement de Microsoft : installez « WebView2 Runtime » "
    "(Evergreen Standalone Installer), puis relancez Talvora.\n"
    "\n"
    "Ce composant est fourni d'origine avec Windows 11.";

// Microsoft's developer page for WebView2, which offers the Evergreen runtime;
// without a language in the path it answers in the user's own.
inline constexpr const char* adresseTelechargementWebView2 =
    "https://developer.microsoft.com/microsoft-edge/webview2/";
