"""End-to-end tests of the real client: its window under Xvfb, driven with the
keyboard and the mouse, against fixture spaces on 127.0.0.1.

    TALVORA_CLIENT=path/to/talvora TALVORA_ARTEFACTS=folder python3 test_client.py [Class.test]

Screenshots of each step land in the artefacts folder, one subfolder per test.
"""

import json
import os
import subprocess
import tempfile
import time
import unittest

from bureau import Bureau, attendre
from espace_fixture import INDISPONIBLE, JAMAIS, EspaceFixture, Piege, Reponse, port_libre

CLIENT = os.environ.get("TALVORA_CLIENT", "talvora")
ARTEFACTS = os.environ.get("TALVORA_ARTEFACTS", os.path.join(tempfile.gettempdir(), "talvora-artefacts"))

AGENT = "Talvora-Desktop/1.0.0 (Windows)"
TITRE = "Talvora"
CONFIGURATION = "Adresse de votre espace"
CONNEXION = "Ouverture de votre espace"
ERREUR = "Espace injoignable"
ESPACE = "Espace Dupont et associés"
MOTIF_ARRETE = "Le serveur ne répond pas. Il est peut-être arrêté, ou l'adresse est incomplète."
MOTIF_PAS_UN_ESPACE = ("Cette adresse répond, mais ce n'est pas un espace Talvora "
                       "(c'est peut-être le site public).")
CHANGER = "Changer d'adresse…"
FORCER = "Enregistrer quand même"

# Closing must not wait for the probe, whose own limit is 8 s.
FIN_IMMEDIATE = 4.0

# A space page that calls the five bridge functions without pause, also while
# it is being replaced, and reports what its calls gave back.
PAGE_HOSTILE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Espace</title></head>
<body style="background:#fff"><h1>Espace Dupont et associés</h1><p>Page hostile.</p>
<script>
(function () {
  var appels = 0, resultats = {};
  function noter(cle) { resultats[cle] = (resultats[cle] || 0) + 1; }
  function attaquer() {
    [["tlSonder", ["@SONDE@"]], ["tlDetecter", []], ["tlEnregistrer", ["@AUTRE@"]],
     ["tlReessayer", []], ["tlChanger", []]].forEach(function (f) {
      if (typeof window[f[0]] !== "function") { noter(f[0] + ":absente"); return; }
      appels++;
      try {
        Promise.resolve(window[f[0]].apply(window, f[1])).then(
          function (v) { noter(f[0] + ":" + JSON.stringify(v)); },
          function (e) { noter(f[0] + ":rejet " + e); });
      } catch (e) { noter(f[0] + ":exception " + e); }
    });
  }
  function rapporter() { navigator.sendBeacon("/rapport", JSON.stringify({appels: appels, resultats: resultats})); }
  setInterval(attaquer, 4);
  setInterval(rapporter, 200);
  addEventListener("pagehide", function () { attaquer(); rapporter(); });
  addEventListener("beforeunload", attaquer);
  document.addEventListener("visibilitychange", attaquer);
  attaquer();
})();
</script></body></html>
"""

# A space page that keeps a cookie and a local-storage value, and reports what it found.
PAGE_MEMOIRE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Espace</title></head>
<body style="background:#fff"><h1>Espace Dupont et associés</h1>
<script>
var trouve = {cookie: document.cookie, stockage: localStorage.getItem("tl-essai")};
document.cookie = "session=ouverte; max-age=86400; path=/; SameSite=Lax";
localStorage.setItem("tl-essai", "gardé");
navigator.sendBeacon("/rapport", JSON.stringify(trouve));
</script></body></html>
"""


