// Fixture servers on 127.0.0.1 for the probe tests, each on a free port.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace essai {

inline constexpr const char* corpsEspace = R"({"status":"ok","service":"talvora","version":"3.2"})";

// A cpp-httplib server listening on 127.0.0.1 in its own thread until destroyed.
class ServeurLocal {
public:
    explicit ServeurLocal(std::unique_ptr<httplib::Server> serveur = std::make_unique<httplib::Server>())
        : serveur_(std::move(serveur)) {
        port_ = serveur_->bind_to_any_port("127.0.0.1");  // listening from here on
    }
    ~ServeurLocal() {
        serveur_->stop();
        if (fil_.joinable()) fil_.join();
    }
    httplib::Server* operator->() { return serveur_.get(); }
    // Call once the routes are set.
    void demarrer() { fil_ = std::thread([this] { serveur_->listen_after_bind(); }); }
    int port() const { return port_; }
    std::string hote() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::unique_ptr<httplib::Server> serveur_;
    std::thread fil_;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
int portFerme();

// A socket that accepts connections (in the kernel's backlog) and never answers.
class ServeurMuet {
public:
    ServeurMuet();
    ~ServeurMuet();
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// An HTTPS server whose certificate is self-signed, made afresh for the test.
std::unique_ptr<httplib::Server> serveurAutoSigne();

}  // namespace essai
