#!/usr/bin/env bash
# Makes the editor's two embedded typefaces in resources/ from the OFL-licensed web fonts on npm.
# Run once by hand when the fonts change; the build uses the committed .ttf files and needs no
# network. Needs npm, woff2 (woff2_decompress) and python3-fonttools.
#
# The Open Font License lets a modified font ship only under a new family name, so both are
# renamed; the latin subset covers every character the editor draws ("÷" included).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/resources"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sans_pkg="@fontsource/inter@5.3.1"
serif_pkg="@fontsource/instrument-serif@5.3.1"

cd "$work"
for pkg in "$sans_pkg" "$serif_pkg"; do
  tgz="$(npm pack --silent "$pkg")"
  mkdir -p "${tgz%.tgz}"
  tar xzf "$tgz" -C "${tgz%.tgz}"
done
sans_dir="$(ls -d fontsource-inter-*/package)"
serif_dir="$(ls -d fontsource-instrument-serif-*/package)"

cp "$sans_dir/files/inter-latin-400-normal.woff2" sans.woff2
cp "$serif_dir/files/instrument-serif-latin-400-italic.woff2" serif.woff2
woff2_decompress sans.woff2 >/dev/null
woff2_decompress serif.woff2 >/dev/null

python3="python3"
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import fontTools" 2>/dev/null; then python3="$candidate"; break; fi
done
"$python3" - sans.ttf "$out/TesselSans.ttf" "Tessel Sans" "Regular" \
           serif.ttf "$out/TesselSerifItalic.ttf" "Tessel Serif" "Italic" <<'PY'
import sys
from fontTools.ttLib import TTFont

def rename(src, dst, family, style):
    # Keep the source timestamp so that reruns give byte-identical files.
    font = TTFont(src, recalcTimestamp=False)
    name = font["name"]
    ps = family.replace(" ", "") + "-" + style
    version = name.getDebugName(5) or "Version 1.000"
    # Typographic and WWS family entries would otherwise keep the old family visible.
    for nid in (16, 17, 21, 22):
        name.removeNames(nameID=nid)
    for nid, text in ((1, family), (2, style), (3, version.split(";")[0] + ";" + ps),
                      (4, family + " " + style), (6, ps)):
        name.setName(text, nid, 3, 1, 0x409)
        if name.getName(nid, 1, 0, 0) is not None:
            name.setName(text, nid, 1, 0, 0)
    if "CFF " in font:
        font["CFF "].cff.fontNames = [ps]
    font.save(dst)

args = sys.argv[1:]
for i in range(0, len(args), 4):
    rename(*args[i:i + 4])
PY

{
  head -n 1 "$sans_dir/LICENSE" | sed 's/ Inter-Italic.*//'
  head -n 1 "$serif_dir/LICENSE" | sed 's/ InstrumentSerif-Italic.*//'
  echo
  echo "TesselSans.ttf is a renamed copy of Inter (latin subset, regular)."
  echo "TesselSerifItalic.ttf is a renamed copy of Instrument Serif (latin subset, italic)."
  echo
  tail -n +3 "$sans_dir/LICENSE"
} >"$out/OFL.txt"

ls -l "$out"/*.ttf
