#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ecrans.h"
#include "textes.h"

namespace {

using namespace std::string_literals;

struct Cas {
  std::string entree;
  std::string attendu;
};

TEST(Echapper, RemplaceLesSixOctetsEtRienDAutre) {
  const std::vector<Cas> cas{
      {"", ""},
      {"https://espace.exemple.fr/a", "https://espace.exemple.fr/a"},
      {"&", "&amp;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {"\"", "&#34;"},
      {"'", "&#39;"},
      {"\0"s, "\xEF\xBF\xBD"},
      {"é’…", "é’…"},
      {"a\0b"s, "a\xEF\xBF\xBD" "b"},
      {"<b>l'\"x\"&</b>", "&lt;b&gt;l&#39;&#34;x&#34;&amp;&lt;/b&gt;"},
      // Applied once: an entity already there is shown as typed.
      {"&lt;", "&amp;lt;"},
      {"&#39;", "&amp;#39;"},
      // Bytes that are not UTF-8 pass through as they are.
      {"\xFF\xFE<\xC3", "\xFF\xFE&lt;\xC3"},
      {"\xC3\x28", "\xC3\x28"},
  };
  for (const Cas& c : cas) EXPECT_EQ(ecrans::echapper(c.entree), c.attendu) << c.entree;
}

TEST(Echapper, RendLeTexteSansCopieQuandIlNYARienARemplacer) {
  std::string texte(200, 'a');
  texte += "é’…\xFF";
  const std::string avant = texte;
  const char* tampon = texte.data();
  std::string rendu = ecrans::echapper(std::move(texte));
  EXPECT_EQ(rendu, avant);
  EXPECT_EQ(rendu.data(), tampon);
}

using Constructeur = std::string (*)(std::string_view);

struct Ecran {
  const char* nom;
  Constructeur construire;
  std::vector<std::string_view> textes;  // the seven texts, the sixth left empty
};

std::vector<Ecran> ecransConstruits() {
  using namespace ecrans;
  return {
      {"Configuration", Configuration,
       {enTete, styleCommun, ouvertureCarte, logo, debutConfiguration, "", finConfiguration}},
      {"Connexion", Connexion,
       {enTete, styleCommun, ouvertureConnexion, logo, debutConnexion, "", finConnexion}},
      {"Erreur", Erreur, {enTete, styleCommun, ouvertureCarte, logo, debutErreur, "", finErreur}},
  };
}

std::string assembler(const Ecran& e, std::string_view variable) {
  std::string document;
  for (std::size_t i = 0; i < e.textes.size(); ++i) document += i == 5 ? variable : e.textes[i];
  return document;
}

TEST(Ecrans, SeptTextesDansLOrdreAvecLeTexteEchappeAuMilieu) {
  const std::string texte = "https://a.fr/\"><script>alert('x')</script>&";
  for (const Ecran& e : ecransConstruits()) {
    const std::string document = e.construire(texte);
    EXPECT_EQ(document, assembler(e, ecrans::echapper(texte))) << e.nom;
    EXPECT_EQ(document, e.construire(texte)) << e.nom;
    EXPECT_TRUE(document.starts_with("<!DOCTYPE html>")) << e.nom;
    EXPECT_TRUE(document.ends_with("</html>")) << e.nom;
    EXPECT_EQ(document.find("<script>alert"), std::string::npos) << e.nom;
  }
}

TEST(Ecrans, LaConnexionAjouteSonStyleDevantLOuvertureDeLaCarte) {
  EXPECT_TRUE(ecrans::ouvertureConnexion.starts_with("<style>"));
  EXPECT_TRUE(ecrans::ouvertureConnexion.ends_with(ecrans::ouvertureCarte));
}

TEST(Ecrans, EnTeteEtCadreCommuns) {
  const std::string_view enTete = ecrans::enTete;
  EXPECT_TRUE(enTete.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(enTete.find("<html lang=\"fr\">"), std::string_view::npos);
  EXPECT_NE(enTete.find("<meta charset=\"utf-8\">"), std::string_view::npos);
  EXPECT_NE(enTete.find("<title>Talvora</title>"), std::string_view::npos);
  EXPECT_EQ(enTete.find("<meta", enTete.find("<meta") + 1), std::string_view::npos);
  EXPECT_EQ(enTete.find("</head>"), std::string_view::npos);
  EXPECT_TRUE(ecrans::styleCommun.starts_with("<style>"));
  EXPECT_TRUE(ecrans::styleCommun.ends_with("</style>"));
  EXPECT_TRUE(ecrans::ouvertureCarte.starts_with("</head>"));
  EXPECT_TRUE(ecrans::ouvertureCarte.ends_with("<div class=\"tl-logo\">"));
  EXPECT_TRUE(ecrans::logo.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
  EXPECT_TRUE(ecrans::logo.ends_with("</svg>"));
  for (std::string_view debut : {ecrans::debutConfiguration, ecrans::debutConnexion, ecrans::debutErreur})
    EXPECT_TRUE(debut.starts_with("</div>")) << debut;
}

TEST(Ecrans, LAdresseEstDansLaValeurDuChamp) {
  const std::string document = ecrans::Configuration("a\"b'c");
  EXPECT_NE(document.find(" value=\"a&#34;b&#39;c\">"), std::string::npos);
  const std::string vide = ecrans::Configuration("");
  EXPECT_NE(vide.find(" value=\"\">"), std::string::npos);
}

TEST(Ecrans, LAdresseSuitLeSautDeLigneDeLaConnexion) {
  EXPECT_NE(ecrans::Connexion("https://x.fr/<").find("<br>https://x.fr/&lt;</p>"), std::string::npos);
  EXPECT_NE(ecrans::Connexion("").find("<br></p>"), std::string::npos);
}

// Every user text, exactly as the screens show it.
TEST(Ecrans, TextesAffiches) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> attendus{
      {ecrans::Configuration(""),
       {"<h1>Talvora</h1>",
        ">Votre espace est un serveur privé dédié. Saisissez son adresse pour ouvrir la "
        "mémoire de l'entreprise.</p>",
        ">Adresse de votre espace</label>", "placeholder=\"ex. " TALVORA_HOTE_EXEMPLE "\"",
        ">Se connecter</button>", ">Enregistrer quand même</button>",
        ">L'adresse vous a été remise à la mise en place de votre espace. Besoin d'aide ? ",
        "'Recherche de votre espace…'", "'Espace trouvé à cette adresse.'",
        "'La vérification a échoué.'", "'Indiquez l’adresse de votre espace.'",
        "'Vérification de l’adresse…'", "'Le serveur n’a pas répondu à temps.'"}},
      {ecrans::Connexion("a"),
       {"<h1>Talvora</h1>",
        "<p class=\"tl-sous\">Ouverture de votre espace<span class=\"tl-points\">"
        "<i>.</i><i>.</i><i>.</i></span><br>a</p>"}},
      {ecrans::Erreur("a"),
       {"<h1>Espace injoignable</h1>", "<p class=\"tl-sous\">a</p>",
        ">Changer d'adresse…</button>", ">Réessayer</button>"}},
  };
  for (const auto& [document, textes] : attendus)
    for (const std::string& texte : textes) EXPECT_NE(document.find(texte), std::string::npos) << texte;
}

TEST(Erreur, MotifParDefautQuandLeMotifEstVideOuBlanc) {
  const std::string parDefaut = "<p class=\"tl-sous\">Le serveur de votre espace ne répond pas.</p>";
  for (const char* blanc : {"", " ", "\t\n\v\f\r ", "\u0085", "\u00A0", " \u00A0\n\u2003\u3000\u2028\u202F "})
    EXPECT_NE(ecrans::Erreur(blanc).find(parDefaut), std::string::npos) << blanc;
}

TEST(Erreur, UnMotifNonBlancResteEntier) {
  const std::vector<Cas> cas{
      {"  Délai dépassé <8 s>.\n", "<p class=\"tl-sous\">  Délai dépassé &lt;8 s&gt;.\n</p>"},
      {"\u00A0x\u00A0", "<p class=\"tl-sous\">\u00A0x\u00A0</p>"},
      {"\u200B", "<p class=\"tl-sous\">\u200B</p>"},  // zero width space is not white space
      {"\xC2", "<p class=\"tl-sous\">\xC2</p>"},      // a truncated sequence is not blank
      {"\0"s, "<p class=\"tl-sous\">\xEF\xBF\xBD</p>"},
  };
  for (const Cas& c : cas) EXPECT_NE(ecrans::Erreur(c.entree).find(c.attendu), std::string::npos) << c.entree;
}

}  // namespace
