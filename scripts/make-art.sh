#!/usr/bin/env bash
# Draws the interface pictures assets/images/logo.png (256x256, transparent)
# and assets/images/coffee.jpg (480x320) with ImageMagick. Rerun after
# changing the drawing; the results are committed as assets.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/assets/images
mkdir -p "$out"

# Logo: a glowing ring in the palette colours with spectrum bars inside.
bars=""
heights=(30 52 74 60 88 70 46 64 38)
for i in "${!heights[@]}"; do
  x=$((84 + i * 10)); h=${heights[$i]}
  bars+=" roundrectangle $x,$((160 - h)) $((x + 6)),160 3,3"
done
convert -size 256x256 xc:none \
  \( -size 256x256 radial-gradient:'#a77bff'-none \) -compose over -composite \
  -fill none -stroke '#6aa8ff' -strokewidth 14 -draw "circle 128,128 128,30" \
  -stroke none -fill '#ffffff' -draw "$bars" \
  -fill '#ff8fa3' -draw "circle 190,190 190,176" \
  -strip "$out/logo.png"

# Coffee: a steaming cup on a saucer, warm background.
convert -size 480x320 gradient:'#3b2a4d'-'#141020' \
  -fill '#2a1e36' -draw "ellipse 240,262 170,34 0,360" \
  -fill '#e9e3f2' -draw "ellipse 240,248 150,26 0,360" \
  -fill '#f6f2fb' -draw "polygon 150,140 330,140 312,236 168,236" \
  -fill '#f6f2fb' -draw "ellipse 240,236 72,12 0,360" \
  -fill none -stroke '#f6f2fb' -strokewidth 14 -draw "ellipse 338,178 26,30 270,90" \
  -stroke none -fill '#6b3f24' -draw "ellipse 240,140 90,14 0,360" \
  -fill '#a0643c' -draw "ellipse 240,138 60,7 0,360" \
  -fill none -stroke 'rgba(255,255,255,0.55)' -strokewidth 6 \
  -draw "bezier 210,112 195,92 225,78 210,52" \
  -draw "bezier 242,112 227,88 257,74 242,42" \
  -draw "bezier 274,112 259,92 289,78 274,54" \
  -stroke none -fill '#ff8fa3' -draw "polygon 240,196 228,184 228,176 234,172 240,178 246,172 252,176 252,184" \
  -strip -quality 88 "$out/coffee.jpg"
echo "images/logo.png, images/coffee.jpg"
