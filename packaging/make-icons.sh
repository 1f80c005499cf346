#!/usr/bin/env bash
# Draws the icon's PNG sizes from its SVG (rsvg-convert, Debian package librsvg2-bin). The PNGs are
# kept in the repository, so a build needs no SVG renderer; run this again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 48 128 256; do
    rsvg-convert --width "$size" --height "$size" --output "$size.png" org.quellomandrite.Quellomandrite.svg
done
echo "icons drawn"
