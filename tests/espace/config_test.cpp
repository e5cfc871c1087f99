// The settings file, on real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "espace.h"

using namespace espace;
namespace fs = std::filesystem;

namespace {

// An empty value unsets the variable instead of setting it to "", so the tables below can use ""
// to mean absent.
void definir(const char* nom, const std::string& valeur) {
    if (valeur.empty()) ::unsetenv(nom);
    else ::setenv(nom, valeur.c_str(), 1);
}

std::string lire(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void ecrire(const fs::path& p, const std::string& contenu) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

// Counts the entries in a folder. The tests use it to check that no temporary file is left beside
// config.json.
long entrees(const fs::path& dossier) {
    return std::distance(fs::directory_iterator(dossier), fs::directory_iterator());
}

// Each case gets a fresh folder as APPDATA, an empty profile and HOME.
class Config : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, which is why it is given the string's own writable
        // buffer.
        std::string modele = (fs::temp_directory_path() / "talvora-config-XXXXXX").string();
        racine = ::mkdtemp(modele.data());
        definir("APPDATA", racine.string());
        // Clearing USERPROFILE and HOME leaves APPDATA as the only source of the folder in every
        // case below.
        definir("USERPROFILE", "");
        definir("HOME", "");
        ::umask(022);
    }
    void TearDown() override { fs::remove_all(racine); }

    // The path where the code under test is expected to write. The folder name is appended to
    // APPDATA.
    fs::path fichier() const { return racine / "Talvora" / "config.json"; }

    fs::path racine;
};

TEST_F(Config, DossierSelonLEnvironnement) {
    struct Cas {
        std::string appdata, profil, home, dossier;
    };
    // APPDATA wins over the other two, and its path is normalised ("/a//Roaming/./" gives
    // "/a/Roaming/Talvora"). Without it, USERPROFILE and then HOME get ".talvora". With none of
    // them set, the folder is the current one.
    const std::vector<Cas> cas = {
        {"/a/Roaming", "/u", "/h", "/a/Roaming/Talvora"},
        {"/a//Roaming/./", "", "", "/a/Roaming/Talvora"},
        {"", "/u/jean", "/h", "/u/jean/.talvora"},
        {"", "", "/h/jean", "/h/jean/.talvora"},
        {"", "", "", "."},
    };
    for (const Cas& c : cas) {
        definir("APPDATA", c.appdata);
        definir("USERPROFILE", c.profil);
        definir("HOME", c.home);
        EXPECT_EQ(DossierConfig(), c.dossier) << c.appdata << "|" << c.profil << "|" << c.home;
        // When the folder is ".", the path is the bare "config.json", not "./config.json".
        EXPECT_EQ(CheminConfig(), c.dossier == "." ? "config.json" : c.dossier + "/config.json");
    }
}

