// Address rules: one canonical form for every space address, or a short
// refusal phrase. A small parser of our own keeps the refusal order exact.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "espace_interne.h"

namespace espace {

// TALVORA_HOTE_EXEMPLE is a macro defined by the build.
const std::string_view hoteExemple = TALVORA_HOTE_EXEMPLE;

namespace {

// White space as Unicode defines it, in UTF-8.
constexpr std::array<std::string_view, 25> blancs = {
    " ", "\t", "\n", "\v", "\f", "\r", "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F",
    "\u205F", "\u3000",
};

// Texts without destructors: probes may still run while the process ends.
constexpr std::string_view adresseVide = "adresse vide";
constexpr std::string_view adresseIllisible = "adresse illisible";
constexpr std::string_view schemaRefuse = "seules les adresses http et https sont acceptées";
constexpr std::string_view sansNomDeServeur = "adresse sans nom de serveur";
constexpr std::string_view avecIdentifiants = "une adresse d'espace ne contient pas d'identifiants";
constexpr std::string_view avecParametre = "une adresse d'espace ne contient ni paramètre ni ancre";
constexpr std::string_view portInvalide = "numéro de port invalide";

// Builds the empty address carrying the phrase. Normaliser's order of checks decides which phrase
// wins when several apply.
Normalisation refus(std::string_view phrase) { return {"", std::string(phrase)}; }

std::string_view rogner(std::string_view s) {
    for (bool retire = true; retire && !s.empty();) {
        retire = false;
        for (std::string_view b : blancs) {
            if (s.starts_with(b)) { s.remove_prefix(b.size()); retire = true; }
            if (s.ends_with(b)) { s.remove_suffix(b.size()); retire = true; }
        }
    }
    return s;
}

bool estLettre(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool estChiffre(char c) { return c >= '0' && c <= '9'; }
bool estHexa(char c) { return estChiffre(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// True on the empty text, which lets "host:" with an empty port through analyserHote.
bool queDesChiffres(std::string_view s) { return std::all_of(s.begin(), s.end(), estChiffre); }
bool contient(std::string_view ensemble, char c) { return ensemble.find(c) != std::string_view::npos; }

// The parts of an address as written.
struct Url {
    std::string schema;  // lower case; empty when the text starts with no scheme
    // Set when the authority holds an "@". The user part itself is dropped.
    bool identifiants = false;
    std::string hote;    // brackets of an IPv6 literal included
    std::string port;    // digits only, possibly empty
    std::string chemin;  // percent-encoded
    std::string requete;
    std::string fragment;
};

// A scheme is a letter then letters, digits, "+", "-" or "."; a text that does
// not start so has none. Only a ":" in first place is unreadable.
bool decouperSchema(std::string_view& reste, std::string& schema) {
    for (size_t i = 0; i < reste.size(); ++i) {
        char c = reste[i];
        if (estLettre(c) || (i > 0 && (estChiffre(c) || contient("+-.", c)))) continue;
        if (c != ':') return true;
        if (i == 0) return false;
        schema = minuscules(reste.substr(0, i));
        reste.remove_prefix(i + 1);
        return true;
    }
    return true;
}

// Each "%" needs two hex digits after it: "%41" passes, "%4" and "%zz" fail.
bool echappementsValides(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '%' && (i + 2 >= s.size() || !estHexa(s[i + 1]) || !estHexa(s[i + 2]))) return false;
    return true;
}

// Keeps valid escapes and the characters a path may hold; escapes the rest.
std::optional<std::string> encoderChemin(std::string_view chemin) {
    if (!echappementsValides(chemin)) return std::nullopt;
    static constexpr char hexa[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : chemin) {
        // The "%" is kept because escapes were checked above. For example "mon espace" becomes
        // "mon%20espace", and é becomes "%C3%A9".
        if (estLettre(char(c)) || estChiffre(char(c)) || contient("-._~!$&'()*+,;=:@/%", char(c))) {
            r += char(c);
        } else {
            r += '%';
            r += hexa[c >> 4];
            r += hexa[c & 15];
        }
    }
    return r;
}

// A host name holds letters, digits, "-._~", the sub-delimiters, ":" and
// non-ASCII letters; never white space, which trimming would eat.
bool nomDeServeurValide(std::string_view hote) {
    // The multi-byte blanks have to be looked for here, because the byte test below lets every
    // byte with its high bit set through.
    for (std::string_view b : blancs)
        if (hote.find(b) != std::string_view::npos) return false;
    return std::all_of(hote.begin(), hote.end(), [](char c) {
        return (c & 0x80) || estLettre(c) || estChiffre(c) || contient("-._~!$&'()*+,;=:", c);
    });
}

bool analyserHote(std::string_view hotePort, Url& url) {
    // Inside the brackets only hex digits, ":" and "." are accepted, optionally followed by
    // ":digits". The host keeps its brackets, so "[fd12::5]:8080" gives "[fd12::5]" and port
    // "8080".
    if (hotePort.starts_with('[')) {
        size_t fin = hotePort.find(']');
        if (fin == std::string_view::npos) return false;
        std::string_view litteral = hotePort.substr(1, fin - 1);
        if (!std::all_of(litteral.begin(), litteral.end(), [](char c) { return estHexa(c) || c == ':' || c == '.'; }))
            return false;
        std::string_view apres = hotePort.substr(fin + 1);
        if (!apres.empty() && !(apres.starts_with(':') && queDesChiffres(apres.substr(1)))) return false;
        url.hote = hotePort.substr(0, fin + 1);
        url.port = apres.empty() ? "" : apres.substr(1);
        return true;
    }
    // The last colon starts the port, so "exemple.fr:8080" gives port "8080". "exemple.fr:" and
    // "a::" give hosts "exemple.fr" and "a". "a:b:" is refused, and so is "a:b", since "b" is not
    // digits.
    size_t deuxPoints = hotePort.rfind(':');
    if (deuxPoints != std::string_view::npos) {
        url.port = hotePort.substr(deuxPoints + 1);
        if (!queDesChiffres(url.port)) return false;
        hotePort = hotePort.substr(0, deuxPoints);
        // An empty port is dropped with every colon before it; a colon left
        // inside the host would then be taken for a port on the next reading.
        while (url.port.empty() && hotePort.ends_with(':')) hotePort.remove_suffix(1);
        if (url.port.empty() && hotePort.find(':') != std::string_view::npos) return false;
    }
    url.hote = hotePort;
    return nomDeServeurValide(url.hote);
}

std::optional<Url> analyser(std::string_view texte) {
    // Any control byte or DEL makes the text unreadable.
    if (std::any_of(texte.begin(), texte.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return std::nullopt;
    Url url;
    std::string_view reste = texte;
    if (!decouperSchema(reste, url.schema)) return std::nullopt;
    // The fragment is cut off before the query, so a "?" after "#" belongs to the fragment. Query
    // escapes are not checked; Normaliser refuses any query anyway.
    if (size_t diese = reste.find('#'); diese != std::string_view::npos) {
        url.fragment = reste.substr(diese + 1);
        reste = reste.substr(0, diese);
        if (!echappementsValides(url.fragment)) return std::nullopt;
    }
    if (size_t question = reste.find('?'); question != std::string_view::npos) {
        url.requete = reste.substr(question + 1);
        reste = reste.substr(0, question);
    }
    if (reste.starts_with("//")) {
        reste.remove_prefix(2);
        size_t barre = std::min(reste.find('/'), reste.size());
        std::string_view autorite = reste.substr(0, barre);
        reste.remove_prefix(barre);
        if (size_t arobase = autorite.rfind('@'); arobase != std::string_view::npos) {
            url.identifiants = true;
            autorite.remove_prefix(arobase + 1);
        }
        if (!analyserHote(autorite, url)) return std::nullopt;
    }
    std::optional<std::string> chemin = encoderChemin(reste);
    if (!chemin) return std::nullopt;
    url.chemin = *chemin;
    return url;
}

// A bare address gets http for a local or private host, https otherwise.
std::string avecSchema(std::string_view texte) {
    std::string t = texte == "::1" ? "[::1]" : std::string(texte);
    std::string_view partieHote = std::string_view(t).substr(0, t.find('/'));
    std::string_view hote = partieHote;
    if (partieHote.starts_with('[')) {
        if (size_t fin = partieHote.find(']'); fin != std::string_view::npos) hote = partieHote.substr(1, fin - 1);
    } else {
        hote = partieHote.substr(0, partieHote.find(':'));
    }
    return (estHoteLocalOuPrive(hote) ? "http://" : "https://") + t;
}

// The digits were checked before; from_chars reports overflow for huge numbers. 0 and "70000" are
// refused. "08080" passes as 8080 but keeps its written form in the address.
Erreur verifierPort(std::string_view port) {
    if (port.empty()) return std::nullopt;
    int valeur = 0;
    auto [fin, ec] = std::from_chars(port.data(), port.data() + port.size(), valeur);
    if (ec != std::errc() || valeur < 1 || valeur > 65535) return std::string(portInvalide);
    return std::nullopt;
}

// The octets are in network order: 127/8, 10/8, 172.16/12 (the mask keeps the second octet in
// 16–31) and 192.168/16.
bool ipv4LocaleOuPrivee(const uint8_t* o) {
    return o[0] == 127 || o[0] == 10 || (o[0] == 172 && (o[1] & 0xf0) == 16) || (o[0] == 192 && o[1] == 168);
}

}  // namespace

std::string minuscules(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

bool estHoteLocalOuPrive(std::string_view hote) {
    while (!hote.empty() && (hote.front() == '[' || hote.front() == ']')) hote.remove_prefix(1);
    while (!hote.empty() && (hote.back() == '[' || hote.back() == ']')) hote.remove_suffix(1);
    std::string h = minuscules(hote);
    if (h == "localhost" || h == "::1" || h.ends_with(".local")) return true;
    in_addr v4;
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return ipv4LocaleOuPrivee(reinterpret_cast<const uint8_t*>(&v4));
    in6_addr v6;
    if (inet_pton(AF_INET6, h.c_str(), &v6) != 1) return false;
    const uint8_t* o = v6.s6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return ipv4LocaleOuPrivee(o + 12);
    return IN6_IS_ADDR_LOOPBACK(&v6) || (o[0] & 0xfe) == 0xfc;
}

Normalisation Normaliser(std::string_view brut) {
    std::string_view texte = rogner(brut);
    if (texte.empty()) return refus(adresseVide);
    std::string complet = texte.find("://") != std::string_view::npos ? std::string(texte) : avecSchema(texte);
    std::optional<Url> url = analyser(complet);
    if (!url) return refus(adresseIllisible);
    if (url->schema != "http" && url->schema != "https") return refus(schemaRefuse);
    // "[]" passes analyserHote because the check on an empty literal is true, so it is caught
    // here.
    if (url->hote.empty() || url->hote == "[]") return refus(sansNomDeServeur);
    if (url->identifiants) return refus(avecIdentifiants);
    if (!url->requete.empty() || !url->fragment.empty()) return refus(avecParametre);
    if (Erreur e = verifierPort(url->port)) return {"", e};
    while (url->chemin.ends_with('/')) url->chemin.pop_back();
    std::string adresse = url->schema + "://" + url->hote;
    if (!url->port.empty()) adresse += ":" + url->port;
    return {adresse + url->chemin, std::nullopt};
}

}  // namespace espace