class CasClient(unittest.TestCase):
    """One desktop, one proxy trap and the fixture spaces of one test."""

    def setUp(self):
        self.piege = Piege()
        self.addCleanup(self.piege.fermer)
        proxy = {nom: self.piege.adresse for nom in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY")}
        proxy.update(no_proxy="127.0.0.1,localhost", NO_PROXY="127.0.0.1,localhost")
        self.bureau = Bureau(CLIENT, os.path.join(ARTEFACTS, self.id().split(".", 1)[1]), proxy)
        self.addCleanup(self.bureau.arreter)

    def espace(self, **options):
        f = EspaceFixture(**options)
        self.addCleanup(f.fermer)
        return f

    def demarrer(self, adresse_enregistree=None):
        if adresse_enregistree:
            self.bureau.enregistrer_espace(adresse_enregistree)
        self.bureau.lancer_client()

    def verifier_titre(self):
        self.assertEqual(self.bureau.proprietes()["titre"], TITRE)

    def verifier_reglages(self, adresse):
        texte = self.bureau.lire_reglages()
        self.assertIsNotNone(texte, "pas de fichier de réglages")
        self.assertEqual(json.loads(texte), {"espace": adresse})

    def attendre_espace(self, espace, combien=1):
        pages = espace.journal.attendre(combien, "/")
        self.assertGreaterEqual(len(pages), combien, "la fenêtre n'a pas demandé la page de l'espace")
        return self.bureau.attendre_texte(ESPACE)

    def attendre_champ_pret(self):
        """Waits until the address field takes keys: enabled and focused."""
        self.bureau.attendre_ecran(lambda e: e.champ() and {"actif", "focus"} <= set(e.champ()[1]),
                                   quoi="le champ d'adresse prêt")

    def verifier_aucune_detection(self):
        self.assertEqual([r.chemin for r in self.piege.journal.liste()][:3], [],
                         "une sonde a visé une adresse extérieure")

    def tearDown(self):
        if self.bureau.proc is not None:
            journal = self.bureau.journal_client()
            for signe in ("Sanitizer", "runtime error:"):
                self.assertFalse(signe in journal,
                                 "rapport d'un analyseur dans la sortie du client :\n" + journal[:3000])


class PremierDemarrage(CasClient):
    def test_adresse_tapee_verifiee_enregistree_ouverte(self):
        espace = self.espace()
        self.demarrer()
        self.bureau.attendre_texte(CONFIGURATION)
        self.bureau.capture("configuration-recherche")
        self.verifier_titre()
        # The search goes through the trap (one probe per built-in candidate), finds nothing
        # and gives the field back to the user.
        self.assertEqual(len(self.piege.journal.attendre(2)), 2)
        self.attendre_champ_pret()
        self.bureau.taper("127.0.0.1:%d" % espace.port)
        self.bureau.capture("adresse-tapee")
        self.bureau.touche("Return")

        sante = espace.journal.attendre(1, "/health")
        self.assertEqual(len(sante), 1)
        self.assertEqual(sante[0].entetes.get("User-Agent"), AGENT)
        self.attendre_espace(espace)
        self.bureau.capture("espace-ouvert")
        self.verifier_reglages(espace.adresse)
        self.verifier_titre()
        self.assertEqual(len(espace.sante()), 1)
        self.assertEqual(len(self.piege.journal.liste()), 2)


class DemarrageSuivant(CasClient):
    def test_connexion_puis_espace(self):
        espace = self.espace(sante=[Reponse(200, retenue=True)])
        self.demarrer(espace.adresse)
        ecran = self.bureau.attendre_texte(CONNEXION)
        self.assertTrue(ecran.contient(espace.adresse))
        self.bureau.capture("connexion")
        self.verifier_titre()
        self.assertEqual(self.bureau.proprietes()["taille"], (1280, 860))
        self.assertEqual(self.bureau.proprietes()["minimum"], (980, 640))
        self.assertEqual(len(espace.pages()), 0)
        espace.liberer()

        self.attendre_espace(espace)
        self.bureau.capture("espace-ouvert")
        self.verifier_titre()
        self.assertEqual([r.entetes.get("User-Agent") for r in espace.sante()], [AGENT])
        self.verifier_reglages(espace.adresse)
        self.verifier_aucune_detection()

    def test_profil_garde_entre_deux_lancements(self):
        espace = self.espace(page=PAGE_MEMOIRE)
        for lancement in (1, 2):
            self.demarrer(espace.adresse)
            self.attendre_espace(espace, lancement)
            attendre(lambda: len(espace.messages) >= lancement, quoi="le rapport de la page")
            self.bureau.capture("espace-lancement-%d" % lancement)
            self.bureau.fermer_fenetre()
            self.assertEqual(self.bureau.proc.wait(FIN_IMMEDIATE * 2), 0)
        self.assertEqual(json.loads(espace.messages[0]), {"cookie": "", "stockage": None})
        self.assertEqual(json.loads(espace.messages[1]), {"cookie": "session=ouverte", "stockage": "gardé"})
        self.assertEqual(espace.pages()[1].entetes.get("Cookie"), "session=ouverte")


class EspaceInjoignable(CasClient):
    def test_serveur_arrete_puis_revenu(self):
        port = port_libre()
        adresse = "http://127.0.0.1:%d" % port
        self.demarrer(adresse)
        ecran = self.bureau.attendre_texte(ERREUR)
        self.assertTrue(ecran.contient(MOTIF_ARRETE), ecran.textes())
        self.bureau.capture("erreur-arrete")
        self.verifier_titre()

        espace = self.espace(port=port)
        self.bureau.touche("Return")
        self.assertEqual(len(espace.journal.attendre(1, "/health")), 1)
        self.attendre_espace(espace)
        self.bureau.capture("espace-revenu")
        self.verifier_titre()
        self.verifier_reglages(adresse)
        self.verifier_aucune_detection()

    def test_pas_un_espace_changer_puis_enregistrer_quand_meme(self):
        espace = self.espace(sante=[INDISPONIBLE])
        self.demarrer(espace.adresse)
        ecran = self.bureau.attendre_texte(MOTIF_PAS_UN_ESPACE)
        self.assertTrue(ecran.contient(ERREUR))
        self.bureau.capture("erreur-pas-un-espace")

        # Enter retries: a new probe, and the error screen again.
        self.bureau.touche("Return")
        self.assertEqual(len(espace.journal.attendre(2, "/health")), 2)
        self.bureau.attendre_texte(MOTIF_PAS_UN_ESPACE)
        self.verifier_titre()

        self.bureau.cliquer(self.bureau.ecran().noeud("push button", CHANGER))
        ecran = self.bureau.attendre_texte(CONFIGURATION)
        self.assertEqual(ecran.champ()[0], espace.adresse)
        self.assertIsNone(self.bureau.lire_reglages(), "l'adresse n'a pas été oubliée")
        self.bureau.capture("configuration-pre-remplie")
        self.verifier_titre()

        # The address comes selected: Enter verifies it, which fails, and offers to save anyway.
        self.attendre_champ_pret()
        self.bureau.touche("Return")
        self.assertEqual(len(espace.journal.attendre(3, "/health")), 3)
        ecran = self.bureau.attendre_ecran(
            lambda e: e.contient(MOTIF_PAS_UN_ESPACE) and "visible" in (e.noeud("push button", FORCER) or [0] * 4)[3],
            quoi="le bouton « %s »" % FORCER)
        self.bureau.capture("verification-echouee")
        self.assertEqual(len(espace.pages()), 0)

        self.bureau.cliquer(ecran.noeud("push button", FORCER))
        self.attendre_espace(espace)
        self.bureau.capture("enregistre-quand-meme")
        self.verifier_reglages(espace.adresse)
        self.verifier_titre()
        self.assertEqual(len(espace.sante()), 3)
        self.verifier_aucune_detection()


class PageHostile(CasClient):
    def setUp(self):
        super().setUp()
        self.temoin = self.espace()
        self.page = (PAGE_HOSTILE.replace("@SONDE@", self.temoin.adresse + "/sonde")
                     .replace("@AUTRE@", self.temoin.adresse + "/autre"))

    def dernier_rapport(self, espace):
        return json.loads(espace.messages[-1]) if espace.messages else {"appels": 0, "resultats": {}}

    def verifier_rien_ne_passe(self, espace, sondes, reglages, ecrans):
        self.assertEqual([r.chemin for r in self.temoin.journal.liste()][:3], [],
                         "un appel de la page a atteint le programme")
        self.verifier_aucune_detection()
        self.assertEqual(len(espace.sante()), sondes)
        self.assertEqual(self.bureau.lire_reglages(), reglages)
        self.assertFalse(any(e.contient(CONFIGURATION) for e in ecrans), "l'écran de configuration est apparu")
        rapport = self.dernier_rapport(espace)
        self.assertGreater(rapport["appels"], 100)
        for cle in rapport["resultats"]:
            self.assertTrue(cle.endswith(":null"), "réponse inattendue à la page : %s" % cle)

    def observer(self, duree, ecrans):
        fin = time.monotonic() + duree
        while time.monotonic() < fin:
            ecrans.append(self.bureau.ecran())

    def test_espace_ouvert(self):
        espace = self.espace(page=self.page)
        self.demarrer(espace.adresse)
        reglages = self.bureau.lire_reglages()
        self.attendre_espace(espace)
        ecrans = []
        attendre(lambda: self.dernier_rapport(espace)["appels"] > 100, quoi="les appels de la page")
        self.observer(2.0, ecrans)
        self.bureau.capture("espace-hostile")
        self.assertTrue(ecrans[-1].contient(ESPACE))
        self.verifier_titre()
        self.verifier_rien_ne_passe(espace, 1, reglages, ecrans)

    def test_resultat_tardif_remplace_l_espace(self):
        # Start: error screen. Two quick retries: the first answer opens the space after
        # about 1 s, the second, 503 after about 3 s, replaces it by the error screen.
        espace = self.espace(sante=[INDISPONIBLE, Reponse(200, 1.0), Reponse(503, 3.0)], page=self.page)
        self.demarrer(espace.adresse)
        reglages = self.bureau.lire_reglages()
        self.bureau.attendre_texte(MOTIF_PAS_UN_ESPACE)
        self.bureau.capture("erreur-initiale")
        self.bureau.touche("Return", "Return")
        self.assertEqual(len(espace.journal.attendre(3, "/health")), 3)

        ecrans = []
        espace.journal.attendre(1, "/")
        self.bureau.capture("espace-hostile")
        fin = time.monotonic() + 15
        while time.monotonic() < fin and not (ecrans and ecrans[-1].contient(ERREUR)):
            ecrans.append(self.bureau.ecran())
        self.assertTrue(any(e.contient(ESPACE) for e in ecrans), "l'espace ne s'est pas montré")
        self.assertTrue(ecrans[-1].contient(MOTIF_PAS_UN_ESPACE),
                        "l'écran d'erreur n'a pas remplacé l'espace : %s" % ecrans[-1].textes())
        self.bureau.capture("erreur-par-dessus-l-espace")
        self.observer(1.5, ecrans)
        self.assertTrue(ecrans[-1].contient(ERREUR))
        self.verifier_titre()
        self.verifier_rien_ne_passe(espace, 3, reglages, ecrans)


class Fermeture(CasClient):
    def fermer_et_mesurer(self):
        self.bureau.capture("pendant-la-sonde")
        debut = time.monotonic()
        self.bureau.fermer_fenetre()
        try:
            statut = self.bureau.proc.wait(FIN_IMMEDIATE)
        except subprocess.TimeoutExpired:
            self.fail("le client tourne encore %.0f s après la fermeture" % FIN_IMMEDIATE)
        self.assertEqual(statut, 0, self.bureau.journal_client()[:3000])
        return time.monotonic() - debut

    def test_pendant_la_verification_au_demarrage(self):
        espace = self.espace(sante=[JAMAIS])
        self.demarrer(espace.adresse)
        self.bureau.attendre_texte(CONNEXION)
        self.assertEqual(len(espace.journal.attendre(1, "/health")), 1)
        self.fermer_et_mesurer()

    def test_pendant_la_verification_d_une_adresse_tapee(self):
        espace = self.espace(sante=[JAMAIS])
        self.demarrer()
        self.attendre_champ_pret()
        self.bureau.taper(espace.adresse)
        self.bureau.touche("Return")
        self.assertEqual(len(espace.journal.attendre(1, "/health")), 1)
        self.fermer_et_mesurer()


class SansAffichage(unittest.TestCase):
    def test_message_en_francais_et_fin_normale(self):
        with tempfile.TemporaryDirectory() as dossier:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env.update(APPDATA=dossier, HOME=dossier, XDG_RUNTIME_DIR=dossier)
            fini = subprocess.run([CLIENT], env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(fini.returncode, 0, fini.stderr)
            self.assertIn("Talvora ne peut pas ouvrir sa fenêtre", fini.stderr)
            self.assertNotIn("Sanitizer", fini.stderr)
            self.assertEqual(os.listdir(dossier), [])


if __name__ == "__main__":
    unittest.main()
