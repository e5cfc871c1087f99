// Health-check probe over libcurl. The shared client keeps a pool of idle
// easy handles (each with its open connections) and shares DNS answers and
// TLS sessions between them; libcurl's shared connection cache is not safe
// across threads, so connections stay with their handle.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>
#include <system_error>
#include <vector>

#include "espace_interne.h"

namespace espace {

struct ClientHTTP {
    CURLSH* partage = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> verrous;
    std::mutex verrouPoignees;
    std::vector<CURL*> poigneesLibres;

    ~ClientHTTP() {
        for (CURL* h : poigneesLibres) curl_easy_cleanup(h);
        curl_share_cleanup(partage);
    }
};

namespace {

constexpr long limiteMs = 8000;
constexpr long redirectionsMax = 10;
constexpr size_t octetsLus = 4096;
constexpr std::string_view marqueur = R"("service":"talvora")";
constexpr const char* agent = "Talvora-Desktop/1.0.0 (Windows)";

// Texts without destructors: probes may still run while the process ends.
constexpr std::string_view motifPasUnEspace =
    "Cette adresse répond, mais ce n'est pas un espace Talvora (c'est peut-être le site public).";
constexpr std::string_view motifIntrouvable = "Cette adresse n'existe pas. Vérifiez l'orthographe.";
constexpr std::string_view motifCertificat = "Le certificat de sécurité du serveur n'est pas valide.";
constexpr std::string_view motifSilence = "Le serveur ne répond pas. Il est peut-être arrêté, ou l'adresse est incomplète.";
constexpr std::string_view motifReseau = "Votre connexion internet semble coupée.";
constexpr std::string_view motifAutre = "Le serveur n'a pas pu être joint.";

Sonde adresseInvalide() {
    return {VerdictInjoignable, "Adresse invalide — exemple : " + std::string(hoteExemple)};
}

void verrouiller(CURL*, curl_lock_data donnee, curl_lock_access, void* client) {
    static_cast<ClientHTTP*>(client)->verrous[donnee].lock();
}

void deverrouiller(CURL*, curl_lock_data donnee, void* client) {
    static_cast<ClientHTTP*>(client)->verrous[donnee].unlock();
}

CURL* prendrePoignee(ClientHTTP& client) {
    {
        std::lock_guard garde(client.verrouPoignees);
        if (!client.poigneesLibres.empty()) {
            CURL* h = client.poigneesLibres.back();
            client.poigneesLibres.pop_back();
            return h;
        }
    }
    return curl_easy_init();
}

void rendrePoignee(ClientHTTP& client, CURL* h) {
    curl_easy_reset(h);  // options only: the open connections stay for the next probe
    std::lock_guard garde(client.verrouPoignees);
    client.poigneesLibres.push_back(h);
}

// What arrived of the last answer. `entetesFinales` is set once the head of
// an answer that is not followed further has been read.
struct Reponse {
    std::string corps;
    long statut = 0;
    bool versAilleurs = false;
    bool entetesFinales = false;
};

size_t recevoirCorps(char* octets, size_t, size_t n, void* r) {
    std::string& corps = static_cast<Reponse*>(r)->corps;
    size_t pris = std::min(n, octetsLus - corps.size());
    corps.append(octets, pris);
    return pris;  // a short count ends the transfer once the limit is reached
}

size_t recevoirEntete(char* octets, size_t, size_t n, void* donnees) {
    auto& r = *static_cast<Reponse*>(donnees);
    std::string_view ligne(octets, n);
    if (ligne.starts_with("HTTP/")) {
        size_t espace = ligne.find(' ');
        r.statut = 0;
        if (espace != std::string_view::npos) std::from_chars(ligne.data() + espace + 1, ligne.data() + n, r.statut);
        r.versAilleurs = false;
    } else if (minuscules(ligne.substr(0, 9)) == "location:") {
        r.versAilleurs = true;
    } else if (ligne == "\r\n" || ligne == "\n") {
        bool suivie = r.statut >= 300 && r.statut < 400 && r.versAilleurs;
        r.entetesFinales = r.statut >= 200 && !suivie;
    }
    return n;
}

void configurer(CURL* h, ClientHTTP& client, const std::string& url, Reponse& r, char* detail) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_SHARE, client.partage);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limiteMs);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, redirectionsMax);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, recevoirCorps);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, recevoirEntete);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
}

std::string hoteDe(CURL* h) {
    char* url = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &url);
    CURLU* u = curl_url();
    char* hote = nullptr;
    std::string resultat = "?";
    if (url && curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK && curl_url_get(u, CURLUPART_HOST, &hote, 0) == CURLUE_OK)
        resultat = hote;
    curl_free(hote);
    curl_url_cleanup(u);
    return resultat;
}

