// The probe against real servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "espace.h"
#include "espace_interne.h"
#include "serveurs.h"

using namespace espace;
using essai::ServeurLocal;

namespace {

const std::string pasUnEspace =
    "Cette adresse répond, mais ce n'est pas un espace Talvora (c'est peut-être le site public).";
const std::string silence = "Le serveur ne répond pas. Il est peut-être arrêté, ou l'adresse est incomplète.";
const std::string autreEchec = "Le serveur n'a pas pu être joint.";
// hoteExemple comes from espace_interne.h. The message is the one shown for any address the probe
// refuses before sending anything.
const std::string invalide = "Adresse invalide — exemple : " + std::string(hoteExemple);

// The marker is 19 bytes, followed by 200 spaces. With debut = 4096 - 19 = 4077, it fills bytes
// 4077 to 4095. With 4078 it ends one byte past the first 4096. The cases below expect only the
// first of these to be found.
std::string marqueurA(size_t debut) { return std::string(debut, ' ') + R"("service":"talvora")" + std::string(200, ' '); }

// One server with a route per kind of answer the probe must judge.
class Sonde_ : public ::testing::Test {
protected:
    void SetUp() override {
        repondre("/espace/health", 200, essai::corpsEspace);
        repondre("/sous/chemin/health", 200, essai::corpsEspace);
        repondre("/sans-marqueur/health", 200, R"({"service":"autre"})");
        // A space after the colon does not count: only the exact marker text matches.
        repondre("/espace-apres-deux-points/health", 200, R"({"service": "talvora"})");
        repondre("/marqueur-finit-a-4095/health", 200, marqueurA(4096 - 19));
        repondre("/marqueur-commence-a-4078/health", 200, marqueurA(4078));
        // The marker comes first and 100000 bytes follow it. The case below expects VerdictOk here
        // too.
        repondre("/long-marqueur-au-debut/health", 200, essai::corpsEspace + std::string(100000, 'x'));
        // Each of these statuses sends a body with the marker. The cases below expect
        // VerdictPasUnEspace for all of them, since none is 200.
        for (int statut : {201, 204, 404, 500, 503})
            repondre("/statut-" + std::to_string(statut) + "/health", statut, essai::corpsEspace);
        // /r/N redirects to /r/N-1 and answers at /r/0, so /r/N costs N redirects. /r/10 must
        // succeed, while /r/11 must fail.
        serveur->Get(R"(/r/(\d+)/health)", [](const httplib::Request& req, httplib::Response& res) {
            int reste = std::stoi(req.matches[1]);
            if (reste == 0) res.set_content(essai::corpsEspace, "application/json");
            else res.set_redirect("/r/" + std::to_string(reste - 1) + "/health");
        });
        serveur.demarrer();
    }

    void repondre(const std::string& chemin, int statut, std::string corps) {
        serveur->Get(chemin, [statut, corps](const httplib::Request&, httplib::Response& res) {
            res.status = statut;
            // A 204 answer carries no body.
            if (statut != 204) res.set_content(corps, "application/json");
        });
    }

    // The tested addresses are given without "/health". The probe adds it, as the routes above
    // show: "/espace" and "/espace/" both reach "/espace/health".
    std::string adresse(const std::string& chemin) { return "http://" + serveur.hote() + chemin; }

