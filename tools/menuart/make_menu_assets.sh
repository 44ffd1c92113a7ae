#!/bin/bash
# Makes the menus' committed pictures and fonts with our tools, from a build folder:
#   bash tools/menuart/make_menu_assets.sh <build folder> <data/Menus folder>
# menuart draws the PNG pictures, tdxpack packs each as 32-bit ARGB with one level, fontbake bakes
# the two fonts from DejaVu Sans (fonts-dejavu-core). The menu asset test runs the same commands
# and compares the bytes with the committed files.
set -euo pipefail
build=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/Images" "$out/Fonts" "$out/personas"
"$build/tools/menuart/menuart" "$work"
for name in button button_lit plate plate_lit panel dim background logo cursor mask frame frame_shine sheet bar card_face title; do
  "$build/tools/tdxpack/tdxpack" "$work/$name.png" "$out/Images/$name.tdx" --format A8R8G8B8 --levels 1 > /dev/null
done
# The network portraits' mask ("personas\mask") and the default persona picture
# ("personas\persona001"), found under the textures where the menus' folder is mounted.
"$build/tools/tdxpack/tdxpack" "$work/persona_mask.png" "$out/personas/mask.tdx" --format A8R8G8B8 --levels 1 > /dev/null
"$build/tools/tdxpack/tdxpack" "$work/persona001.png" "$out/personas/persona001.tdx" --format A8R8G8B8 --levels 1 > /dev/null
ttf=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
# Printable ASCII and the punctuation our texts use beyond it: the en and em dashes (a card's type
# line), the curly quotes, the bullet (a missing glyph's fallback), the ellipsis and the multiplication
# sign (a display mode, "1280 × 720").
extra=D7,2013,2014,2018,2019,201C,201D,2022,2026
"$build/tools/fontbake/fontbake" "$ttf" "$out/Fonts/UI_Body_18.img" --size 18 --version 8 --also "$extra" --page 256x128 > /dev/null
"$build/tools/fontbake/fontbake" "$ttf" "$out/Fonts/UI_Title_32.img" --size 32 --version 8 --also "$extra" --page 512x256 > /dev/null
