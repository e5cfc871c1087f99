// Address rules, the local-or-private test and the classification of failures.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "espace.h"
#include "espace_interne.h"

using namespace espace;

namespace {

const std::string vide = "adresse vide";
const std::string illisible = "adresse illisible";
const std::string schema = "seules les adresses http et https sont acceptées";
const std::string sansNom = "adresse sans nom de serveur";
const std::string identifiants = "une adresse d'espace ne contient pas d'identifiants";
const std::string parametre = "une adresse d'espace ne contient ni paramètre ni ancre";
const std::string port = "numéro de port invalide";

struct CasNormalisation {
    std::string entree;
    std::string adresse;  // expected when accepted
    std::string refus;    // expected phrase when refused
};

TEST(Normaliser, TableDesCas) {
    const std::vector<CasNormalisation> cas = {
        {"   ", "", vide},
        {"\u00A0\t\u3000", "", vide},
        {" exemple.fr/ ", "https://exemple.fr", ""},
        {"\u00A0exemple.fr\u2003", "https://exemple.fr", ""},
        {"localhost:8080", "http://localhost:8080", ""},
        {"LOCALHOST", "http://LOCALHOST", ""},
        {"192.168.1.20:3000/", "http://192.168.1.20:3000", ""},
        {"10.0.0.5", "http://10.0.0.5", ""},
        {"172.31.255.1", "http://172.31.255.1", ""},
        {"172.32.0.1", "https://172.32.0.1", ""},
        {"serveur.local", "http://serveur.local", ""},
        {"SERVEUR.LOCAL", "http://SERVEUR.LOCAL", ""},
        {"local", "https://local", ""},
        {"serveur.localhost", "https://serveur.localhost", ""},
        {"::1", "http://[::1]", ""},
        {"[::1]:8080", "http://[::1]:8080", ""},
        {"[fd12::5]/espace/", "http://[fd12::5]/espace", ""},
        {"[fe80::1]", "https://[fe80::1]", ""},
        {"169.254.10.10", "https://169.254.10.10", ""},
        {"100.64.0.1", "https://100.64.0.1", ""},
        {"fd12::5", "https://fd12::5", ""},
        {"HTTPS://exemple.fr", "https://exemple.fr", ""},
        {"http://exemple.fr", "http://exemple.fr", ""},
        {"https://192.168.1.20", "https://192.168.1.20", ""},
        {"ftp://exemple.fr", "", schema},
        {"exemple.fr/?retour=https://autre.fr", "", schema},
        {"https://:8443", "", sansNom},
        {"http:///chemin", "", sansNom},
        {"https://[]", "", sansNom},
        {"jean@exemple.fr", "", identifiants},
        {"https://jean:secret@exemple.fr", "", identifiants},
        {"https://@exemple.fr", "", identifiants},
        {"exemple.fr/?a=1", "", parametre},
        {"exemple.fr/#haut", "", parametre},
        {"exemple.fr:0", "", port},
        {"exemple.fr:65536", "", port},
        {"exemple.fr:99999999999999999999", "", port},
        {"exemple.fr:65535", "https://exemple.fr:65535", ""},
        {"exemple.fr:abc", "", illisible},
        {"exemple.fr:0?a=1", "", parametre},
        {"exem ple.fr", "", illisible},
        {"https://exem\u00A0ple.fr", "", illisible},
        {"://exemple.fr", "", illisible},
        {"https://[::1", "", illisible},
        {"[::1", "", illisible},
        {"https://exemple.fr/a\tb", "", illisible},
        {"https://exemple.fr/%zz", "", illisible},
        {"https://exem%41ple.fr", "", illisible},
        {"https://exemple.fr:443/", "https://exemple.fr:443", ""},
        {"https://exemple.fr/espace//", "https://exemple.fr/espace", ""},
        {"https://exemple.fr/mon espace", "https://exemple.fr/mon%20espace", ""},
        {"https://exemple.fr/d%C3%A9j%c3%a0/é", "https://exemple.fr/d%C3%A9j%c3%a0/%C3%A9", ""},
        // Corners left open: each has one behaviour.
        {"https://exemple.fr:", "https://exemple.fr", ""},
        {"https://exemple.fr:/x", "https://exemple.fr/x", ""},
        {"https://exemple.fr::", "https://exemple.fr", ""},
        {"https://fd12::5", "https://fd12::5", ""},
        {"https://a:b:", "", illisible},
        {"https://exemple.fr/?", "https://exemple.fr", ""},
        {"https://exemple.fr#", "https://exemple.fr", ""},
        {"https://exemple.fr/a/./b/../c", "https://exemple.fr/a/./b/../c", ""},
        {"https://exemple.fr/a%2Fb", "https://exemple.fr/a%2Fb", ""},
        {"https://café.fr/menu", "https://café.fr/menu", ""},
        {"https://exemple.fr:08080", "https://exemple.fr:08080", ""},
    };
    for (const CasNormalisation& c : cas) {
        Normalisation n = Normaliser(c.entree);
        EXPECT_EQ(n.adresse, c.adresse) << c.entree;
        EXPECT_EQ(n.erreur.value_or(""), c.refus) << c.entree;
    }
}

// Inputs built from pieces that each rule cares about, and random texts.
std::vector<std::string> entreesGenerees() {
    const std::vector<std::string> schemas = {"", "http://", "HTTPS://", "ftp://", "Http://", "://"};
    const std::vector<std::string> utilisateurs = {"", "u@", "@"};
    const std::vector<std::string> hotes = {"h.example", "LOCALHOST", "192.168.1.20", "[::1]", "::1", "[fd12::5]",
                                            "serveur.local", "café.fr", "a b", "", "fd12::5", "h%41", "[::1"};
    const std::vector<std::string> ports = {"", ":", ":0", ":8080", ":65536", ":abc"};
    const std::vector<std::string> chemins = {"", "/", "/espace/", "/a b", "/%2F", "/./x/../y", "//", "/é", "/%zz"};
    const std::vector<std::string> suites = {"", "?", "#", "?a=1", "#haut", " \u00A0"};
    std::vector<std::string> entrees;
    for (const auto& s : schemas)
        for (const auto& u : utilisateurs)
            for (const auto& h : hotes)
                for (const auto& p : ports)
                    for (const auto& c : chemins)
                        for (const auto& f : suites) entrees.push_back(s + u + h + p + c + f);
    const std::string alphabet = "abH:/.[]@?#% \t\u00A0-019";
    std::mt19937 alea(12345);
    for (int i = 0; i < 50000; ++i) {
        std::string t;
        for (int n = alea() % 24; n > 0; --n) t += alphabet[alea() % alphabet.size()];
        entrees.push_back(t);
    }
    return entrees;
}

TEST(Normaliser, UneAdresseNormaliseeResteInchangee) {
    int acceptees = 0;
    for (const std::string& entree : entreesGenerees()) {
        Normalisation n = Normaliser(entree);
        if (n.erreur) {
            EXPECT_EQ(n.adresse, "") << entree;
            continue;
        }
        ++acceptees;
        const std::string& a = n.adresse;
        Normalisation encore = Normaliser(a);
        ASSERT_FALSE(encore.erreur) << entree << " -> " << a << " -> " << *encore.erreur;
        ASSERT_EQ(encore.adresse, a) << entree;
        EXPECT_TRUE(a.starts_with("http://") || a.starts_with("https://")) << a;
        EXPECT_FALSE(a.ends_with('/')) << a;
        EXPECT_EQ(a.find_first_of("?# \t"), std::string::npos) << a;
        std::string autorite = a.substr(a.find("://") + 3);
        EXPECT_EQ(autorite.substr(0, autorite.find('/')).find('@'), std::string::npos) << a;
    }
    EXPECT_GT(acceptees, 1000);
}

TEST(EstHoteLocalOuPrive, Table) {
    const std::vector<std::pair<std::string, bool>> cas = {
        {"localhost", true}, {"LocalHost", true}, {"[localhost]", true}, {"::1", true}, {"[::1]", true},
        {"]][::1[", true}, {"serveur.local", true}, {".local", true}, {"SERVEUR.LOCAL", true},
        {"local", false}, {"serveur.localhost", false}, {"exemple.fr", false}, {"", false},
        {"127.0.0.1", true}, {"127.255.3.4", true}, {"10.1.2.3", true}, {"172.16.0.1", true},
        {"172.31.255.255", true}, {"172.15.0.1", false}, {"172.32.0.1", false}, {"192.168.0.1", true},
        {"192.169.0.1", false}, {"169.254.10.10", false}, {"100.64.0.1", false}, {"0.0.0.0", false},
        {"8.8.8.8", false}, {"010.0.0.1", false}, {"10.0.0", false}, {"10.0.0.256", false},
        {"fc00::1", true}, {"fd12::5", true}, {"FD12::5", true}, {"fe80::1", false}, {"::", false},
        {"2001:db8::1", false}, {"::ffff:192.168.1.1", true}, {"::ffff:8.8.8.8", false},
        {"::ffff:127.0.0.1", true}, {"fd12::5%eth0", false}, {"fd12", false},
    };
    for (const auto& [hote, attendu] : cas) EXPECT_EQ(estHoteLocalOuPrive(hote), attendu) << hote;
}

TEST(ClasserErreur, SuitLaTableDansLOrdre) {
    const std::string introuvable = "Cette adresse n'existe pas. Vérifiez l'orthographe.";
    const std::string certificat = "Le certificat de sécurité du serveur n'est pas valide.";
    const std::string silence = "Le serveur ne répond pas. Il est peut-être arrêté, ou l'adresse est incomplète.";
    const std::string coupe = "Votre connexion internet semble coupée.";
    const std::string autre = "Le serveur n'a pas pu être joint.";
    const std::vector<std::pair<std::string, std::string>> cas = {
        {R"(Get "https://h/health": lookup h: no such host)", introuvable},
        {R"(Get "https://h/health": Temporary failure in NAME RESOLUTION)", introuvable},
        {R"(Get "https://h/health": x509: certificate signed by unknown authority)", certificat},
        {R"(Get "https://h/health": TLS handshake timeout)", certificat},
        {R"(Get "https://h/health": timeout: Operation timed out)", silence},
        {R"(Get "https://h/health": context deadline exceeded)", silence},
        {R"(Get "http://h/health": dial tcp 1.2.3.4:80: connect: connection refused)", silence},
        {R"(Get "http://h/health": dial tcp 1.2.3.4:80: connectex: whatever)", silence},
        {R"(Get "http://h/health": dial tcp 1.2.3.4:80: connect: network is unreachable)", silence},
        {R"(Get "http://h/health": dial tcp 1.2.3.4:80: network is unreachable)", coupe},
        {R"(Get "http://h/health": dial tcp 1.2.3.4:80: No route to host)", coupe},
        {R"(Get "https://tls.exemple.fr/health": lookup tls.exemple.fr: no such host)", introuvable},
        {R"(Get "https://tls.exemple.fr/health": stopped after 10 redirects)", certificat},
        {R"(Get "https://h/health": Maximum (10) redirects followed)", autre},
        {"", autre},
    };
    for (const auto& [description, motif] : cas) EXPECT_EQ(ClasserErreur(description), motif) << description;
    EXPECT_EQ(ClasserErreur(std::nullopt), "");
}

TEST(Exemple, HoteDeLaConstruction) {
    EXPECT_FALSE(hoteExemple.empty());
    EXPECT_EQ(Normaliser(hoteExemple).adresse, "https://" + std::string(hoteExemple));
}

}  // namespace
