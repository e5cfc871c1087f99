// A start without the WebView2 runtime, on its own: the alert, and once it
// is dismissed, the download page in the default browser.
#include "alerte.h"

int main() {
  signalerAbsenceDeFenetre();
  return 0;
}