TEST_F(Config, EcritLesOctetsExactsEtRelit) {
    ASSERT_EQ(EcrireEspace("localhost:8080"), std::nullopt);
    EXPECT_EQ(lire(fichier()), "{\n  \"espace\": \"http://localhost:8080\"\n}");
    EXPECT_EQ(LireEspace(), "http://localhost:8080");
    // The file must be 0600. The folder must be 0755, which the umask of 022 set in SetUp makes
    // predictable.
    EXPECT_EQ(fs::status(fichier()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(fichier().parent_path()).permissions(), fs::perms(0755));

    ASSERT_EQ(EcrireEspace("https://exemple.fr/a&b<c>"), std::nullopt);
    EXPECT_EQ(lire(fichier()), "{\n  \"espace\": \"https://exemple.fr/a\\u0026b%3Cc%3E\"\n}");
    ASSERT_EQ(EcrireEspace("https://a&b.fr"), std::nullopt);
    EXPECT_EQ(lire(fichier()), "{\n  \"espace\": \"https://a\\u0026b.fr\"\n}");
    EXPECT_EQ(LireEspace(), "https://a&b.fr");
    // Only config.json remains after three writes.
    EXPECT_EQ(entrees(fichier().parent_path()), 1) << "nothing is left beside the file";
}

TEST_F(Config, AdresseRefuseeNeCreeRien) {
    // The address is refused before anything touches the disk, so not even the Talvora folder
    // exists afterwards.
    EXPECT_EQ(EcrireEspace("exemple.fr/?a=1"), "une adresse d'espace ne contient ni paramètre ni ancre");
    EXPECT_FALSE(fs::exists(racine / "Talvora"));
}

TEST_F(Config, DossierImpossibleDonneLErreurDuSysteme) {
    // APPDATA points at a regular file, so the Talvora folder cannot be created under it. The
    // error must name the path that failed.
    ecrire(racine / "fichier", "x");
    definir("APPDATA", (racine / "fichier").string());
    Erreur e = EcrireEspace("exemple.fr");
    ASSERT_TRUE(e);
    EXPECT_NE(e->find((racine / "fichier" / "Talvora").string()), std::string::npos) << *e;
}

TEST_F(Config, LectureDesContenus) {
    // The key is matched without regard to case, and the last match wins ("b.fr"). Other keys and
    // surrounding whitespace are ignored. A value that is not a non-empty http(s) string gives "".
    // So does a top level that is not one object, text after the object, a byte-order mark or a
    // truncated object.
    const std::vector<std::pair<std::string, std::string>> cas = {
        {R"({"espace":"https://exemple.fr"})", "https://exemple.fr"},
        {R"({"espace":"exemple.fr/"})", "https://exemple.fr"},
        {R"({"Espace":"exemple.fr"})", "https://exemple.fr"},
        {R"({"ESPACE":"exemple.fr"})", "https://exemple.fr"},
        {R"({"Espace":"a.fr","espace":"b.fr"})", "https://b.fr"},
        {R"({"autre":12,"espace":"exemple.fr","liste":[1,2]})", "https://exemple.fr"},
        {" \n{\"espace\":\"exemple.fr\"}\n\t ", "https://exemple.fr"},
        {R"({"espace":"https://a\u0026b.fr"})", "https://a&b.fr"},
        {R"({"espace":12})", ""},
        {R"({"espace":""})", ""},
        {R"({"espace":null})", ""},
        {R"({"espace":"ftp://exemple.fr"})", ""},
        {R"({"espace":["exemple.fr"]})", ""},
        {R"({})", ""},
        {"", ""},
        {R"(["exemple.fr"])", ""},
        {R"("exemple.fr")", ""},
        {R"({"espace":"exemple.fr"} x)", ""},
        {R"({"espace":"exemple.fr"}{})", ""},
        {"\xEF\xBB\xBF{\"espace\":\"exemple.fr\"}", ""},
        {R"({"espace":"exemple.fr")", ""},
    };
    for (const auto& [contenu, attendu] : cas) {
        ecrire(fichier(), contenu);
        EXPECT_EQ(LireEspace(), attendu) << contenu;
    }
    // A missing file also reads as "".
    fs::remove(fichier());
    EXPECT_EQ(LireEspace(), "");
}

TEST_F(Config, OublierReussitMemeSansFichier) {
    // Forgetting succeeds with no file at all, and again after the file is gone. Only the file is
    // removed; its folder stays.
    EXPECT_EQ(OublierEspace(), std::nullopt);
    ASSERT_EQ(EcrireEspace("exemple.fr"), std::nullopt);
    EXPECT_EQ(OublierEspace(), std::nullopt);
    EXPECT_FALSE(fs::exists(fichier()));
    EXPECT_TRUE(fs::exists(fichier().parent_path()));
    EXPECT_EQ(OublierEspace(), std::nullopt);
}

TEST_F(Config, OublierRendLErreurDuSysteme) {
    ecrire(fichier() / "dedans", "x");  // a folder that cannot be removed stands where the file goes
    Erreur e = OublierEspace();
    ASSERT_TRUE(e);
    // The error names the path that could not be removed.
    EXPECT_NE(e->find(fichier().string()), std::string::npos) << *e;
}

// A write cut short by a file-size limit leaves the previous file whole.
TEST_F(Config, EcritureInterrompueGardeLAncienneAdresse) {
    ASSERT_EQ(EcrireEspace("https://ancienne.exemple.fr"), std::nullopt);
    std::string longue = "https://nouvelle.exemple.fr/" + std::string(200, 'x');
    auto ecrireSousLimite = [&longue] {
        // With SIGXFSZ ignored, going past the size limit makes the write fail with an error
        // instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        // The 20-byte limit is far below the new contents, which are more than 228 bytes.
        // EXPECT_EXIT runs this lambda in a child process, so the limit never reaches the test
        // process.
        rlimit limite{20, 20};
        ::setrlimit(RLIMIT_FSIZE, &limite);
        // Exit code 0 means EcrireEspace reported the failure.
        std::exit(EcrireEspace(longue) ? 0 : 1);
    };
    EXPECT_EXIT(ecrireSousLimite(), ::testing::ExitedWithCode(0), "");
    // The previous address still reads back whole.
    EXPECT_EQ(LireEspace(), "https://ancienne.exemple.fr");
    EXPECT_EQ(entrees(fichier().parent_path()), 1) << "the temporary file is removed";
}

}  // namespace
