#!/usr/bin/env python3
"""Start-up benchmark of the client, against a bare WebKitGTK window.

    demarrage.py --client talvora --nue fenetre_nue --image premiere_image --document document_ecran

Every run has its own Xvfb desktop and fresh profile folders. Measured, as
medians over the runs:
- start to first screen painted: the client with a saved space whose health
  check does not answer (so it stays on its connection screen), and the bare
  window given the same connection-screen document;
- peak memory (VmHWM) of the program's own process, and of its WebKit helper
  processes (web and network) added up, read 2 s after the first paint;
- start to space shown: the client with a saved local space that answers,
  until the space's server receives the page request.
Prints figures; checks nothing.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "client"))

from bureau import Bureau  # noqa: E402
from espace_fixture import JAMAIS, EspaceFixture  # noqa: E402

FOND_DES_ECRANS = "081119"  # page background of the local screens
APRES_IMAGE = 2.0


def memoire_ko(pid, champ="VmHWM"):
    try:
        with open("/proc/%d/status" % pid) as f:
            for ligne in f:
                if ligne.startswith(champ + ":"):
                    return int(ligne.split()[1])
    except FileNotFoundError:
        pass
    return 0


def descendants(pid):
    enfants = []
    for tache in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, tache)) as f:
                enfants += [int(p) for p in f.read().split()]
        except FileNotFoundError:
            pass
    return [e for p in enfants for e in [p] + descendants(p)]


def memoire_webkit_ko(pid):
    total = 0
    for p in descendants(pid):
        try:
            with open("/proc/%d/comm" % p) as f:
                if f.read().startswith("WebKit"):
                    total += memoire_ko(p)
        except FileNotFoundError:
            pass
    return total


def premiere_image(bureau, commande, image):
    """Starts `commande` in `bureau`; (seconds to first paint, own KiB, WebKit KiB)."""
    debut = time.monotonic()
    proc = bureau.lancer_client(commande)
    vu = subprocess.run([image, str(proc.pid), FOND_DES_ECRANS], env=bureau.env, capture_output=True,
                        text=True, check=True).stdout
    duree = float(vu) - debut
    time.sleep(APRES_IMAGE)
    mesure = (duree, memoire_ko(proc.pid), memoire_webkit_ko(proc.pid))
    bureau.fermer_fenetre()
    proc.wait(20)
    return mesure


def bureau_neuf(options, dossier):
    return Bureau(options.client, dossier, {"NO_AT_BRIDGE": "1"})


def tour(options, dossier, fichier_html):
    mesures = {}
    with EspaceFixture(sante=[JAMAIS]) as muet:
        b = bureau_neuf(options, dossier)
        try:
            b.enregistrer_espace(muet.adresse)
            mesures["client"] = premiere_image(b, [options.client], options.image)
        finally:
            b.arreter()
    b = bureau_neuf(options, dossier)
    try:
        mesures["nue"] = premiere_image(b, [options.nue, fichier_html], options.image)
    finally:
        b.arreter()
    with EspaceFixture() as espace:
        b = bureau_neuf(options, dossier)
        try:
            b.enregistrer_espace(espace.adresse)
            debut = time.monotonic()
            b.lancer_client()
            pages = espace.journal.attendre(1, "/", 60)
            mesures["espace"] = pages[0].instant - debut
            b.fermer_fenetre()
            b.proc.wait(20)
        finally:
            b.arreter()
    return mesures


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for nom in ("client", "nue", "image", "document"):
        options.add_argument("--" + nom, required=True)
    options.add_argument("--tours", type=int, default=5)
    options = options.parse_args()

    dossier = tempfile.mkdtemp(prefix="talvora-bench-")
    fichier_html = os.path.join(dossier, "connexion.html")
    with open(fichier_html, "w") as f:
        f.write(subprocess.run([options.document, "http://127.0.0.1:9"], capture_output=True, text=True,
                               check=True).stdout)
    tours = []
    for i in range(options.tours):
        tours.append(tour(options, dossier, fichier_html))
        print("tour %d : %s" % (i + 1, {k: (round(v, 3) if isinstance(v, float) else v) for k, v in
                                          tours[-1].items()}), flush=True)

    def mediane(cle, rang):
        return statistics.median(t[cle][rang] for t in tours)

    print("\nMédianes sur %d tours (mémoire : pic VmHWM, 2 s après la première image)" % options.tours)
    print("%-40s %12s %14s %8s" % ("", "client", "fenêtre nue", "rapport"))
    lignes = [("démarrage → première image (ms)", 0, 1000), ("mémoire, processus du programme (Mo)", 1, 1 / 1024),
              ("mémoire, processus WebKit cumulés (Mo)", 2, 1 / 1024)]
    for titre, rang, echelle in lignes:
        c, n = mediane("client", rang) * echelle, mediane("nue", rang) * echelle
        print("%-40s %12.1f %14.1f %8.2f" % (titre, c, n, c / n if n else float("nan")))
    c, n = (statistics.median((t[cle][1] + t[cle][2]) / 1024 for t in tours) for cle in ("client", "nue"))
    print("%-40s %12.1f %14.1f %8.2f" % ("mémoire, les deux ensemble (Mo)", c, n, c / n))
    print("%-40s %12.1f" % ("démarrage → espace affiché (ms)",
                            statistics.median(t["espace"] for t in tours) * 1000))


if __name__ == "__main__":
    main()
