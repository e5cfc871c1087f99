// The fixed texts of each screen, generated from the files of this folder
// (see incorporer.cmake). The shared ones are declared in ecrans.h.
#pragma once

#include "ecrans.h"

namespace ecrans {

extern const std::string_view debutConfiguration;
extern const std::string_view finConfiguration;
// The connection screen's own style element, then the same text as ouvertureCarte.
extern const std::string_view ouvertureConnexion;
extern const std::string_view debutConnexion;
extern const std::string_view finConnexion;
extern const std::string_view debutErreur;
extern const std::string_view finErreur;

}  // namespace ecrans
