#!/bin/sh
# The library at 100,000 tracks, each figure beside its reference in the
# same run:
#  1. the open library window's frame over 100,000 tracks beside the same
#     window over 1,000 (alternating rounds): quiet, with a play every fifth
#     frame as a running loudness measurement publishes, and the queue view
#     with every track queued;
#  2. peak resident memory of a start on a library.tsv of 100,000 tracks,
#     ten plays and their save, window closed and open, beside a start on
#     an empty library (three alternating rounds, medians and ranges), and
#     what stays resident at the end;
#  3. the window's search and the phone's library search over 100,000
#     tracks beside the same searches written plainly in Python (every field
#     folded for every query), with the hit counts and, for the window, a
#     hash of the hits; where they differ the two did not do the same work,
#     and the run fails.
#   bench/library_scale.sh [build dir, default build]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin="$build/bench/bench_library_scale"
[ -x "$bin" ] || cmake --build "$build" --target bench_library_scale
[ -x "$build/bench/bench_remote" ] || cmake --build "$build" --target bench_remote
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env="$root/scripts/test-env.sh"

echo "== 1. frame"
"$env" "$bin" frame

echo "== 2. memory"
"$bin" write 0 "$work/empty"
"$bin" write 100000 "$work/full"
bytes=$(stat -c %s "$work/full/data/library.tsv")
for round in 1 2 3; do
  for c in "0 closed empty" "100000 closed full" "100000 open full"; do
    set -- $c
    rm -rf "$work/run" && cp -r "$work/$3" "$work/run"
    out=$("$env" "$bin" memory "$1" "$2" "$work/run" 2>/dev/null)
    # A run that did not load its tracks (or list them) prints no figure.
    [ -n "$out" ] || { echo "memory run failed: $c" >&2; exit 1; }
    echo "$out" | awk -v k="$1 $2" '{print k, $1}' >>"$work/peaks"
    echo "$out" | awk -v k="$1 $2" '{print k, $3}' >>"$work/ends"
  done
done
awk -v bytes="$bytes" '
  { k = $1 " " $2; v[k] = v[k] " " $3 }
  function med(list,   a, n, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    lo = a[1]; hi = a[n]; return a[int((n + 1) / 2)]
  }
  END {
    e = med(v["0 closed"]); elo = lo; ehi = hi
    c = med(v["100000 closed"]); clo = lo; chi = hi
    o = med(v["100000 open"]); olo = lo; ohi = hi
    printf "peak kB: empty library %d (%d-%d), 100,000 tracks closed %d (%d-%d), open %d (%d-%d)\n", e, elo, ehi, c, clo, chi, o, olo, ohi
    printf "per track, window closed: %.2f KB (%.2f-%.2f; aim at most 2); library.tsv %.0f bytes a track\n", (c - e) / 100000 * 1.024, (clo - e) / 100000 * 1.024, (chi - e) / 100000 * 1.024, bytes / 100000
    printf "the open window: %+.1f MB over closed (medians; aim at most 60)\n", (o - c) / 1024
  }' "$work/peaks"
# What stays resident after the plays and their save, beside the peak.
awk '{ k = $1 " " $2; v[k] = v[k] " " $3 }
  END { for (k in v) { n = split(v[k], a, " "); printf "resident at the end, %s:", k; for (i = 1; i <= n; i++) printf " %d", a[i]; printf " kB\n" } }' \
  "$work/ends" | sort

echo "== 3. search"
set -- $("$bin" search "$work/window.tsv" 2>/dev/null)
ours_s=$1; ours_hits=$2; ours_hash=$3
set -- $(/usr/bin/python3 "$root/bench/window_search_oracle.py" "$work/window.tsv")
py_s=$1; py_hits=$2; py_hash=$3
printf 'window search, 12 queries: ours %ss (%s hits, %s), python %ss (%s hits, %s), ratio %.1fx\n' \
  "$ours_s" "$ours_hits" "$ours_hash" "$py_s" "$py_hits" "$py_hash" "$(echo "$py_s / $ours_s" | bc -l)"
[ "$ours_hits $ours_hash" = "$py_hits $py_hash" ] || { echo "window search: other hits than the reference" >&2; exit 1; }
set -- $("$build/bench/bench_remote" search "$work/remote.tsv")
ours_s=$1; ours_hits=$2
set -- $(/usr/bin/python3 "$root/bench/remote_search_oracle.py" "$work/remote.tsv")
py_s=$1; py_hits=$2
printf 'phone search, 10 queries: ours %ss (%s hits), python %ss (%s hits), ratio %.1fx\n' \
  "$ours_s" "$ours_hits" "$py_s" "$py_hits" "$(echo "$py_s / $ours_s" | bc -l)"
[ "$ours_hits" = "$py_hits" ] || { echo "phone search: other hits than the reference" >&2; exit 1; }
