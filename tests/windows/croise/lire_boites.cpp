// Lists the dialog boxes on screen (window class #32770, as message boxes are)
// as a JSON array of {"titre", "texte"}, in UTF-8, into the file named.
//   lire_boites.exe <file>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// A message box keeps its text in the static control with this id.
constexpr int idTexteBoite = 0xFFFF;

// The first call measures the UTF-8 length in bytes, and the second fills a string of exactly that
// size; empty input returns at once.
std::string utf8(const std::wstring& texte) {
  if (texte.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string resultat(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), resultat.data(),
                      n, nullptr, nullptr);
  return resultat;
}

std::string json(const std::string& texte) {
  std::string resultat = "\"";
  for (const unsigned char c : texte) {
    if (c == '"' || c == '\\') {
      resultat += '\\';
      resultat += static_cast<char>(c);
    } else if (c < 0x20) {
      char echappe[8];
      std::snprintf(echappe, sizeof echappe, "\\u%04x", c);
      resultat += echappe;
    } else {
      resultat += static_cast<char>(c);
    }
  }
  return resultat + "\"";
}

std::wstring texteFenetre(HWND fenetre) {
  wchar_t tampon[4096] = {};
  // Titles longer than 4095 characters come back cut, since the buffer keeps room for the NUL.
  GetWindowTextW(fenetre, tampon, 4096);
  return tampon;
}

BOOL CALLBACK noterBoite(HWND fenetre, LPARAM boites) {
  wchar_t classe[64] = {};
  GetClassNameW(fenetre, classe, 64);
  // EnumWindows visits top-level windows only; hidden dialogs are skipped, and returning TRUE
  // keeps the enumeration going to the last window.
  if (IsWindowVisible(fenetre) && std::wstring(classe) == L"#32770") {
    // A dialog without that control still gets an entry, with an empty text.
    HWND texte = GetDlgItem(fenetre, idTexteBoite);
    reinterpret_cast<std::vector<std::string>*>(boites)->push_back(
        "{\"titre\": " + json(utf8(texteFenetre(fenetre))) +
        ", \"texte\": " + json(utf8(texte ? texteFenetre(texte) : L"")) + "}");
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::vector<std::string> boites;
  EnumWindows(noterBoite, reinterpret_cast<LPARAM>(&boites));
  std::string sortie = "[";
  // Entries are joined with ", ", so two boxes give [a, b] and none gives []; binary mode keeps
  // the newline a single byte.
  for (size_t i = 0; i < boites.size(); ++i) sortie += (i ? ", " : "") + boites[i];
  sortie += "]\n";
  std::FILE* fichier = _wfopen(argv[1], L"wb");
  if (!fichier) return 2;
  std::fwrite(sortie.data(), 1, sortie.size(), fichier);
  std::fclose(fichier);
  return 0;
}
