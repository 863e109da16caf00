#!/usr/bin/env python3
"""Builds the icon font TavroIconfont: the glyphs that glyphs.tsv names, at the code points it gives.

usage: make_font.py SOURCE_FONT GLYPH_TABLE OUTPUT_FONT
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "TavroIconfont"


def ligature_glyphs(font):
    """Map each ligature's text (an icon's name) to the glyph it forms."""
    letters = {}
    for code, glyph in font.getBestCmap().items():
        letters.setdefault(glyph, chr(code))
    found = {}
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            if lookup.LookupType == 7:
                table = table.ExtSubTable
            for first, ligatures in getattr(table, "ligatures", {}).items():
                for ligature in ligatures:
                    parts = [first] + ligature.Component
                    if all(part in letters for part in parts):
                        found["".join(letters[part] for part in parts)] = ligature.LigGlyph
    return found


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.split("#", 1)[0].strip()
            if line:
                code, name = line.split("\t")[:2]
                rows.append((int(code, 16), name.strip()))
    return rows


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, table, output = sys.argv[1:]
    font = TTFont(source)
    glyphs = ligature_glyphs(font)
    mapping = {}
    for code, name in read_table(table):
        if name not in glyphs:
            sys.exit(f"make_font.py: {source} has no glyph named {name}")
        mapping[code] = glyphs[name]

    for cmap in font["cmap"].tables:
        if cmap.isUnicode():
            cmap.cmap = dict(mapping)
    options = subset.Options()
    options.layout_features = []
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=mapping.keys())
    subsetter.subset(font)
    if "GSUB" in font:
        del font["GSUB"]

    for record in font["name"].names:
        if record.nameID in (1, 4, 6, 16):
            record.string = FAMILY
    font.save(output)


main()
