// Many worker threads probing at once through the one shared client.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "espace.h"
#include "serveurs.h"

using namespace espace;

TEST(Concurrence, NombreuxFilsSurUnSeulClient) {
    essai::ServeurLocal espaceLocal, site;
    espaceLocal->Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(essai::corpsEspace, "application/json");
    });
    site->Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>site public</html>", "text/html");
    });
    espaceLocal.demarrer();
    site.demarrer();
    // portFerme binds a socket to a free port and closes it at once, so nothing listens there and
    // every probe of this target must come out VerdictInjoignable.
    std::string ferme = "127.0.0.1:" + std::to_string(essai::portFerme());
    const std::vector<std::pair<std::string, Verdict>> cibles = {
        {espaceLocal.hote(), VerdictOk},
        {site.hote(), VerdictPasUnEspace},
        {ferme, VerdictInjoignable},
    };
    // One client is shared by all 12 threads, which make 180 probes in all. Each thread keeps its
    // own error count, so no thread writes another's slot and no lock is needed.
    auto client = NouveauClientHTTP();
    constexpr int fils = 12, sondesParFil = 15;
    std::vector<int> erreurs(fils, 0);
    std::vector<std::thread> travailleurs;
    for (int f = 0; f < fils; ++f)
        travailleurs.emplace_back([&, f] {
            for (int i = 0; i < sondesParFil; ++i) {
                // (f + i) % 3 spreads the targets over the threads, so at any moment they probe
                // different servers. For example, thread 4 starts at i = 0 on cibles[1], the
                // public site, then moves on to the closed port.
                const auto& [adresse, attendu] = cibles[(f + i) % cibles.size()];
                if (Sonder(client.get(), adresse).Verdict != attendu) ++erreurs[f];
            }
        });
    for (std::thread& t : travailleurs) t.join();
    for (int f = 0; f < fils; ++f) EXPECT_EQ(erreurs[f], 0) << "thread " << f;
}
