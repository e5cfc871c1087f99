// Prints the median time of a first probe and of later probes of a local
// space through one shared client, and the rate of Normaliser calls.
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "espace.h"

namespace {

using Horloge = std::chrono::steady_clock;

// Takes the vector by value, so sorting leaves the caller's copy alone. For an even count it
// returns the upper middle, e.g. index 300 of 600 samples. Both vectors here are filled before it
// is called.
double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double millisecondes(Horloge::time_point debut) {
    return std::chrono::duration<double, std::milli>(Horloge::now() - debut).count();
}

void mesurerSondes(const std::string& adresse) {
    constexpr int clients = 30, suivantes = 20;
    std::vector<double> premieres, ensuite;
    // Each of the 30 clients makes 21 probes. The first one (i == 0), which pays for the
    // connection, goes to premieres, and the 20 others reuse it, giving 30 and 600 samples. A
    // failed probe is still timed.
    for (int c = 0; c < clients; ++c) {
        auto client = espace::NouveauClientHTTP();
        for (int i = 0; i <= suivantes; ++i) {
            auto debut = Horloge::now();
            if (espace::Sonder(client.get(), adresse).Verdict != espace::VerdictOk) std::puts("probe failed");
            (i == 0 ? premieres : ensuite).push_back(millisecondes(debut));
        }
    }
    std::printf("first probe on a new client:   median %.3f ms (%d runs)\n", mediane(premieres), clients);
    std::printf("later probes on the same client: median %.3f ms (%d runs)\n", mediane(ensuite), clients * suivantes);
}

void mesurerNormaliser() {
    const std::vector<std::string> entrees = {
        "  exemple.fr/ ", "localhost:8080", "https://exemple.fr/espace//", "[fd12::5]/espace/",
        "192.168.1.20:3000", "exemple.fr/?a=1", "ftp://exemple.fr", "https://exemple.fr/mon espace",
    };
    constexpr int tours = 200000;
    size_t total = 0;
    auto debut = Horloge::now();
    // Cycles through the eight inputs, accepted and refused alike. The byte total is printed, so
    // each result is used.
    for (int t = 0; t < tours; ++t) total += espace::Normaliser(entrees[t % entrees.size()]).adresse.size();
    double secondes = millisecondes(debut) / 1000;
    std::printf("Normaliser: %.0f calls per second (%zu bytes out)\n", tours / secondes, total);
}

}  // namespace

int main() {
    ::setenv("no_proxy", "127.0.0.1", 1);  // the local space, never through a proxy
    httplib::Server serveur;
    serveur.set_tcp_nodelay(true);  // else Nagle holds the body back on a reused connection
    serveur.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"ok","service":"talvora"})", "application/json");
    });
    // Binds a port chosen by the system on loopback before the thread starts, so the port is known
    // before probing begins.
    int port = serveur.bind_to_any_port("127.0.0.1");
    // The lambda holds serveur by reference; it blocks in listen_after_bind until stop().
    std::thread fil([&] { serveur.listen_after_bind(); });
    mesurerSondes("127.0.0.1:" + std::to_string(port));
    mesurerNormaliser();
    // stop() makes listen_after_bind return, and join waits for the thread before serveur is
    // destroyed.
    serveur.stop();
    fil.join();
}
