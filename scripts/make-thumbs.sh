#!/usr/bin/env bash
# Makes the mode thumbnails assets/thumbs/NN.jpg, one per mode of the
# catalogue (320x180 JPEG; scripts/modes.sh lists the modes).
#
#   scripts/make-thumbs.sh [--program build/quorvant] [--frames K] [ID ...]
#
# Without IDs it makes every mode's. For each mode id the program renders the
# mode itself (--demo --mode N --frames K --clean --screenshot, a small 16:9
# window, so that it follows music) and the screenshot is converted to JPEG. A mode the program cannot render yet (no
# program given, the run fails, or the picture is all black) gets a card with
# its number and the colour of its category, so the menu always has a picture.
# Runs the program under xvfb-run when no display is set. Needs ImageMagick.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/assets/thumbs
program=""
frames=90
ids=()
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    *) ids+=("$1"); shift ;;
  esac
done
# id -> "category|name", from the catalogue.
declare -A modes=()
while IFS='|' read -r id cat name; do modes[$id]="$cat|$name"; done < <("$here/scripts/modes.sh")
[ ${#ids[@]} -eq 0 ] && mapfile -t ids < <("$here/scripts/modes.sh" | cut -d'|' -f1)
for id in "${ids[@]}"; do
  [ -n "${modes[$id]:-}" ] || { echo "no mode $id in src/render/ModeCatalogue.h" >&2; exit 2; }
done
# A program that was named but is not there is a mistake, not a mode to draw as a card.
[ -z "$program" ] || { [ -f "$program" ] && [ -x "$program" ]; } || { echo "no program $program (build it first)" >&2; exit 2; }
mkdir -p "$out"

# Category colours: two gradient stops each.
colours=(
  "#6aa8ff|#a77bff" "#ff8fa3|#ffb347" "#3a5bff|#120a3a" "#ff5e62|#8e2de2"
  "#2af598|#08aeea" "#a77bff|#ff8fa3" "#e1302f|#f7971e" "#2bd96b|#0b6e3a"
)
font=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf
[ -f "$font" ] || font=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf

card() {  # id file
  local id=$1 file=$2 entry=${modes[$1]}
  local cat=${entry%%|*} name=${entry#*|}
  local stops=${colours[$cat]}
  convert -size 320x180 "gradient:${stops%%|*}-${stops#*|}" -rotate 0 \
    -fill 'rgba(0,0,0,0.35)' -draw "rectangle 0,128 320,180" \
    -font "$font" -fill white -gravity center -pointsize 72 -annotate +0-20 "$(printf %02d "$id")" \
    -pointsize 20 -gravity south -annotate +0+14 "$name" \
    -strip -quality 85 "$file"
}

render() {  # id file -> 0 when the program drew a picture that is not black
  local id=$1 file=$2 tmp
  [ -n "$program" ] && [ -x "$program" ] || return 1
  tmp=$(mktemp -d)
  local run=("$program" --fresh --demo --mode "$id" --size 320x180 --frames "$frames" --clean --screenshot "$tmp/shot.png")
  if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}"); fi
  if "${run[@]}" >/dev/null 2>&1 && [ -s "$tmp/shot.png" ]; then
    local mean
    mean=$(convert "$tmp/shot.png" -colorspace Gray -format '%[fx:mean]' info:)
    if awk "BEGIN{exit !($mean > 0.004)}"; then
      convert "$tmp/shot.png" -resize '320x180^' -gravity center -extent 320x180 -strip -quality 85 "$file"
      rm -rf "$tmp"
      return 0
    fi
  fi
  rm -rf "$tmp"
  return 1
}

for id in "${ids[@]}"; do
  file=$out/$(printf %02d "$id").jpg
  if render "$id" "$file"; then
    echo "thumbs/$(printf %02d "$id").jpg: gerendert"
  else
    card "$id" "$file"
    echo "thumbs/$(printf %02d "$id").jpg: Karte"
  fi
done
