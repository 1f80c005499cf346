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
# A grey-scale "photograph": a loaf on a board under a soft light, all smooth shading, for the ways
# of making dots (Set > Picture Dots) to show what they do with greys.
convert -size 640x480 gradient:'#e8e8e8-#7a7a7a' \
    \( -size 640x480 radial-gradient:'#ffffff-#00000000' -evaluate multiply 0.6 \) -geometry -140-160 -compose screen -composite \
    -compose over -fill '#5a5a5a' -draw "polygon 0,400 640,360 640,480 0,480" \
    -fill '#3c3c3c' -draw "polygon 0,470 640,430 640,480 0,480" \
    \( -size 360x220 radial-gradient:'#d8d8d8-#303030' -distort SRT "0,0 1.0,0.75 0" \
       \( -size 360x220 xc:black -fill white -draw "ellipse 180,110 176,100 0,360" -blur 0x3 \) \
       -alpha off -compose copy-opacity -composite \) -geometry +150+200 -compose over -composite \
    -stroke '#4a4a4a' -strokewidth 6 -fill none \
    -draw "bezier 230,250 250,215 270,215 290,250" -draw "bezier 300,240 320,205 340,205 360,240" \
    -draw "bezier 370,250 390,215 410,215 430,250" \
    -stroke none -fill '#202020' -font "$fonts/LiberationSerif-Italic.ttf" -pointsize 44 -annotate +40+70 "Corner Bakery" \
    -colorspace Gray -depth 8 samples/grey-photo.png
echo "samples drawn"
