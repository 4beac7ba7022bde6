#!/bin/sh
# Compares the live analyser's beats and tempo with aubio's (Debian's
# aubio-tools) on generated and music-like signals: click tracks at several
# tempos, drum loops made with sox, and the built-in demo signal.
#
# Reported per file: the share of our beats within 70 ms of an aubio beat and
# of a true beat (where the grid is known), the share of aubio's beats within
# 70 ms of ours, both tempi against the true one, and octave errors (a tempo
# off by a factor 2 or 1/2). The first 5 s are left out on both sides (warm-up).
#
# Usage: bench/tempo_vs_aubio.sh [build-dir]   (needs quor_audio built there)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build"}
lib="$build/src/audio/libquor_audio.a"
for tool in sox aubio python3; do
  command -v $tool >/dev/null || { echo "$tool fehlt" >&2; exit 1; }
done
[ -f "$lib" ] || cmake --build "$build" --target quor_audio
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The probe: feeds raw mono float32 at 48 kHz through a sample ring into an
# analyser at 60 frames per second, as the frame loop does, and prints the
# beat times and the tempo; or writes the demo signal.
cat > "$work/probe.cpp" <<'EOF'
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include "audio/AudioAnalyzer.h"
#include "audio/DemoSignal.h"
#include "audio/SampleBuffer.h"
using namespace quor;
int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "demo")) {
    FILE* out = std::fopen(argv[3], "wb");
    DemoSynth synth;
    const long frames = std::atol(argv[2]) * 48000L;
    for (long i = 0; i < frames; ++i) { float m = synth.next().mono; std::fwrite(&m, 4, 1, out); }
    std::fclose(out);
    return 0;
  }
  if (argc != 3) return 2;
  FILE* in = std::fopen(argv[2], "rb");
  if (!in) return 1;
  std::vector<float> all;
  float buf[4096];
  size_t n;
  while ((n = std::fread(buf, 4, 4096, in)) > 0) all.insert(all.end(), buf, buf + n);
  std::fclose(in);
  auto ring = std::make_unique<SampleBuffer>();
  AudioAnalyzer an;
  const size_t hop = 800;
  std::vector<float> bpms;
  for (size_t pos = 0, k = 0; pos + hop <= all.size(); pos += hop, ++k) {
    ring->mono.publish(all.data() + pos, 400);
    ring->mono.publish(all.data() + pos + 400, 400);
    const AnalysisFrame& f = an.process(ring->mono, 1.0f / 60.0f);
    // The onset lies in the newest hop of the window: report its middle.
    if (f.beat) std::printf("beat %.4f\n", (double(k) + 0.5) * hop / 48000.0);
    if (pos > all.size() / 2 && f.bpm > 0) bpms.push_back(f.bpm);
  }
  std::sort(bpms.begin(), bpms.end());
  std::printf("bpm %.2f\n", bpms.empty() ? 0.0 : bpms[bpms.size() / 2]);
  return 0;
}
EOF
c++ -std=c++20 -O2 -I"$src/src" "$work/probe.cpp" "$lib" -pthread -o "$work/probe"

cd "$work"
rate=48000
sx() { sox -q -V1 "$@"; }

# One drum hit of each kind.
sx -n -r $rate -c 1 kick.wav synth 0.15 sine 150:45 fade q 0.001 0.15 0.12 gain -1
sx -n -r $rate -c 1 snare.wav synth 0.12 whitenoise bandpass 1800 1.2 synth 0.12 sine mix 190 fade q 0.001 0.12 0.1 gain -6
sx -n -r $rate -c 1 hat.wav synth 0.04 whitenoise highpass 7000 fade q 0.001 0.04 0.035 gain -14

