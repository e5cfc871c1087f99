// The shell: the one window, the choice of the first screen, the background
// verification of the saved space and the bridge between page scripts and the program.
//
// Threads: the main thread is the window thread. Probes run on detached
// workers, which reach the window only through webview_dispatch.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "alerte.h"
#include "ecrans.h"
#include "espace.h"
#include "webview.h"

namespace {

using nlohmann::json;
using Client = std::shared_ptr<espace::ClientHTTP>;

constexpr const char* nomProduit = "Talvora";

// True while the last thing the window was asked to show is a local screen.
std::atomic<bool> ecranLocal{false};

// ---- The window --------------------------------------------------------------

webview_t creerFenetre() {
    try {
        return webview_create(0, nullptr);
    } catch (...) {
        return nullptr;
    }
}

void montrerLocal(webview_t w, const std::string& html) {
    ecranLocal.store(true);
    webview_set_title(w, nomProduit);
    webview_set_html(w, html.c_str());
}

void ouvrir(webview_t w, const std::string& adresse) {
    if (adresse.empty()) {
        montrerLocal(w, ecrans::Configuration(""));
        return;
    }
    ecranLocal.store(false);
    webview_set_title(w, nomProduit);
    webview_navigate(w, adresse.c_str());
}

// Runs `tache` later on the window thread. After the window is destroyed the
// layer drops the task: it then never runs.
void poster(webview_t w, std::function<void(webview_t)> tache) {
    auto* t = new std::function<void(webview_t)>(std::move(tache));
    webview_dispatch(
        w,
        [](webview_t w, void* arg) {
            std::unique_ptr<std::function<void(webview_t)>> t(static_cast<std::function<void(webview_t)>*>(arg));
            (*t)(w);
        },
        t);
}

std::string texteErreurLiaison(webview_error_t code) {
    switch (code) {
        case WEBVIEW_ERROR_DUPLICATE: return "nom de fonction déjà lié";
        case WEBVIEW_ERROR_INVALID_ARGUMENT: return "argument invalide";
        case WEBVIEW_ERROR_INVALID_STATE: return "fenêtre dans un état invalide";
        default: return "erreur " + std::to_string(static_cast<int>(code));
    }
}

void must(const espace::Erreur& erreur) {
    if (!erreur) return;
    alerteNative(nomProduit, "Talvora n'a pas pu préparer son écran de connexion (" + *erreur +
                                 "). Relancez l'application ; si le message revient, écrivez-nous.");
}

// ---- Opening the saved space ---------------------------------------------------

std::string motifLisible(const std::string& motif) {
    if (!motif.empty()) return motif;
    return "Le serveur de votre espace ne répond pas. Il est peut-être en cours de maintenance : "
           "réessayez dans quelques instants.";
}

// On a worker: probes the address, then opens it or shows the error screen.
void verifierPuisOuvrir(webview_t w, Client client, const std::string& adresse) {
    espace::Sonde sonde = espace::Sonder(client.get(), adresse);
    poster(w, [sonde, adresse](webview_t w) {
        if (sonde.Verdict == espace::VerdictOk)
            ouvrir(w, adresse);
        else
            montrerLocal(w, ecrans::Erreur(motifLisible(sonde.Motif)));
    });
}

void lancerVerification(webview_t w, const Client& client, const std::string& adresse) {
    std::thread(verifierPuisOuvrir, w, client, adresse).detach();
}

void decisionDeDemarrage(webview_t w, const Client& client) {
    std::string adresse = espace::LireEspace();
    if (adresse.empty()) {
        montrerLocal(w, ecrans::Configuration(""));
        return;
    }
    montrerLocal(w, ecrans::Connexion(adresse));
    lancerVerification(w, client, adresse);
}

// ---- Page bridge ---------------------------------------------------------------

// Compact JSON with sorted keys and < > & escaped; null when it cannot be written.
std::string jsonPourLaPage(const json& valeur) {
    std::string texte;
    try {
        texte = valeur.dump();
    } catch (const json::exception&) {
        return "null";
    }
    // < > & only occur inside JSON strings: their escapes keep the value the same.
    std::string sur;
    for (char c : texte) {
        if (c == '<') sur += "\\u003c";
        else if (c == '>') sur += "\\u003e";
        else if (c == '&') sur += "\\u0026";
        else sur += c;
    }
    return sur;
}

// Sends `valeur` to the page function `nom`, always through a posted task.
void rappeler(webview_t w, const std::string& nom, const json& valeur) {
    poster(w, [nom, sur = jsonPourLaPage(valeur)](webview_t w) {
        std::string script = "if(window." + nom + ")window." + nom + "(" + sur + ");";
        webview_eval(w, script.c_str());
    });
}

bool refuseSiDistant() { return !ecranLocal.load(); }

const char* texteVerdict(espace::Verdict v) {
    switch (v) {
        case espace::VerdictOk: return "ok";
        case espace::VerdictPasUnEspace: return "pas_un_espace";
        default: return "injoignable";
    }
}

struct Contexte {
    webview_t w;
    Client client;
};

void tlSonder(Contexte& c, const std::string& adresse) {
    if (refuseSiDistant()) return;
    std::thread([w = c.w, client = c.client, adresse] {
        espace::Sonde sonde = espace::Sonder(client.get(), adresse);
        rappeler(w, "__tlSondeFinie", {{"verdict", texteVerdict(sonde.Verdict)}, {"motif", sonde.Motif}});
    }).detach();
}

void tlDetecter(Contexte& c, const std::string&) {
    if (refuseSiDistant()) return;
    std::thread([w = c.w, client = c.client] {
        rappeler(w, "__tlDetectionFinie", espace::Detecter(client.get()));
    }).detach();
}

void tlEnregistrer(Contexte& c, const std::string& adresse) {
    if (refuseSiDistant()) return;
    if (espace::Erreur erreur = espace::EcrireEspace(adresse)) {
        rappeler(c.w, "__tlSondeFinie",
                 {{"verdict", "injoignable"},
                  {"motif", "Impossible d'enregistrer cette adresse sur cet ordinateur : " + *erreur}});
        return;
    }
    ouvrir(c.w, espace::LireEspace());
}

void tlReessayer(Contexte& c, const std::string&) {
    if (refuseSiDistant()) return;
    std::string adresse = espace::LireEspace();
    if (adresse.empty()) {
        montrerLocal(c.w, ecrans::Configuration(""));
        return;
    }
    lancerVerification(c.w, c.client, adresse);
}

void tlChanger(Contexte& c, const std::string&) {
    if (refuseSiDistant()) return;
    std::string adresse = espace::LireEspace();
    espace::OublierEspace();  // a failure to forget still shows the screen
    montrerLocal(c.w, ecrans::Configuration(adresse));
}

struct FonctionPont {
    const char* nom;
    size_t arguments;  // 0, or 1 for a text
    void (*fonction)(Contexte&, const std::string&);
    Contexte* contexte;
};

// The page's arguments, checked: the one text (empty for none or null), or the refusal.
std::optional<std::string> lireArguments(const char* req, size_t attendus, std::string& texte) {
    try {
        json arguments = json::parse(req);
        if (!arguments.is_array() || arguments.size() != attendus) return "function arguments mismatch";
        if (attendus == 1 && !arguments[0].is_null()) texte = arguments[0].get<std::string>();
        return std::nullopt;
    } catch (const json::exception& e) {
        return e.what();
    }
}

void appelPont(const char* id, const char* req, void* arg) {
    auto& f = *static_cast<FonctionPont*>(arg);
    std::string texte;
    if (std::optional<std::string> refus = lireArguments(req, f.arguments, texte)) {
        webview_return(f.contexte->w, id, 1, json(*refus).dump().c_str());
        return;
    }
    f.fonction(*f.contexte, texte);
    webview_return(f.contexte->w, id, 0, "null");
}

espace::Erreur lier(webview_t w, FonctionPont& f) {
    webview_error_t code = webview_bind(w, f.nom, appelPont, &f);
    if (code == WEBVIEW_ERROR_OK) return std::nullopt;
    return texteErreurLiaison(code);
}

}  // namespace

int main() {
    webview_t w = creerFenetre();
    if (!w) {
        signalerAbsenceDeFenetre();
        std::quick_exit(0);
    }
    webview_set_title(w, nomProduit);
    webview_set_size(w, 1280, 860, WEBVIEW_HINT_NONE);
    webview_set_size(w, 980, 640, WEBVIEW_HINT_MIN);

    Client clientHTTP = espace::NouveauClientHTTP();

    // Lives until the process ends: bound calls and workers refer to it.
    static Contexte contexte{w, clientHTTP};
    static FonctionPont pont[] = {
        {"tlSonder", 1, tlSonder, &contexte},
        {"tlDetecter", 0, tlDetecter, &contexte},
        {"tlEnregistrer", 1, tlEnregistrer, &contexte},
        {"tlReessayer", 0, tlReessayer, &contexte},
        {"tlChanger", 0, tlChanger, &contexte},
    };
    for (FonctionPont& f : pont) must(lier(w, f));

    decisionDeDemarrage(w, clientHTTP);
    webview_run(w);
    webview_destroy(w);

    // Workers may still be probing: end now, without running static destructors under them.
    std::quick_exit(0);
}
