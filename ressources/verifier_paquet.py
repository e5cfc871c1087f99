#!/usr/bin/env python3
"""Builds the Debian package of a build folder with CPack and checks it: the
client, the desktop entry and the seven icons in place, the entry valid and in
French, and the runtime dependencies declared.

    verifier_paquet.py <build folder>
"""
import configparser
import pathlib
import subprocess
import sys
import tempfile

TAILLES = (16, 24, 32, 48, 64, 128, 256)
FICHIERS = ["usr/bin/talvora", "usr/share/applications/talvora.desktop"] + [
    f"usr/share/icons/hicolor/{t}x{t}/apps/talvora.png" for t in TAILLES]
# What the client links against, and the certificates its HTTPS checks need.
DEPENDANCES = ("libc6", "libstdc++6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4",
               "ca-certificates")
ENTREE = {
    "Type": "Application",
    "Name": "Talvora",
    "Exec": "talvora",
    "Icon": "talvora",
    "Categories": "Office;Network;",
}


def fautesEntree(entree):
    fautes = []
    validation = subprocess.run(["desktop-file-validate", str(entree)], capture_output=True,
                                text=True)
    if validation.returncode != 0:
        fautes.append(f"entrée de bureau invalide : {validation.stdout}")
    lecteur = configparser.ConfigParser(interpolation=None)
    lecteur.optionxform = str
    lecteur.read(entree, encoding="utf-8")
    champs = dict(lecteur["Desktop Entry"])
    for cle, valeur in ENTREE.items():
        if champs.get(cle) != valeur:
            fautes.append(f"entrée de bureau : {cle}={champs.get(cle)}, attendu {valeur}")
    if "entreprise" not in champs.get("Comment", ""):
        fautes.append(f"entrée de bureau : commentaire {champs.get('Comment')}")
    return fautes


def main():
    construction = pathlib.Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as dossier:
        dossier = pathlib.Path(dossier)
        subprocess.run(["cpack", "--config", str(construction / "CPackConfig.cmake"),
                        "-B", str(dossier)], check=True, capture_output=True)
        paquet = next(dossier.glob("talvora_*.deb"))
        contenu = subprocess.run(["dpkg-deb", "-c", str(paquet)], capture_output=True,
                                 text=True, check=True).stdout
        fautes = [f"absent du paquet : {f}" for f in FICHIERS if f" ./{f}" not in contenu]
        depend = subprocess.run(["dpkg-deb", "-f", str(paquet), "Depends"], capture_output=True,
                                text=True, check=True).stdout
        noms = {d.strip().split(" ")[0] for d in depend.split(",")}
        fautes += [f"dépendance non déclarée : {d} ({depend.strip()})"
                   for d in DEPENDANCES if d not in noms]
        subprocess.run(["dpkg-deb", "-x", str(paquet), str(dossier / "racine")], check=True)
        fautes += fautesEntree(dossier / "racine" / FICHIERS[1])
    for faute in fautes:
        print("faute :", faute)
    print(f"{paquet.name} refusé" if fautes else f"{paquet.name} conforme")
    return 1 if fautes else 0


if __name__ == "__main__":
    sys.exit(main())
