#!/usr/bin/env bash
# Draws the sample pictures in samples/ that are not drawn by hand. Our own drawings, made with
# ImageMagick and the Liberation fonts; run again only to change them.
set -euo pipefail
cd "$(dirname "$0")/.."
fonts=/usr/share/fonts/truetype/liberation

# A fish over a line of waves and the shop's name: a 24-bit BMP, as many shops keep their logo.
convert -size 320x128 xc:white \
    -fill black -stroke black -strokewidth 1 \
    -draw "ellipse 70,46 52,26 0,360" \
    -draw "polygon 118,46 150,20 150,72" \
    -fill white -draw "circle 40,40 45,40" \
    -fill none -stroke white -strokewidth 3 -draw "bezier 96,28 84,46 84,46 96,64" \
    -stroke black -strokewidth 3 \
    -draw "bezier 10,96 30,84 50,108 70,96" -draw "bezier 70,96 90,84 110,108 130,96" \
    -draw "bezier 130,96 150,84 170,108 190,96" \
    -stroke none -fill black -font "$fonts/LiberationSans-Bold.ttf" -pointsize 28 \
    -annotate +164+50 "HARBOUR" -font "$fonts/LiberationSerif-Italic.ttf" -pointsize 30 -annotate +204+88 "Fish" \
    -type TrueColor BMP3:samples/harbour-fish.bmp

# A colour drawing: saving judges every dot, so light colours drop out and dark ones print.
convert -size 176x152 xc:'#fff8e0' \
    -fill '#c01818' -stroke '#600000' -strokewidth 3 -draw "circle 88,70 88,22" \
    -fill '#30a030' -stroke '#104010' -draw "ellipse 110,22 22,10 0,360" \
    -stroke '#402000' -strokewidth 5 -draw "line 88,24 84,8" \
    -stroke none -fill '#ffd0d0' -draw "ellipse 70,52 10,16 0,360" \
    -fill '#203080' -font "$fonts/LiberationSans-Bold.ttf" -pointsize 18 -annotate +16+144 "GREEN GROCER" \
    samples/green-grocer.gif
echo "samples drawn"
