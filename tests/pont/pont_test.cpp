// The page bridge's checks of what pages send and of what they receive, in
// the shell's own translation unit (its helpers are private to it).
#define main talvoraMain
#include "main.cpp"
#undef main

#include <gtest/gtest.h>

namespace {

// req is the JSON array a page sends, and attendus the number of arguments wanted. texte receives
// the single string argument, if any.
struct CasArguments {
    const char* req;
    size_t attendus;
    std::optional<std::string> refus;  // absent: accepted
    std::string texte;
};

TEST(Pont, ArgumentsDesPages) {
    const std::string mismatch = "function arguments mismatch";
    const CasArguments cas[] = {
        {R"(["localhost:8080"])", 1, std::nullopt, "localhost:8080"},
        {R"([null])", 1, std::nullopt, ""},
        {R"([""])", 1, std::nullopt, ""},
        {R"([])", 1, mismatch, ""},
        {R"(["a","b"])", 1, mismatch, ""},
        {R"([])", 0, std::nullopt, ""},
        {R"([1])", 0, mismatch, ""},
    };
    for (const CasArguments& c : cas) {
        std::string texte;
        EXPECT_EQ(lireArguments(c.req, c.attendus, texte), c.refus) << c.req;
        EXPECT_EQ(texte, c.texte) << c.req;
    }
}

TEST(Pont, UnArgumentDUnAutreTypeEstRefuseParLeLecteurJSON) {
    // Arguments that are not strings are refused with the JSON reader's own message, which
    // contains "type must be string".
    for (const char* req : {"[42]", "[true]", R"([{"a":1}])", R"([["x"]])"}) {
        std::string texte;
        std::optional<std::string> refus = lireArguments(req, 1, texte);
        ASSERT_TRUE(refus) << req;
        EXPECT_NE(refus->find("type must be string"), std::string::npos) << *refus;
    }
}

TEST(Pont, ValeursEnvoyeesAuxPages) {
    // Object keys come out sorted: motif before verdict.
    EXPECT_EQ(jsonPourLaPage({{"verdict", "ok"}, {"motif", ""}}), R"({"motif":"","verdict":"ok"})");
    EXPECT_EQ(jsonPourLaPage("a<b>&c"), R"("a\u003cb\u003e\u0026c")");
    EXPECT_EQ(jsonPourLaPage("Vérifiez l'orthographe."), R"("Vérifiez l'orthographe.")");
    EXPECT_EQ(jsonPourLaPage(""), R"("")");
    EXPECT_EQ(jsonPourLaPage("\xff"), "null");  // not UTF-8: cannot be written
}

TEST(Pont, TexteDesVerdicts) {
    EXPECT_STREQ(texteVerdict(espace::VerdictOk), "ok");
    EXPECT_STREQ(texteVerdict(espace::VerdictPasUnEspace), "pas_un_espace");
    EXPECT_STREQ(texteVerdict(espace::VerdictInjoignable), "injoignable");
    // A value outside the three verdicts gives "injoignable".
    EXPECT_STREQ(texteVerdict(static_cast<espace::Verdict>(7)), "injoignable");
}

TEST(Pont, MotifLisible) {
    const std::string parDefaut =
        "Le serveur de votre espace ne répond pas. Il est peut-être en cours de maintenance : "
        "réessayez dans quelques instants.";
    // Empty text is replaced by the default message.
    EXPECT_EQ(motifLisible(""), parDefaut);
    EXPECT_EQ(motifLisible("   "), "   ");  // only emptiness is replaced
    EXPECT_EQ(motifLisible("Autre."), "Autre.");
}

}  // namespace
