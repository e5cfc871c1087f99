// Texts holding a NUL: no box, no hand-off, and the program goes on, which the
// last, valid hand-off shows.
#include "alerte.h"

#include <string>

using namespace std::string_literals;

int main() {
  alerteNative("Talvora\0NUL"s, messageSansFenetre);
  alerteNative(titreSansFenetre, "Talvora\0NUL"s);
  ouvrirDansLeNavigateur(adresseTelechargementWebView2 + "\0nul"s);
  ouvrirDansLeNavigateur(adresseTelechargementWebView2);
  return 0;
}
