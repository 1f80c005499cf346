#!/usr/bin/env bash
# Draws docs/picture-dots.png for the README: the grey sample photo fitted to 58 mm paper and made
# into dots by four methods, side by side, each as the command-line tool writes it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$PWD/$build/bin/quellomandrite-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fonts=/usr/share/fonts/truetype/liberation
sample="$PWD/samples/grey-photo.png"

tiles=()
for method in rule floyd-steinberg atkinson ordered; do
    name=$(echo "$method" | tr -d '-' | tr '[:lower:]' '[:upper:]')
    (cd "$work" && "$tool" convert "$sample" -o "$name" --fit paper58 --dots "$method" >/dev/null)
    (cd "$work" && "$tool" export-bmp "$name.DAT" -o "$name.bmp" >/dev/null)
    convert "$work/$name.bmp" -background white -fill black -font "$fonts/LiberationSans-Regular.ttf" \
        -pointsize 18 label:"--dots $method" -gravity center -append "$work/$name.png"
    tiles+=("$work/$name.png")
done
convert "${tiles[@]}" -bordercolor white -border 8 +append docs/picture-dots.png
echo "docs/picture-dots.png drawn"
