#!/usr/bin/python3
"""Make the two application fonts from free fonts that Debian ships.

The window asks for the families "Gauge Mono Regular" (the figures) and
"Helvetica" (everything else). We take DejaVu Sans Mono (clear, fixed-width
digits) and Liberation Sans (Helvetica-metric) and give them those family
names. The outputs are committed, so building Netvane needs no Python.

Needs: python3-fonttools fonts-dejavu-core fonts-liberation2
Usage: scripts/make-fonts.py [OUTPUT_DIR]   (default: resources/fonts)
"""
import os
import sys

from fontTools.ttLib import TTFont

SOURCES = [
    ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "gauge-mono-regular.ttf",
     "Gauge Mono Regular", "GaugeMono-Regular"),
    ("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "Helvetica.ttf",
     "Helvetica", "NetvaneSans-Regular"),
]


def rename(src, dst, family, postscript):
    font = TTFont(src)
    name = font["name"]
    # Drop typographic names and localised records so every platform sees
    # exactly one family name.
    name.names = [n for n in name.names if n.nameID not in (16, 17, 21, 22)]
    for record in list(name.names):
        if record.nameID in (1, 4):
            name.setName(family, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 2:
            name.setName("Regular", 2, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 3:
            name.setName(postscript + ";netvane", 3, record.platformID, record.platEncID,
                         record.langID)
        elif record.nameID == 6:
            name.setName(postscript, 6, record.platformID, record.platEncID, record.langID)
    font.save(dst)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "fonts")
    os.makedirs(out, exist_ok=True)
    for src, dst, family, postscript in SOURCES:
        rename(src, os.path.join(out, dst), family, postscript)
        print("wrote", os.path.join(out, dst), "family", repr(family))


if __name__ == "__main__":
    main()
