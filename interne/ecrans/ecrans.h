// The three local screens, each one complete self-contained HTML document.
// Pure functions: the same text in gives the same document out.
#pragma once

#include <string>
#include <string_view>

namespace ecrans {

// Replaces & < > " ' and NUL; returns the text itself when none is present.
std::string echapper(std::string texte);

// The shared fixed texts that frame every screen.
extern const std::string_view enTete;
extern const std::string_view styleCommun;
extern const std::string_view ouvertureCarte;
extern const std::string_view logo;

std::string Configuration(std::string_view adresse);
std::string Connexion(std::string_view adresse);
std::string Erreur(std::string_view motif);

}  // namespace ecrans
