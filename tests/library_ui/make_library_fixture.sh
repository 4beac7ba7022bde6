#!/bin/sh
# Builds a small tagged music library in DIR: MP3 albums with embedded
# covers, a FLAC album with cover.jpg beside it, a file without tags and
# a track with an 'ABC' file name.
set -eu
dir=$1
mkdir -p "$dir/Nordlicht" "$dir/Sandbank" "$dir/Loose"
tone() { sox -n -r 44100 -c 2 "$1" synth "$2" sine "$3" vol 0.3 2>/dev/null; }
convert -size 300x300 gradient:'#3050a0-#f0a040' "$dir/cover-blue.jpg"
convert -size 300x300 gradient:'#a03050-#40f0a0' "$dir/Sandbank/cover.jpg"

n=1
for title in "Erstes Licht" "Polarnacht" "Über dem Eis" "Kaltfront"; do
  f="$dir/Nordlicht/0$n $title.mp3"
  tone /tmp/fixture.$$.wav 2 $((300 + n * 40))
  lame --silent /tmp/fixture.$$.wav "$f"
  eyeD3 -Q --to-v2.4 -t "$title" -a "Aurora Kollektiv" -A "Nordlicht" --recording-date 2021 -G "Ambient" -n $n -N 4 \
    --add-image "$dir/cover-blue.jpg:FRONT_COVER" "$f" >/dev/null
  n=$((n + 1))
done

n=1
for title in "Ebbe" "Flut" "Brandung"; do
  f="$dir/Sandbank/0$n $title.flac"
  tone /tmp/fixture.$$.wav 2 $((500 + n * 30))
  flac -s -f -o "$f" /tmp/fixture.$$.wav 2>/dev/null
  metaflac --no-utf8-convert --set-tag="TITLE=$title" --set-tag="ARTIST=Küstenfunk" --set-tag="ALBUMARTIST=Küstenfunk" \
    --set-tag="ALBUM=Sandbank" --set-tag="DATE=2019" --set-tag="GENRE=Elektronik" --set-tag="TRACKNUMBER=$n" \
    --set-tag="DISCNUMBER=1" "$f"
  n=$((n + 1))
done

tone /tmp/fixture.$$.wav 1 700
lame --silent /tmp/fixture.$$.wav "$dir/Loose/ABC Demo.mp3"
eyeD3 -Q --to-v2.4 -t "Skizze" -a "Mira Sol" "$dir/Loose/ABC Demo.mp3" >/dev/null
cp /tmp/fixture.$$.wav "$dir/Loose/ohne tags.wav"
rm -f /tmp/fixture.$$.wav "$dir/cover-blue.jpg"
