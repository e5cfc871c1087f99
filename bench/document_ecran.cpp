// Prints the connection screen for an address: the document that the start-up
// benchmark also gives to the bare web view.
#include <iostream>

#include "ecrans.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage : document_ecran ADRESSE\n";
        return 2;
    }
    std::cout << ecrans::Connexion(argv[1]);
}
