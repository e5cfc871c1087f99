// Writes one screen document, as the program builds it, to a file for the
// browser tests:  ecrire_documents <file> Configuration|Connexion|Erreur <text>
#include <fstream>
#include <iostream>
#include <string>

#include "ecrans.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: ecrire_documents <file> Configuration|Connexion|Erreur <text>\n";
    return 2;
  }
  const std::string ecran = argv[2];
  std::string document;
  if (ecran == "Configuration") document = ecrans::Configuration(argv[3]);
  else if (ecran == "Connexion") document = ecrans::Connexion(argv[3]);
  else if (ecran == "Erreur") document = ecrans::Erreur(argv[3]);
  else {
    std::cerr << "unknown screen: " << ecran << "\n";
    return 2;
  }
  std::ofstream fichier(argv[1], std::ios::binary);
  fichier << document;
  return fichier.flush() ? 0 : 1;
}
