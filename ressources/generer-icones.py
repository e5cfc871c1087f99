#!/usr/bin/env python3
"""Draws the application icon from the screens' logo and renders its files.

The icon is the logo's drawing with a soft bluish glow at a third of the
height, on a white canvas so that no pixel is transparent. Writes icone.svg,
icones/talvora-<size>.png and talvora.ico next to this script.
Needs rsvg-convert (librsvg2-bin), icotool (icoutils) and Pillow (python3-pil).

    ressources/generer-icones.py
"""
import pathlib
import subprocess
import xml.etree.ElementTree as ET

from PIL import Image

ICI = pathlib.Path(__file__).resolve().parent
LOGO = ICI.parent / "interne" / "ecrans" / "logo.svg"
TAILLES = (16, 24, 32, 48, 64, 128, 256)
SVG = "http://www.w3.org/2000/svg"

# The letter's placement in the logo (scale 11.4, strokes 3 units thick) and,
# in its own coordinates, the centres of the T's stem (x) and bar (y).
ECHELLE_LETTRE, TRAIT, CENTRE_FUT, CENTRE_BARRE = 11.4, 3.0, 21.51, 1.8
ORIGINE_LETTRE = (266.9, 274.8)

LUEUR = f"""<radialGradient xmlns="{SVG}" id="lueur" gradientUnits="userSpaceOnUse"
  cx="512" cy="341" r="600">
  <stop offset="0" stop-color="#112E45"/>
  <stop offset="1" stop-color="#112E45" stop-opacity="0"/>
</radialGradient>"""


def dessinIcone():
    """The logo, with a white canvas behind it and the glow over its square."""
    ET.register_namespace("", SVG)
    svg = ET.parse(LOGO).getroot()
    for attribut in ("aria-hidden", "focusable"):
        svg.attrib.pop(attribut, None)
    svg.find(f"{{{SVG}}}defs").append(ET.fromstring(LUEUR))
    carre = svg.find(f"{{{SVG}}}rect")
    position = list(svg).index(carre)
    lueur = ET.Element(f"{{{SVG}}}rect", dict(carre.attrib, fill="url(#lueur)"))
    svg.insert(position + 1, lueur)
    svg.insert(position, ET.Element(f"{{{SVG}}}rect", width="1024", height="1024", fill="#FFFFFF"))
    return ET.tostring(svg, encoding="unicode") + "\n"


def retouche(dessin, taille):
    """Below 1.5 pixels the letter's strokes would smear over two pixel rows;
    there they are thickened to whole pixels and moved onto the pixel grid."""
    pixelsParUnite = ECHELLE_LETTRE * taille / 1024
    trait = TRAIT * pixelsParUnite
    if trait >= 1.5:
        return dessin
    voulu = max(1, round(trait))
    decalage = []
    for origine, centre in zip(ORIGINE_LETTRE, (CENTRE_FUT, CENTRE_BARRE)):
        position = (origine + ECHELLE_LETTRE * centre) * taille / 1024
        cible = round(position - voulu / 2) + voulu / 2
        decalage.append((cible - position) * 1024 / taille)
    epaisseur = max(0.0, voulu / pixelsParUnite - TRAIT)
    ET.register_namespace("", SVG)
    svg = ET.fromstring(dessin)
    groupe = svg.find(f"{{{SVG}}}g")
    groupe.set("transform", f"translate({decalage[0]:.3f} {decalage[1]:.3f}) " + groupe.get("transform"))
    if epaisseur > 0:
        chemin = groupe.find(f"{{{SVG}}}path")
        chemin.set("stroke", "url(#lettre)")
        chemin.set("stroke-width", f"{epaisseur:.3f}")
    return ET.tostring(svg, encoding="unicode")


def main():
    dessin = dessinIcone()
    (ICI / "icone.svg").write_text(dessin, encoding="utf-8")
    (ICI / "icones").mkdir(exist_ok=True)
    images = []
    for taille in TAILLES:
        image = ICI / "icones" / f"talvora-{taille}.png"
        subprocess.run(["rsvg-convert", "-w", str(taille), "-h", str(taille), "-o", str(image)],
                       input=retouche(dessin, taille).encode(), check=True)
        # rsvg-convert drops the alpha channel of an opaque picture; the icon
        # format wants 32-bit RGBA images all the same.
        Image.open(image).convert("RGBA").save(image, optimize=True)
        images.append(image)
    # --raw keeps each image as PNG inside the .ico; the 256 entry is then
    # recorded as 0 by 0, as the format wants.
    subprocess.run(["icotool", "-c", "-o", str(ICI / "talvora.ico")]
                   + [f"--raw={image}" for image in images], check=True)


if __name__ == "__main__":
    main()
