// Windows side of alerte.h: user32's message box and shell32's "open" verb.
#include "alerte.h"

#include <optional>

#include <windows.h>
#include <shellapi.h>

namespace {

// UTF-16 with its terminating zero (std::wstring keeps one). A NUL inside the
// text would cut it short for Windows, so such a text has no conversion.
// Bytes that are not valid UTF-8 become U+FFFD.
std::optional<std::wstring> versUtf16(const std::string& texte) {
  if (texte.find('\0') != std::string::npos) return std::nullopt;
  if (texte.empty()) return std::wstring();
  const int taille = static_cast<int>(texte.size());
  const int longueur = MultiByteToWideChar(CP_UTF8, 0, texte.data(), taille, nullptr, 0);
  std::wstring large(static_cast<size_t>(longueur), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, texte.data(), taille, large.data(), longueur);
  return large;
}

}  // namespace

void alerteNative(const std::string& titre, const std::string& message) {
  const auto titreLarge = versUtf16(titre);
  const auto messageLarge = versUtf16(message);
  if (!titreLarge || !messageLarge) return;
  MessageBoxW(nullptr, messageLarge->c_str(), titreLarge->c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void ouvrirDansLeNavigateur(const std::string& adresse) {
  const auto adresseLarge = versUtf16(adresse);
  if (!adresseLarge) return;
  ShellExecuteW(nullptr, L"open", adresseLarge->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Without a window the WebView2 runtime is missing: say so, and once the user
// has read it, open the page that offers it.
void signalerAbsenceDeFenetre() {
  alerteNative(titreSansFenetre, messageSansFenetre);
  ouvrirDansLeNavigateur(adresseTelechargementWebView2);
}
