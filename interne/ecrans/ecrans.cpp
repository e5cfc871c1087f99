/*
 * Builds the three local screens by joining the shared frame and each screen's fixed texts around
 * one piece of caller text, escaped on the way in: an address for the configuration and connection
 * screens, a reason for the error screen. echapper turns the HTML-special characters and NUL into
 * entities or U+FFFD. joindre sizes the result once, then appends the pieces in order. Erreur puts
 * a default sentence in place of a reason that is empty or made only of Unicode white space.
 */
#include "ecrans.h"

#include <array>

#include "textes.h"

namespace ecrans {

namespace {

// The explicit length 6 keeps the NUL in the set; the literal alone would stop at it and leave
// five characters.
constexpr std::string_view aEchapper{"&<>\"'\0", 6};

// Unicode white space, as UTF-8: what a blank reason is made of.
constexpr std::array<std::string_view, 25> blancs{
    "\t", "\n", "\v", "\f", "\r", " ",
    "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
    "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

bool estBlanc(std::string_view texte) {
  while (!texte.empty()) {
    bool trouve = false;
    for (std::string_view blanc : blancs) {
      if (texte.starts_with(blanc)) {
        texte.remove_prefix(blanc.size());
        trouve = true;
        break;
      }
    }
    if (!trouve) return false;
  }
  return true;
}

// Adds up the sizes first so the document is allocated once, then appends the pieces in the order
// given.
std::string joindre(std::initializer_list<std::string_view> textes) {
  std::string document;
  std::size_t taille = 0;
  for (std::string_view t : textes) taille += t.size();
  document.reserve(taille);
  for (std::string_view t : textes) document += t;
  return document;
}

}  // namespace

// Copies the prefix before the first special character in one go and returns the text itself when
// there is none. For example "a<b" becomes "a&lt;b". Both quote marks are replaced, so the result
// fits in attributes quoted either way.
std::string echapper(std::string texte) {
  std::size_t i = texte.find_first_of(aEchapper);
  if (i == std::string::npos) return texte;
  std::string sortie(texte, 0, i);
  sortie.reserve(texte.size() + 16);
  for (; i < texte.size(); ++i) {
    switch (texte[i]) {
      case '&': sortie += "&amp;"; break;
      case '<': sortie += "&lt;"; break;
      case '>': sortie += "&gt;"; break;
      case '"': sortie += "&#34;"; break;
      case '\'': sortie += "&#39;"; break;
      // NUL becomes U+FFFD, three bytes in UTF-8.
      case '\0': sortie += "\uFFFD"; break;
      default: sortie += texte[i];
    }
  }
  return sortie;
}

std::string Configuration(std::string_view adresse) {
  return joindre({enTete, styleCommun, ouvertureCarte, logo, debutConfiguration,
                  echapper(std::string(adresse)), finConfiguration});
}

std::string Connexion(std::string_view adresse) {
  return joindre({enTete, styleCommun, ouvertureConnexion, logo, debutConnexion,
                  echapper(std::string(adresse)), finConnexion});
}

std::string Erreur(std::string_view motif) {
  // Only a wholly blank reason is replaced; a reason with text keeps its surrounding spaces.
  std::string_view retenu = estBlanc(motif) ? "Le serveur de votre espace ne répond pas." : motif;
  return joindre({enTete, styleCommun, ouvertureCarte, logo, debutErreur,
                  echapper(std::string(retenu)), finErreur});
}

}  // namespace ecrans
