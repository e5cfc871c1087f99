"""Reads what a program's window shows, through the accessibility tree (AT-SPI).

Runs as a helper inside the test's own D-Bus session: for each process id read
on standard input, prints one JSON line, the list of that program's accessible
nodes in tree order: [role, name, text, states, [x, y, width, height]].
"""

import json
import sys

import gi
from gi.repository import GLib

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ETATS = {Atspi.StateType.ENABLED: "actif", Atspi.StateType.FOCUSED: "focus",
         Atspi.StateType.SHOWING: "visible"}
PROFONDEUR_MAX = 40


def texte(noeud):
    interface = noeud.get_text_iface()
    if interface is None:
        return ""
    return Atspi.Text.get_text(interface, 0, -1) or ""


def etats(noeud):
    ensemble = noeud.get_state_set()
    return [nom for etat, nom in ETATS.items() if ensemble.contains(etat)]


def cadre(noeud):
    composant = noeud.get_component_iface()
    if composant is None:
        return [0, 0, 0, 0]
    r = Atspi.Component.get_extents(composant, Atspi.CoordType.SCREEN)
    return [r.x, r.y, r.width, r.height]


def parcourir(noeud, sortie, profondeur=0):
    if noeud is None or profondeur > PROFONDEUR_MAX:
        return
    try:
        sortie.append([noeud.get_role_name(), noeud.get_name() or "", texte(noeud), etats(noeud), cadre(noeud)])
        enfants = [noeud.get_child_at_index(i) for i in range(noeud.get_child_count())]
    except GLib.Error:
        return  # the node went away while we read it: the document is being replaced
    for enfant in enfants:
        parcourir(enfant, sortie, profondeur + 1)


def lire(pid):
    bureau = Atspi.get_desktop(0)
    sortie = []
    for i in range(bureau.get_child_count()):
        application = bureau.get_child_at_index(i)
        try:
            if application is None or application.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        parcourir(application, sortie)
    return sortie


def main():
    for ligne in sys.stdin:
        print(json.dumps(lire(int(ligne))), flush=True)


if __name__ == "__main__":
    main()