// The socket layer's words, so that a refused connection reads "connect: …"
// and an unreachable network does not.
std::string connexionEchouee(CURL* h, const char* detail) {
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &code);
    std::string cible = "dial tcp " + hoteDe(h);
    if (code == ENETUNREACH) return cible + ": network is unreachable";
    std::string message = code ? std::generic_category().message(int(code)) : std::string(detail);
    return cible + ": connect: " + minuscules(message);
}

bool estErreurTLS(CURLcode res) {
    switch (res) {
        case CURLE_SSL_CONNECT_ERROR: case CURLE_SSL_CERTPROBLEM: case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE: case CURLE_SSL_SHUTDOWN_FAILED: case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR: case CURLE_SSL_PINNEDPUBKEYNOTMATCH: case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_NOTFOUND: case CURLE_SSL_ENGINE_SETFAILED: case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CLIENTCERT:
            return true;
        default:
            return false;
    }
}

// Method, quoted address, then the cause, each situation with its own words.
std::string decrireEchec(CURL* h, CURLcode res, const std::string& url, const char* detail) {
    std::string cause = *detail ? detail : curl_easy_strerror(res);
    if (res == CURLE_COULDNT_RESOLVE_HOST) cause = "lookup " + hoteDe(h) + ": no such host";
    else if (res == CURLE_COULDNT_RESOLVE_PROXY) cause = "proxyconnect tcp: lookup proxy: no such host";
    else if (res == CURLE_OPERATION_TIMEDOUT) cause = "timeout: " + cause;
    else if (res == CURLE_COULDNT_CONNECT) cause = connexionEchouee(h, detail);
    else if (res == CURLE_PEER_FAILED_VERIFICATION) cause = "tls: failed to verify certificate: x509: " + cause;
    else if (estErreurTLS(res)) cause = "tls: " + cause;
    return "Get \"" + url + "\": " + cause;
}

Sonde juger(long statut, const std::string& corps) {
    if (statut == 200 && corps.find(marqueur) != std::string::npos) return {VerdictOk, ""};
    return {VerdictPasUnEspace, std::string(motifPasUnEspace)};
}

Sonde echanger(ClientHTTP& client, const std::string& url) {
    CURL* h = prendrePoignee(client);
    if (!h) return {VerdictInjoignable, std::string(motifAutre)};
    Reponse r;
    char detail[CURL_ERROR_SIZE] = "";
    configurer(h, client, url, r, detail);
    CURLcode res = curl_easy_perform(h);
    Sonde sonde;
    if (res == CURLE_OK || r.entetesFinales) {
        long statut = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &statut);
        sonde = juger(statut, r.corps);
    } else if (res == CURLE_URL_MALFORMAT) {
        sonde = adresseInvalide();
    } else {
        sonde = {VerdictInjoignable, ClasserErreur(decrireEchec(h, res, url, detail))};
    }
    rendrePoignee(client, h);
    return sonde;
}

}  // namespace

std::shared_ptr<ClientHTTP> NouveauClientHTTP() {
    static std::once_flag initialise;
    std::call_once(initialise, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto client = std::make_shared<ClientHTTP>();
    client->partage = curl_share_init();
    if (!client->partage) return nullptr;
    curl_share_setopt(client->partage, CURLSHOPT_LOCKFUNC, verrouiller);
    curl_share_setopt(client->partage, CURLSHOPT_UNLOCKFUNC, deverrouiller);
    curl_share_setopt(client->partage, CURLSHOPT_USERDATA, client.get());
    curl_share_setopt(client->partage, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(client->partage, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return client;
}

Sonde Sonder(ClientHTTP* client, std::string_view adresse) {
    Normalisation n = Normaliser(adresse);
    if (n.erreur) return adresseInvalide();
    std::shared_ptr<ClientHTTP> propre;
    if (!client) {
        propre = NouveauClientHTTP();
        client = propre.get();
    }
    if (!client) return {VerdictInjoignable, std::string(motifAutre)};
    return echanger(*client, n.adresse + "/health");
}

std::string ClasserErreur(const Erreur& erreur) {
    if (!erreur) return "";
    struct Groupe {
        std::array<std::string_view, 3> marqueurs;
        std::string_view motif;
    };
    static constexpr std::array<Groupe, 5> groupes = {{
        {{"no such host", "name resolution"}, motifIntrouvable},
        {{"certificate", "x509", "tls"}, motifCertificat},
        {{"timeout", "deadline exceeded"}, motifSilence},
        {{"refused", "connectex", "connect:"}, motifSilence},
        {{"network is unreachable", "no route"}, motifReseau},
    }};
    std::string texte = minuscules(*erreur);
    for (const Groupe& g : groupes)
        for (std::string_view m : g.marqueurs)
            if (!m.empty() && texte.find(m) != std::string::npos) return std::string(g.motif);
    return std::string(motifAutre);
}

}  // namespace espace