# A click track: a kick on every beat for 30 s.
clicks() { # bpm name
  beat=$(python3 -c "print(60/$1)")
  sx kick.wav one.wav pad 0 "$(python3 -c "print($beat-0.15)")"
  sx one.wav "$2.wav" repeat "$(python3 -c "print(int(30/$beat))")"
  echo "$2 $1" >> truth.txt
}
# A drum loop: kick on 1 and 3, snare on 2 and 4, hats on every eighth.
loop() { # bpm name
  beat=$(python3 -c "print(60/$1)")
  bar=$(python3 -c "print(4*$beat)")
  parts=""
  for i in 0 2; do sx kick.wav "k$i.wav" pad "$(python3 -c "print($i*$beat)")"; parts="$parts k$i.wav"; done
  for i in 1 3; do sx snare.wav "s$i.wav" pad "$(python3 -c "print($i*$beat)")"; parts="$parts s$i.wav"; done
  for i in 0 1 2 3 4 5 6 7; do sx hat.wav "h$i.wav" pad "$(python3 -c "print($i*$beat/2)")"; parts="$parts h$i.wav"; done
  # shellcheck disable=SC2086
  sx -m $parts barmix.wav
  sx barmix.wav bar.wav pad 0 "$bar" trim 0 "$bar"
  sx bar.wav "$2.wav" repeat "$(python3 -c "print(int(30/$bar))")"
  rm -f k?.wav s?.wav h?.wav barmix.wav bar.wav
  echo "$2 $1" >> truth.txt
}
: > truth.txt
for bpm in 90 110 128 140 174; do clicks $bpm "clicks_$bpm"; done
for bpm in 100 124 150; do loop $bpm "drums_$bpm"; done
./probe demo 64 demo.raw
sx -t f32 -r $rate -c 1 demo.raw demo.wav
echo "demo 120" >> truth.txt

while read -r name bpm; do
  sx "$name.wav" -t f32 -r $rate -c 1 "$name.raw"
  ./probe analyse "$name.raw" > "$name.ours"
  aubio beat "$name.wav" > "$name.aubio" 2>/dev/null
  aubio tempo "$name.wav" > "$name.atempo" 2>/dev/null || echo "0 bpm" > "$name.atempo"
done < truth.txt

python3 - <<'EOF'
import re
def near(ts, ref, tol=0.07):
    if not ts: return float('nan')
    return sum(1 for t in ts if any(abs(t - r) <= tol for r in ref)) / len(ts)
def octave(a, b):
    if a <= 0 or b <= 0: return '-'
    r = a / b
    for f, name in ((1, 'ok'), (2, 'x2'), (0.5, '/2'), (1.5, '3:2'), (2/3, '2:3')):
        if abs(r / f - 1) < 0.04: return name
    return 'off'
rows, tot = [], {'ours_in_aubio': [], 'aubio_in_ours': [], 'ours_in_grid': [], 'aubio_in_grid': []}
print(f"{'signal':12} {'true':>5} {'beats':>9} {'ours':>7} {'aubio':>7} {'oct ours':>8} {'oct aubio':>9} {'ours~aubio':>10} {'aubio~ours':>10} {'ours~grid':>9} {'aubio~grid':>10}")
for line in open('truth.txt'):
    name, bpm = line.split(); bpm = float(bpm)
    ours = [float(l.split()[1]) for l in open(name + '.ours') if l.startswith('beat')]
    obpm = [float(l.split()[1]) for l in open(name + '.ours') if l.startswith('bpm')][0]
    aub = [float(l.split()[0]) for l in open(name + '.aubio') if l.strip()]
    m = re.search(r'([\d.]+)\s*bpm', open(name + '.atempo').read()); abpm = float(m.group(1)) if m else 0.0
    ours = [t for t in ours if t >= 5]; aub = [t for t in aub if t >= 5]
    # The true beat grid: first hit at 0 s (clicks, loops) or 0 s (demo).
    end = max(ours + aub + [0])
    grid = [i * 60 / bpm for i in range(int(end * bpm / 60) + 2)]
    a, b, c, d = near(ours, aub), near(aub, ours), near(ours, grid), near(aub, grid)
    for k, v in zip(tot, (a, b, c, d)): tot[k].append(v)
    print(f"{name:12} {bpm:5.0f} {len(ours):4}/{len(aub):<4} {obpm:7.2f} {abpm:7.2f} {octave(obpm, bpm):>8} {octave(abpm, bpm):>9} {a:10.2f} {b:10.2f} {c:9.2f} {d:10.2f}")
print('mean' + ' ' * 62 + ''.join(f"{sum(v)/len(v):10.2f} " for v in tot.values()))
EOF
