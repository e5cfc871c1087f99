#!/usr/bin/env python3
"""Runs the cross-built Windows programs under Wine, on an Xvfb display, with a
fresh Wine prefix whose default browser is a recorder (navigateur_factice.exe
writing each address it is given to a journal).

- Talvora.exe: exactly one message box, with the caption, the three
  paragraphs and the (red) error icon; no hand-off while it is up; after Return, the program ends and
  the browser receives the download page's address, once.
- textes_nul.exe: texts holding a NUL show no box and hand nothing on; the
  program goes on to its last, valid hand-off and ends.

    essai_wine.py <folder of the cross-built programs>
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

from PIL import Image

TITRE = "Talvora ne peut pas démarrer"
MESSAGE = (
    "Talvora a besoin du composant « WebView2 » de Microsoft, qui n'est pas installé sur cet "
    "ordinateur.\n\n"
    "Nous ouvrons la page de téléchargement de Microsoft : installez « WebView2 Runtime » "
    "(Evergreen Standalone Installer), puis relancez Talvora.\n\n"
    "Ce composant est fourni d'origine avec Windows 11.")
ADRESSE = "https://developer.microsoft.com/microsoft-edge/webview2/"

# Wine starts slowly, above all the first time in a new prefix.
DELAI_DEMARRAGE = 120
# Time left to a faulty program to show a second box or hand on too early.
DELAI_FAUTE = 3
# Of the four icons a message box can carry, only the error icon is red; it
# covers several hundred pixels, nothing else in the box is red.
PIXELS_ROUGES_MIN = 100


def attendre(condition, delai):
    """The first true value of condition() within delai seconds, else None."""
    fin = time.monotonic() + delai
    while time.monotonic() < fin:
        valeur = condition()
        if valeur:
            return valeur
        time.sleep(0.3)
    return None


def windows(chemin):
    """The path as Wine's Z: drive, which maps the whole Unix tree, shows it."""
    return "Z:" + str(chemin).replace("/", "\\")


