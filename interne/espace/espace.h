// Space access: the rules for a space address, the health-check probe,
// detection among the built-in candidates and the settings file.
// Every failure is returned as a value; nothing here throws or logs.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace espace {

// An error value: absent on success, else its text.
using Erreur = std::optional<std::string>;

// ---- Addresses -------------------------------------------------------------

// The normalised address, or the refusal phrase in `erreur` (then `adresse` is empty).
struct Normalisation {
    std::string adresse;
    Erreur erreur;
};

Normalisation Normaliser(std::string_view brut);

// The example host shown after "Adresse invalide — exemple : " and in the
// configuration screen's placeholder (one value, set by the build).
extern const std::string_view hoteExemple;

// ---- Probe -----------------------------------------------------------------

enum Verdict : int {
    VerdictOk = 0,
    VerdictPasUnEspace = 1,
    VerdictInjoignable = 2,
};

struct Sonde {
    espace::Verdict Verdict;
    std::string Motif;
};

// The one HTTP client of a run: 8 s per request in all, at most 10 redirects,
// the system's trusted roots, no cookies, proxy from the environment,
// connections reused between probes. Safe to share between threads.
struct ClientHTTP;
std::shared_ptr<ClientHTTP> NouveauClientHTTP();

// Blocks until the exchange is over. `client` may be null: a fresh client is
// then made for this call alone.
Sonde Sonder(ClientHTTP* client, std::string_view adresse);

// Empty text when there is no error, else the user's reason for a failed exchange.
std::string ClasserErreur(const Erreur& erreur);

// ---- Saved space -----------------------------------------------------------

std::string DossierConfig();
std::string CheminConfig();
std::string LireEspace();
Erreur EcrireEspace(std::string_view adresse);
Erreur OublierEspace();

// ---- Detection -------------------------------------------------------------

extern const std::array<std::string_view, 2> candidatsDetection;

// The first candidate that is a space, exactly as listed, or the empty text.
std::string Detecter(ClientHTTP* client);

}  // namespace espace
