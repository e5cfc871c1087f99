#!/usr/bin/env python3
"""Reads a Windows executable back and checks what Windows shows of it: the
graphical subsystem from version 6.1, only system DLLs imported, the icon
group, the version resource and the absence of a manifest. With a folder of icon images, also that the
executable carries exactly those (talvora-<size>.png, the Linux icons).
Prints each fault; exits 1 if there is one.

    verifier_exe.py Talvora.exe [icon folder]
"""
import io
import pathlib
import struct
import sys

import pefile
from PIL import Image

TAILLES = (16, 24, 32, 48, 64, 128, 256)
CHAINES = {
    "CompanyName": "Talvora",
    "FileDescription": "Talvora \u2014 la mémoire de votre entreprise",
    "FileVersion": "1.0.0",
    "InternalName": "Talvora",
    "OriginalFilename": "Talvora.exe",
    "ProductName": "Talvora",
    "ProductVersion": "1.0.0",
}
# Every Windows has these; the compiler's own runtime is linked in statically.
DLL_SYSTEME = {"kernel32.dll", "user32.dll", "shell32.dll", "msvcrt.dll"}
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
PNG = b"\x89PNG\r\n\x1a\n"


def entrees(pe, type_):
    """{id: bytes} of the resources of one type, first language of each."""
    resultat = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return resultat
    for genre in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if genre.id != type_:
            continue
        for nom in genre.directory.entries:
            donnee = nom.directory.entries[0].data.struct
            resultat[nom.id] = pe.get_data(donnee.OffsetToData, donnee.Size)
    return resultat


def fautesSysteme(pe):
    entete = pe.OPTIONAL_HEADER
    vu = (entete.Subsystem, entete.MajorSubsystemVersion, entete.MinorSubsystemVersion,
          entete.MajorOperatingSystemVersion, entete.MinorOperatingSystemVersion)
    attendu = (pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"], 6, 1, 6, 1)
    if vu != attendu:
        return [f"sous-système, sa version, version du système : {vu}, attendu {attendu}"]
    return []


def fautesImports(pe):
    dll = {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    return [f"DLL importées hors du système : {sorted(dll - DLL_SYSTEME)}"] if dll - DLL_SYSTEME else []


def fautesImage(taille, donnees):
    if not donnees.startswith(PNG):
        return [f"image {taille} : pas au format PNG"]
    image = Image.open(io.BytesIO(donnees))
    fautes = []
    if image.size != (taille, taille) or image.mode != "RGBA":
        fautes.append(f"image {taille} : {image.size} {image.mode}, attendu RGBA carré")
    elif image.getextrema()[3] != (255, 255):
        fautes.append(f"image {taille} : des pixels ne sont pas opaques")
    return fautes


def fautesIcone(pe, dossierIcones):
    groupes = entrees(pe, RT_GROUP_ICON)
    if list(groupes) != [1]:
        return [f"groupes d'icônes {list(groupes)}, attendu le seul groupe 1"]
    images = entrees(pe, RT_ICON)
    reserve, genre, nombre = struct.unpack_from("<HHH", groupes[1])
    if (reserve, genre, nombre) != (0, 1, len(TAILLES)):
        return [f"en-tête du groupe 1 : {(reserve, genre, nombre)}"]
    fautes = []
    for rang, taille in enumerate(TAILLES):
        l, h, couleurs, _, plans, bits, octets, ident = struct.unpack_from(
            "<BBBBHHIH", groupes[1], 6 + 14 * rang)
        note = taille % 256
        if (l, h, couleurs, plans, bits) != (note, note, 0, 1, 32):
            fautes.append(f"entrée {rang} : {(l, h, couleurs, plans, bits)}, attendu "
                          f"{(note, note, 0, 1, 32)}")
        elif ident not in images or len(images[ident]) != octets:
            fautes.append(f"entrée {rang} : image {ident} absente ou de taille fausse")
        else:
            fautes += fautesImage(taille, images[ident])
            if dossierIcones and (dossierIcones / f"talvora-{taille}.png").read_bytes() != images[ident]:
                fautes.append(f"image {taille} : autre que talvora-{taille}.png")
    return fautes


def fautesVersion(pe):
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return ["pas de ressource de version"]
    fixe = pe.VS_FIXEDFILEINFO[0]
    vu = (fixe.FileVersionMS, fixe.FileVersionLS, fixe.ProductVersionMS, fixe.ProductVersionLS,
          fixe.FileFlags, fixe.FileOS, fixe.FileType, fixe.FileSubtype)
    attendu = (0x10000, 0, 0x10000, 0, 0, 0x4, 0x1, 0)
    fautes = [] if vu == attendu else [f"version fixe {vu}, attendu {attendu}"]
    tables, traductions = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables += info.StringTable
        elif info.Key == b"VarFileInfo":
            traductions += [v for var in info.Var for v in var.entry.items()]
    langues = [table.LangID for table in tables]
    if langues != [b"040C04B0"]:
        fautes.append(f"tables de textes {langues}, attendu 040C04B0 seule")
    else:
        textes = {c.decode(): v.decode() for c, v in tables[0].entries.items()}
        if textes != CHAINES:
            fautes.append(f"textes {textes}, attendu {CHAINES}")
    if traductions != [(b"Translation", "0x040c 0x04b0")]:
        fautes.append(f"traduction {traductions}, attendu français / 1200")
    return fautes


def main():
    pe = pefile.PE(sys.argv[1])
    dossierIcones = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    fautes = (fautesSysteme(pe) + fautesImports(pe) + fautesIcone(pe, dossierIcones)
              + fautesVersion(pe))
    if entrees(pe, RT_MANIFEST):
        fautes.append("un manifeste est présent")
    for faute in fautes:
        print("faute :", faute)
    print("ressources refusées" if fautes else "ressources conformes")
    return 1 if fautes else 0


if __name__ == "__main__":
    sys.exit(main())