    ServeurLocal serveur;
    std::shared_ptr<ClientHTTP> client = NouveauClientHTTP();
};

TEST_F(Sonde_, JugeChaqueReponseDuServeur) {
    struct Cas {
        std::string chemin;
        Verdict attendu;
    };
    // "/inconnu" has no route, so the server answers 404 and this is judged the same as the other
    // non-200 statuses.
    const std::vector<Cas> cas = {
        {"/espace", VerdictOk},
        {"/espace/", VerdictOk},
        {"/sous/chemin", VerdictOk},
        {"/long-marqueur-au-debut", VerdictOk},
        {"/marqueur-finit-a-4095", VerdictOk},
        {"/marqueur-commence-a-4078", VerdictPasUnEspace},
        {"/sans-marqueur", VerdictPasUnEspace},
        {"/espace-apres-deux-points", VerdictPasUnEspace},
        {"/statut-201", VerdictPasUnEspace},
        {"/statut-204", VerdictPasUnEspace},
        {"/statut-404", VerdictPasUnEspace},
        {"/statut-500", VerdictPasUnEspace},
        {"/statut-503", VerdictPasUnEspace},
        {"/inconnu", VerdictPasUnEspace},
        {"/r/1", VerdictOk},
        {"/r/10", VerdictOk},
    };
    for (const Cas& c : cas) {
        Sonde s = Sonder(client.get(), adresse(c.chemin));
        EXPECT_EQ(s.Verdict, c.attendu) << c.chemin;
        // A VerdictOk probe has an empty Motif. Every other verdict here carries the one fixed
        // message.
        EXPECT_EQ(s.Motif, c.attendu == VerdictOk ? "" : pasUnEspace) << c.chemin;
    }
}

TEST_F(Sonde_, OnzeRedirectionsSontUnEchec) {
    Sonde s = Sonder(client.get(), adresse("/r/11"));
    EXPECT_EQ(s.Verdict, VerdictInjoignable);
    EXPECT_EQ(s.Motif, autreEchec);
}

TEST_F(Sonde_, AdresseBrueLocaleEtClientAbsent) {
    // Surrounding spaces, a missing scheme and a trailing slash are all accepted here. Even with
    // no client, the probe reaches the plain-HTTP local server.
    Sonde s = Sonder(nullptr, "  " + serveur.hote() + "/espace/ ");
    EXPECT_EQ(s.Verdict, VerdictOk);
    EXPECT_EQ(s.Motif, "");
}

TEST(Sonde, EchecsDeLEchange) {
    essai::ServeurLocal tls(essai::serveurAutoSigne());
    tls->Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(essai::corpsEspace, "application/json");
    });
    tls.demarrer();
    struct Cas {
        std::string adresse;
        std::string motif;
    };
    // Refused addresses (ftp, a query, blank) each give the invalid-address message. The closed
    // port gives the silence message, and the self-signed server the certificate message. The
    // ".invalid" name, which is reserved and never resolves, gives the not-found message.
    const std::vector<Cas> cas = {
        {"ftp://127.0.0.1", invalide},
        {"http://127.0.0.1/?a=1", invalide},
        {"   ", invalide},
        {"http://127.0.0.1:" + std::to_string(essai::portFerme()), silence},
        {"https://" + tls.hote(), "Le certificat de sécurité du serveur n'est pas valide."},
        {"https://introuvable.invalid", "Cette adresse n'existe pas. Vérifiez l'orthographe."},
    };
    auto client = NouveauClientHTTP();
    for (const Cas& c : cas) {
        Sonde s = Sonder(client.get(), c.adresse);
        EXPECT_EQ(s.Verdict, VerdictInjoignable) << c.adresse;
        EXPECT_EQ(s.Motif, c.motif) << c.adresse;
    }
}

// Two probes in a row share the connection; the request carries our agent
// and never a cookie, though the server sets one.
TEST(Sonde, ClientPartageReutiliseLaConnexionSansCookie) {
    std::mutex verrou;
    std::vector<int> ports;
    std::vector<std::string> agents, cookies;
    ServeurLocal serveur;
    // The server thread appends and the test thread reads, so both sides take the lock.
    serveur->Get("/health", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard garde(verrou);
        ports.push_back(req.remote_port);
        agents.push_back(req.get_header_value("User-Agent"));
        cookies.push_back(req.get_header_value("Cookie"));
        // The server sets a cookie on each answer. The Cookie headers recorded later stay empty,
        // which shows the client never sends it back.
        res.set_header("Set-Cookie", "session=1; Path=/");
        res.set_content(essai::corpsEspace, "application/json");
    });
    serveur.demarrer();
    auto client = NouveauClientHTTP();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Sonder(client.get(), serveur.hote()).Verdict, VerdictOk);
    std::lock_guard garde(verrou);
    ASSERT_EQ(ports.size(), 3u);
    // The same client port on all three requests shows that a single connection served them.
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_EQ(ports[2], ports[0]);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(agents[i], "Talvora-Desktop/1.0.0 (Windows)");
        EXPECT_EQ(cookies[i], "");
    }
}

