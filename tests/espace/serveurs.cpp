#include "serveurs.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

namespace essai {

namespace {

// A TCP socket bound to 127.0.0.1 on a free port.
int socketLocal(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0, left by the zeroing, asks the kernel for any free port.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t taille = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), taille);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &taille);
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

int portFerme() {
    int port = 0;
    ::close(socketLocal(port));
    return port;
}

ServeurMuet::ServeurMuet() {
    fd_ = socketLocal(port_);
    ::listen(fd_, 16);
}

ServeurMuet::~ServeurMuet() { ::close(fd_); }

std::unique_ptr<httplib::Server> serveurAutoSigne() {
    EVP_PKEY* cle = EVP_EC_gen("P-256");
    X509* certificat = X509_new();
    // Version value 2 is X.509 v3, as the field counts from zero.
    X509_set_version(certificat, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificat), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificat), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificat), 3600);
    X509_set_pubkey(certificat, cle);
    X509_NAME* nom = X509_get_subject_name(certificat);
    X509_NAME_add_entry_by_txt(nom, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is the subject itself, which makes the certificate self-signed.
    X509_set_issuer_name(certificat, nom);
    X509_sign(certificat, cle, EVP_sha256());
    auto serveur = std::make_unique<httplib::SSLServer>(certificat, cle);
    // The certificate and key are freed only after the server has been built from them.
    X509_free(certificat);
    EVP_PKEY_free(cle);
    return serveur;
}

}  // namespace essai
