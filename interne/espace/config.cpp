// The settings file: one saved space address in config.json.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "espace_interne.h"

namespace espace {

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one both give the empty text.
std::string variable(const char* nom) {
    const char* valeur = std::getenv(nom);
    return valeur ? valeur : "";
}

// USERPROFILE as on Windows; elsewhere HOME when it is not set.
std::string dossierPersonnel() {
    // A non-empty USERPROFILE wins everywhere; HOME is consulted only outside Windows.
    std::string profil = variable("USERPROFILE");
#ifndef _WIN32
    if (profil.empty()) profil = variable("HOME");
#endif
    return profil;
}

// Gives "operation path: system message", the message coming from the errno value.
std::string erreurSysteme(std::string_view operation, const std::string& chemin, int code) {
    return std::string(operation) + " " + chemin + ": " + std::generic_category().message(code);
}

// The value of "espace", matched exactly first, else in any letter case.
const nlohmann::json* valeurEspace(const nlohmann::json& objet) {
    // The exact key wins even when other keys differ from it only in case. Otherwise the first
    // key, in the object's key order, that lowers to "espace" is taken.
    if (auto it = objet.find("espace"); it != objet.end()) return &*it;
    for (auto it = objet.begin(); it != objet.end(); ++it)
        if (minuscules(it.key()) == "espace") return &*it;
    return nullptr;
}

// JSON's own escapes, plus & < > as \u escapes.
std::string serialiser(const std::string& adresse) {
    std::string chaine;
    for (char c : nlohmann::json(adresse).dump()) {
        if (c == '&') chaine += "\\u0026";
        else if (c == '<') chaine += "\\u003c";
        else if (c == '>') chaine += "\\u003e";
        else chaine += c;
    }
    return "{\n  \"espace\": " + chaine + "\n}";
}

// Walks the path from its first element and creates each missing folder with mode 0755. EEXIST is
// accepted, so a folder made by someone else in the meantime is no error.
Erreur creerDossier(const std::string& dossier) {
    fs::path chemin;
    for (const fs::path& element : fs::path(dossier)) {
        chemin /= element;
        std::error_code ec;
        if (fs::is_directory(chemin, ec)) continue;
        if (::mkdir(chemin.c_str(), 0755) != 0 && errno != EEXIST) return erreurSysteme("mkdir", chemin.string(), errno);
    }
    return std::nullopt;
}

// write may take fewer bytes than offered, so the loop sends the rest, and EINTR is retried. fsync
// puts the bytes on disk before the caller renames the file.
Erreur ecrireTout(int fd, std::string_view octets, const std::string& chemin) {
    while (!octets.empty()) {
        ssize_t n = ::write(fd, octets.data(), octets.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return erreurSysteme("write", chemin, errno);
        octets.remove_prefix(size_t(n));
    }
    if (::fsync(fd) != 0) return erreurSysteme("sync", chemin, errno);
    return std::nullopt;
}

// Written beside the file, then renamed over it: a failed write leaves the
// previous file whole.
Erreur remplacer(const std::string& chemin, std::string_view contenu) {
    std::string temporaire = chemin + ".XXXXXX";
    // mkstemp rewrites the six X in place, hence the mutable buffer of a string.
    int fd = ::mkstemp(temporaire.data());  // mode 0600
    if (fd < 0) return erreurSysteme("open", temporaire, errno);
    Erreur erreur = ecrireTout(fd, contenu, temporaire);
    // A close failure is reported only when nothing failed before, so the first error is the one
    // kept.
    if (::close(fd) != 0 && !erreur) erreur = erreurSysteme("close", temporaire, errno);
    if (!erreur && ::rename(temporaire.c_str(), chemin.c_str()) != 0) erreur = erreurSysteme("rename", chemin, errno);
    // On any failure the temporary file is removed and the file at chemin stays as it was.
    if (erreur) ::unlink(temporaire.c_str());
    return erreur;
}

}  // namespace

// APPDATA first, then the home folder with ".talvora", else the current folder. lexically_normal
// drops "." and ".." parts and doubled separators.
std::string DossierConfig() {
    if (std::string appdata = variable("APPDATA"); !appdata.empty())
        return (fs::path(appdata) / "Talvora").lexically_normal().string();
    if (std::string personnel = dossierPersonnel(); !personnel.empty())
        return (fs::path(personnel) / ".talvora").lexically_normal().string();
    return ".";
}

std::string CheminConfig() {
    return (fs::path(DossierConfig()) / "config.json").lexically_normal().string();
}

// Every problem gives the empty text, the same as no saved space: a file that cannot be opened,
// invalid JSON, a value that is neither string nor null, or an address that is refused. A null or
// missing value normalises "" and so is refused. The saved text is normalised again on each read.
std::string LireEspace() {
    std::ifstream fichier(CheminConfig(), std::ios::binary);
    std::string contenu{std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>()};
    // The JSON reader would skip a byte-order mark; the file is written without one.
    if (!fichier || contenu.starts_with("\xEF\xBB\xBF")) return "";
    // With exceptions off, a parse failure yields a discarded value, which is_object rejects.
    nlohmann::json objet = nlohmann::json::parse(contenu, nullptr, false);
    if (!objet.is_object()) return "";
    const nlohmann::json* valeur = valeurEspace(objet);
    if (valeur && !valeur->is_null() && !valeur->is_string()) return "";
    Normalisation n = Normaliser(valeur && valeur->is_string() ? valeur->get<std::string>() : "");
    return n.erreur ? "" : n.adresse;
}

Erreur EcrireEspace(std::string_view adresse) {
    // Normalised before anything on disk is touched, so a refused address changes nothing and only
    // the canonical form is stored.
    Normalisation n = Normaliser(adresse);
    if (n.erreur) return n.erreur;
    if (Erreur e = creerDossier(DossierConfig())) return e;
    std::string contenu;
    // dump throws on text that is not valid UTF-8; the exception is turned into an error value.
    try {
        contenu = serialiser(n.adresse);
    } catch (const nlohmann::json::exception& e) {
        return std::string("json: ") + e.what();
    }
    return remplacer(CheminConfig(), contenu);
}

Erreur OublierEspace() {
    std::string chemin = CheminConfig();
    std::error_code ec;
    // The error_code overload does not throw, and a missing file leaves ec clear.
    fs::remove(chemin, ec);  // a missing file is no error
    if (ec) return "remove " + chemin + ": " + ec.message();
    return std::nullopt;
}

}  // namespace espace
