"""A throw-away desktop for one test case: Xvfb, openbox, a D-Bus session with
the accessibility bus, fresh settings and profile folders, and the real client.

The test drives it as a user would (xdotool keys and clicks, wmctrl to close)
and reads what the window shows through the accessibility tree.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ICI = os.path.dirname(os.path.abspath(__file__))
TAILLE_ECRAN = "1920x1200x24"


class Expire(AssertionError):
    pass


def attendre(condition, delai=20.0, pas=0.05, quoi="la condition"):
    """Polls `condition` until it gives a true value, which is returned."""
    fin = time.monotonic() + delai
    while True:
        valeur = condition()
        if valeur:
            return valeur
        if time.monotonic() > fin:
            raise Expire("délai dépassé en attendant %s" % quoi)
        time.sleep(pas)


class Ecran:
    """What the window showed at one moment: its accessible nodes."""

    def __init__(self, noeuds):
        self.noeuds = noeuds

    def textes(self):
        return [t for role, nom, texte, etats, cadre in self.noeuds for t in (nom, texte) if t]

    def contient(self, mot):
        return any(mot in t for t in self.textes())

    def noeud(self, role, nom=None):
        for n in self.noeuds:
            if n[0] == role and (nom is None or n[1] == nom):
                return n
        return None

    def champ(self):
        """The text entry of the page: (its text, its states), or None."""
        n = self.noeud("entry")
        return (n[2], n[3]) if n else None


class Bureau:
    def __init__(self, client, artefacts, environnement=None):
        self.client = client
        self.artefacts = artefacts
        os.makedirs(artefacts, exist_ok=True)
        self._temp = tempfile.TemporaryDirectory(prefix="talvora-e2e-")
        self.racine = self._temp.name
        self._processus = []
        self._numero = 0
        self._lancements = 0
        self.proc = None
        self.fenetre = None
        self.env = self._environnement(environnement or {})
        self._demarrer_bus()
        self._demarrer_x()
        self._lecteur = None

    # ---- set-up -------------------------------------------------------------

    def dossier(self, nom):
        chemin = os.path.join(self.racine, nom)
        os.makedirs(chemin, mode=0o700, exist_ok=True)
        return chemin

    def _environnement(self, extra):
        env = {k: v for k, v in os.environ.items()
               if k in ("PATH", "LANG", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")}
        env.update({
            "HOME": self.dossier("maison"),
            "APPDATA": self.dossier("appdata"),
            "XDG_DATA_HOME": self.dossier("donnees"),
            "XDG_CACHE_HOME": self.dossier("cache"),
            "XDG_CONFIG_HOME": self.dossier("config"),
            "XDG_RUNTIME_DIR": self.dossier("execution"),
            "GDK_BACKEND": "x11",
            # No GL under Xvfb: let WebKit draw without it.
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        })
        env.update(extra)
        return env

    def _lancer(self, commande, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(commande, env=self.env, start_new_session=True, **options)
        self._processus.append(p)
        return p

    def _demarrer_bus(self):
        bus = self._lancer(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

    def _demarrer_x(self):
        lecture, ecriture = os.pipe()
        self._lancer(["Xvfb", "-displayfd", str(ecriture), "-screen", "0", TAILLE_ECRAN, "-nolisten", "tcp"],
                     pass_fds=(ecriture,))
        os.close(ecriture)
        with os.fdopen(lecture) as f:
            numero = f.readline().strip()
        if not numero:
            raise RuntimeError("Xvfb n'a pas démarré")
        self.env["DISPLAY"] = ":" + numero
        self._lancer(["openbox", "--sm-disable"])
        attendre(lambda: self.x(["wmctrl", "-m"], verifier=False).returncode == 0, 10, quoi="openbox")

    # ---- the client -----------------------------------------------------------

    def lancer_client(self, commande=None):
        if self.proc is not None:
            self.sortie.close()
        self._lancements += 1
        self.sortie = open(os.path.join(self.artefacts, "client-%d.log" % self._lancements), "w")
        self.proc = self._lancer(commande or [self.client], stdout=self.sortie, stderr=subprocess.STDOUT)
        self.fenetre = attendre(self._trouver_fenetre, 30, quoi="la fenêtre du client")
        return self.proc

    def _trouver_fenetre(self):
        sortie = self.x(["wmctrl", "-lp"], verifier=False).stdout
        for ligne in sortie.splitlines():
            champs = ligne.split(None, 4)
            if len(champs) >= 3 and champs[2] == str(self.proc.pid):
                return champs[0]
        return None

    def chemin_reglages(self):
        return os.path.join(self.env["APPDATA"], "Talvora", "config.json")

    def lire_reglages(self):
        """The settings file's content as text, or None when there is no file."""
        try:
            with open(self.chemin_reglages(), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def enregistrer_espace(self, adresse):
        """Saves `adresse` as a previous run of the client would have."""
        os.makedirs(os.path.dirname(self.chemin_reglages()), exist_ok=True)
        with open(self.chemin_reglages(), "w", encoding="utf-8") as f:
            f.write('{\n  "espace": %s\n}' % json.dumps(adresse))

    def journal_client(self):
        self.sortie.flush()
        with open(self.sortie.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    # ---- what the window shows ------------------------------------------------

    def ecran(self):
        if self._lecteur is None:
            self._lecteur = self._lancer([sys.executable, os.path.join(ICI, "lecteur_atspi.py")],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self._lecteur.stdin.write("%d\n" % self.proc.pid)
        self._lecteur.stdin.flush()
        return Ecran(json.loads(self._lecteur.stdout.readline()))

    def attendre_ecran(self, condition, delai=20.0, quoi="l'écran"):
        vus = []

        def essai():
            vus.append(self.ecran())
            return vus[-1] if condition(vus[-1]) else None
        try:
            return attendre(essai, delai, 0.1, quoi)
        except AssertionError as e:
            raise AssertionError("%s ; dernier écran : %s" % (e, vus[-1].textes() if vus else None)) from None

    def attendre_texte(self, mot, delai=20.0):
        return self.attendre_ecran(lambda e: e.contient(mot), delai, "le texte « %s »" % mot)

    def proprietes(self):
        """Title, client-area size and minimum size of the window, as X reports them."""
        info = self.x(["xwininfo", "-id", self.fenetre]).stdout
        largeur = int(re.search(r"Width: (\d+)", info).group(1))
        hauteur = int(re.search(r"Height: (\d+)", info).group(1))
        indications = self.x(["xprop", "-id", self.fenetre, "WM_NORMAL_HINTS"]).stdout
        minimum = re.search(r"minimum size: (\d+) by (\d+)", indications)
        titre = self.x(["xprop", "-id", self.fenetre, "-notype", "_NET_WM_NAME"]).stdout
        return {
            "titre": json.loads(titre.split("=", 1)[1].strip()),
            "taille": (largeur, hauteur),
            "minimum": (int(minimum.group(1)), int(minimum.group(2))) if minimum else None,
        }

    def capture(self, nom):
        self._numero += 1
        chemin = os.path.join(self.artefacts, "%02d-%s.png" % (self._numero, nom))
        self.x(["import", "-silent", "-window", "root", chemin], verifier=False)
        return chemin

    # ---- acting as the user ---------------------------------------------------

    def x(self, commande, verifier=True):
        return subprocess.run(commande, env=self.env, capture_output=True, text=True, check=verifier, timeout=30)

    def activer(self):
        self.x(["xdotool", "windowactivate", "--sync", self.fenetre], verifier=False)

    def taper(self, texte):
        self.activer()
        self.x(["xdotool", "type", "--delay", "40", texte])

    def touche(self, *touches):
        self.activer()
        self.x(["xdotool", "key", "--delay", "60"] + list(touches))

    def cliquer(self, noeud):
        x, y, l, h = noeud[4]
        self.x(["xdotool", "mousemove", "--sync", str(x + l // 2), str(y + h // 2), "click", "1"])

    def fermer_fenetre(self):
        self.x(["wmctrl", "-i", "-c", self.fenetre])

    # ---- the end ----------------------------------------------------------------

    def arreter(self):
        for p in reversed(self._processus):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            p.wait()
            for flux in (p.stdin, p.stdout):
                if flux:
                    flux.close()
        if self.proc is not None:
            self.sortie.close()
        shutil.rmtree(self.racine, ignore_errors=True)
        self._temp.cleanup()
