// Entry points private to the package, shared with its tests.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "espace.h"

namespace espace {

// True when the host names the local machine or a private network; no lookup.
bool estHoteLocalOuPrive(std::string_view hote);

// ASCII letters lowered, other bytes kept.
std::string minuscules(std::string_view s);

// Detection over a given list: the tests pass local fixture servers here.
std::string detecterParmi(ClientHTTP* client, std::span<const std::string_view> candidats);

}  // namespace espace