class Wine:
    """A fresh prefix on its own display. Wine's processes get no pipe of ours:
    the server and services they start would hold it open long after them."""

    def __init__(self, dossier, croise):
        self.croise = croise
        self.journal = dossier / "journal.txt"
        self.releve = dossier / "boites.json"
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        affichage = self.xvfb.stdout.readline().strip()
        self.env = dict(os.environ, DISPLAY=f":{affichage}", WINEPREFIX=str(dossier / "prefixe"),
                        WINEARCH="win64", WINEDEBUG="-all", LC_ALL="C.UTF-8",
                        # no offer to install Mono or Gecko in the new prefix
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def lancer(self, *commande, delai=DELAI_DEMARRAGE):
        return subprocess.run(list(commande), env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=delai).returncode

    def preparer(self):
        self.lancer("wineboot", "-i", delai=600)
        # wineboot leaves work running in the background; let it finish, then
        # keep one server for the whole test.
        self.lancer("wineserver", "-w", delai=600)
        self.lancer("wineserver", "-p")
        commande = (f'"{windows(self.croise / "navigateur_factice.exe")}" '
                    f'"{windows(self.journal)}" "%1"')
        if self.lancer("wine", "reg", "add", r"HKLM\Software\Classes\https\shell\open\command",
                       "/ve", "/d", commande, "/f") != 0:
            raise RuntimeError("le navigateur factice ne s'enregistre pas")

    def demarrer(self, programme):
        return subprocess.Popen(["wine", str(self.croise / programme)], env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def boites(self):
        self.releve.unlink(missing_ok=True)
        self.lancer("wine", str(self.croise / "lire_boites.exe"), windows(self.releve))
        return json.loads(self.releve.read_text(encoding="utf-8"))

    def fenetresX(self, nom):
        return subprocess.run(["xdotool", "search", "--name", f"^{nom}$"], env=self.env,
                              capture_output=True, text=True).stdout.split()

    def touche(self, fenetre, touche):
        subprocess.run(["xdotool", "windowfocus", "--sync", fenetre], env=self.env)
        subprocess.run(["xdotool", "key", touche], env=self.env)

    def pixelsRouges(self, fenetre):
        capture = self.journal.with_name("boite.png")
        subprocess.run(["import", "-window", fenetre, str(capture)], env=self.env,
                       capture_output=True)
        if not capture.exists():
            return 0
        pixels = Image.open(capture).convert("RGB").getdata()
        return sum(1 for r, v, b in pixels if r > 170 and v < 90 and b < 90)

    def adresses(self):
        return self.journal.read_text(encoding="utf-8").splitlines() if self.journal.exists() else []

    def arreter(self):
        self.lancer("wineserver", "-k")
        self.xvfb.terminate()
        self.xvfb.wait()


def essaiSansFenetre(wine):
    fautes = []
    programme = wine.demarrer("Talvora.exe")
    if not attendre(wine.boites, DELAI_DEMARRAGE):
        programme.kill()
        return ["Talvora.exe : aucune boîte de message"]
    time.sleep(DELAI_FAUTE)
    boites = wine.boites()
    if boites != [{"titre": TITRE, "texte": MESSAGE}]:
        fautes.append(f"Talvora.exe : boîtes {boites}, attendu la seule boîte de l'alerte")
    if wine.adresses():
        fautes.append("Talvora.exe : le navigateur est lancé avant que la boîte soit fermée")
    fenetres = wine.fenetresX(TITRE)
    if len(fenetres) != 1:
        fautes.append(f"Talvora.exe : {len(fenetres)} fenêtres X nommées « {TITRE} »")
    if fenetres:
        rouges = wine.pixelsRouges(fenetres[0])
        if rouges < PIXELS_ROUGES_MIN:
            fautes.append(f"Talvora.exe : pas d'icône d'erreur dans la boîte ({rouges} pixels rouges)")
        wine.touche(fenetres[0], "Return")
    try:
        if programme.wait(DELAI_DEMARRAGE) != 0:
            fautes.append(f"Talvora.exe : statut de fin {programme.returncode}")
    except subprocess.TimeoutExpired:
        programme.kill()
        return fautes + ["Talvora.exe : ne se termine pas après la fermeture de la boîte"]
    attendre(wine.adresses, DELAI_DEMARRAGE)
    time.sleep(DELAI_FAUTE)
    if wine.adresses() != [ADRESSE]:
        fautes.append(f"Talvora.exe : le navigateur a reçu {wine.adresses()}, attendu [{ADRESSE}]")
    if wine.boites():
        fautes.append("Talvora.exe : une boîte reste affichée")
    return fautes


def essaiTextesNul(wine):
    wine.journal.unlink(missing_ok=True)
    programme = wine.demarrer("textes_nul.exe")
    fin = time.monotonic() + DELAI_DEMARRAGE
    while programme.poll() is None:
        boites = wine.boites()
        if boites or time.monotonic() > fin:
            programme.kill()
            return [f"textes_nul.exe : bloqué, boîtes affichées {boites}"]
    fautes = [] if programme.returncode == 0 else [f"textes_nul.exe : statut {programme.returncode}"]
    attendre(wine.adresses, DELAI_DEMARRAGE)
    time.sleep(DELAI_FAUTE)
    if wine.adresses() != [ADRESSE]:
        fautes.append(f"textes_nul.exe : le navigateur a reçu {wine.adresses()}, attendu [{ADRESSE}]")
    return fautes


def main():
    croise = pathlib.Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as dossier:
        wine = Wine(pathlib.Path(dossier), croise)
        try:
            wine.preparer()
            fautes = essaiSansFenetre(wine) + essaiTextesNul(wine)
        finally:
            wine.arreter()
    for faute in fautes:
        print("faute :", faute)
    print("échec" if fautes else "conforme")
    return 1 if fautes else 0


if __name__ == "__main__":
    sys.exit(main())
