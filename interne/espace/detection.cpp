// Detection: the first built-in candidate that answers as a space.
#include "espace_interne.h"

namespace espace {

// The maker's hosted space, then a wildcard-DNS name that resolves to the
// address its first label spells (10.0.0.10), for an on-site server.
const std::array<std::string_view, 2> candidatsDetection = {
    "espace.talvora.fr",
    "10-0-0-10.sslip.io",
};

std::string detecterParmi(ClientHTTP* client, std::span<const std::string_view> candidats) {
    for (std::string_view candidat : candidats)
        if (Sonder(client, candidat).Verdict == VerdictOk) return std::string(candidat);
    return "";
}

std::string Detecter(ClientHTTP* client) {
    return detecterParmi(client, candidatsDetection);
}

}  // namespace espace