// Answers whose body stalls, and a server that never answers: each waits for
// the 8-second limit, so they run side by side.
TEST(SondeLente, AttendLaLimitePuisJugeCeQuiEstArrive) {
    std::atomic<bool> fini = false;
    auto bloquer = [&fini](const std::string& debut) {
        return [&fini, debut](const httplib::Request&, httplib::Response& res) {
            // The announced length is 1000 bytes more than what is sent. After the first chunk,
            // the provider blocks until fini, so the answer never completes. The probe must stop
            // at its time limit and judge the bytes it already has.
            res.set_content_provider(debut.size() + 1000, "application/json",
                                     [&fini, debut](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) return sink.write(debut.data(), debut.size());
                                         while (!fini) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         return false;
                                     });
        };
    };
    ServeurLocal serveur;
    serveur->Get("/marqueur-puis-rien/health", bloquer(essai::corpsEspace));
    serveur->Get("/rien-de-marque/health", bloquer(R"({"status":)"));
    serveur.demarrer();
    essai::ServeurMuet muet;
    auto client = NouveauClientHTTP();
    // std::launch::async puts each probe on its own thread. The three waits then overlap, taking
    // about 8 seconds in all instead of 24.
    auto sonder = [&](std::string adresse) {
        return std::async(std::launch::async, [&client, adresse] { return Sonder(client.get(), adresse); });
    };
    auto debut = std::chrono::steady_clock::now();
    auto marque = sonder(serveur.hote() + "/marqueur-puis-rien");
    auto sansMarque = sonder(serveur.hote() + "/rien-de-marque");
    auto sansReponse = sonder("127.0.0.1:" + std::to_string(muet.port()));
    Sonde s1 = marque.get(), s2 = sansMarque.get(), s3 = sansReponse.get();
    // fini is set only after all three probes have returned, so the stalled answers are released
    // only once the probes have given up on them.
    fini = true;
    // The marker arrived before the stall, so the probe answers ok. The stalled body without the
    // marker is not a space. The silent socket took the connection into its backlog but never
    // answered.
    EXPECT_EQ(s1.Verdict, VerdictOk);
    EXPECT_EQ(s2.Verdict, VerdictPasUnEspace);
    EXPECT_EQ(s3.Verdict, VerdictInjoignable);
    EXPECT_EQ(s3.Motif, silence);
    // At least 7.9 seconds passed, so the time limit was really waited out.
    EXPECT_GE(std::chrono::steady_clock::now() - debut, std::chrono::milliseconds(7900));
}

TEST(Detection, PremierEspaceTelQueListe) {
    // Each count is raised on a server thread and read on the test thread, hence atomic.
    std::atomic<int> appels[3] = {0, 0, 0};
    auto serveurCompte = [&](int i, int statut, const char* corps) {
        auto s = std::make_unique<ServeurLocal>();
        (*s)->Get("/health", [&appels, i, statut, corps](const httplib::Request&, httplib::Response& res) {
            ++appels[i];
            res.status = statut;
            if (statut != 204) res.set_content(corps, "application/json");
        });
        s->demarrer();
        return s;
    };
    auto espace1 = serveurCompte(0, 200, essai::corpsEspace);
    auto espace2 = serveurCompte(1, 200, essai::corpsEspace);
    auto site = serveurCompte(2, 200, "<html>site public</html>");
    // This server has no routes, so its /health answers 404 and it is not a space.
    ServeurLocal introuvable;
    introuvable.demarrer();
    std::string ferme = "127.0.0.1:" + std::to_string(essai::portFerme());
    std::string a = espace1->hote(), b = espace2->hote();
    std::string absent = "http://" + introuvable.hote(), public_ = site->hote();
    struct Cas {
        std::vector<std::string_view> candidats;
        std::string attendu;
    };
    // detecterParmi must return the first candidate, in list order, that is judged a space, and ""
    // when there is none.
    const std::vector<Cas> cas = {
        {{a, b}, a},
        {{ferme, b}, b},
        {{public_, b}, b},
        {{absent, b}, b},
        {{ferme, public_}, ""},
    };
    auto client = NouveauClientHTTP();
    for (const Cas& c : cas) EXPECT_EQ(detecterParmi(client.get(), c.candidats), c.attendu) << c.candidats[0];
    // a is probed only in the first case. b is probed in the next three cases but not in the
    // first, because probing stops at the first space.
    EXPECT_EQ(appels[0], 1) << "the first space is probed once";
    EXPECT_EQ(appels[1], 3) << "the second is never probed after a first space";
}

TEST(Detection, CandidatsIntegres) {
    for (std::string_view c : candidatsDetection) {
        // Each built-in candidate is a bare host name, with no port, scheme or path, and
        // normalises to https.
        EXPECT_EQ(c.find_first_of(":/"), std::string_view::npos) << c;
        EXPECT_EQ(Normaliser(c).adresse, "https://" + std::string(c));
    }
}

}  // namespace
