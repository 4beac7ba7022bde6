// The LRC reader on a 300-line enhanced LRC text, printed beside the npm
// parser clrc (node, tests/tools) reading the same text in the same run, and
// the karaoke index's per-frame synchronization over a 10,000-track library.
#include "library/Library.h"
#include "nowplaying/KaraokeIndex.h"
#include "nowplaying/Lyrics.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string enhancedText(int lines) {
  std::string doc = "[ar:Bench Band]\n[ti:Bench Song]\n[length:05:00]\n";
  char buf[64];
  static const char* const words[] = {"When ", "the ", "truth ", "is ", "found ", "to ", "be ", "lies"};
  for (int i = 0; i < lines; ++i) {
    const int cs = i * 100 + 50;
    std::snprintf(buf, sizeof buf, "[%02d:%02d.%02d]", cs / 6000, (cs / 100) % 60, cs % 100);
    doc += buf;
    for (int w = 0; w < 8; ++w) {
      // The eighth word starts 77 centiseconds after its line, so word times stay ahead of the
      // next line, which comes after 100.
      const int t = cs + w * 11;
      std::snprintf(buf, sizeof buf, "<%02d:%02d.%02d>", t / 6000, (t / 100) % 60, t % 100);
      doc += buf;
      doc += words[w];
    }
    doc += '\n';
  }
  return doc;
}

// Takes the tools directory, the text file and the repeat count as arguments. The first number
// printed is microseconds per parse (nanoseconds / n / 1000), and it is the only one the caller
// reads.
const char* kNodeScript = R"JS(
const path = require('path');
const fs = require('fs');
const clrc = require(path.join(process.argv[2], 'node_modules', 'clrc'));
const text = fs.readFileSync(process.argv[3], 'utf8');
const n = +process.argv[4];
for (let i = 0; i < 200; ++i) clrc.parseEnhanced(text);  // warm-up for the JIT
const t0 = process.hrtime.bigint();
let lines = 0;
for (let i = 0; i < n; ++i) lines += clrc.parseEnhanced(text).length;
const t1 = process.hrtime.bigint();
console.log(Number(t1 - t0) / n / 1000, lines);
)JS";

}  // namespace

int main(int argc, char** argv) {
  using namespace quor;
  // Cuts the parser part to a single timed pass without node and raises the synchronization rounds
  // from 20 to 200.
  const bool syncOnly = argc > 1 && std::string(argv[1]) == "--sync-only";
  const std::string text = enhancedText(300);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_lrc." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary streams are destroyed at the end of their statements, so both files are flushed
  // and closed before node opens them.
  std::ofstream(dir / "song.lrc") << text;
  std::ofstream(dir / "ref.js") << kNodeScript;

  const int n = syncOnly ? 1 : 2000;
  size_t lines = 0;
  // Untimed warm-up. The line counts are summed so that the parse results are used; the exit code
  // depends on the sum.
  for (int i = 0; i < 50; ++i) lines += parseLrc(text).lines.size();
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) lines += parseLrc(text).lines.size();
  const double oursUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;

  const std::string tools = std::string(QUOR_SOURCE_DIR) + "/tests/tools";
  const std::string cmd = "node '" + (dir / "ref.js").string() + "' '" + tools + "' '" + (dir / "song.lrc").string() +
                          "' " + std::to_string(n);
  // Zero stands for "no result". popen can succeed even when node or clrc is missing, since it
  // only starts a shell; the failed fscanf then leaves this at zero.
  double clrcUs = 0.0;
  if (FILE* p = syncOnly ? nullptr : ::popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &clrcUs) != 1) clrcUs = 0.0;
    ::pclose(p);
  }
  std::printf("parseLrc, 300 enhanced lines (%zu bytes): %.1f us per text\n", text.size(), oursUs);
  if (clrcUs > 0.0)
    std::printf("clrc parseEnhanced, same text: %.1f us per text; ratio %.1fx (aim >= 10x)\n", clrcUs,
                clrcUs / oursUs);
  else
    std::printf("clrc not available (scripts/setup.sh installs it)\n");

  // The per-frame synchronization after a library change: 10,000 tracks,
  // half of them known, a fifth of those with karaoke.
  Library library(dir / "data");
  std::vector<LibraryTrack> tracks;
  for (int i = 0; i < 10000; ++i) {
    LibraryTrack t;
    char name[96];
    // Forty tracks per artist in four albums of ten: track 1234 becomes Artist 030, Album 03, 04
    // Track title 1234. The running number keeps each path unique.
    std::snprintf(name, sizeof name, "/home/user/Music/Artist %03d/Album %02d/%02d Track title %d.flac", i / 40,
                  (i / 10) % 4, i % 10, i);
    t.path = name;
    t.tags.artist = "Artist " + std::to_string(i / 40);
    t.tags.title = "Track title " + std::to_string(i);
    t.tags.album = "Album";
    t.tags.duration = 200 + i % 60;
    tracks.push_back(std::move(t));
  }
  std::filesystem::create_directories(dir / "data");
  {
    std::ofstream out(dir / "data" / "karaoke.txt");
    out << "#Quorvant-Karaoke 1\n";
    // Even tracks get an entry, 5,000 in all; the 1,000 divisible by ten are marked S and the
    // other 4,000 N. The path is written from the track itself so that the two match. The stream
    // closes with this block, before the index is given the file.
    for (int i = 0; i < 10000; i += 2) out << (i % 10 == 0 ? "S" : "N") << "\t0\t1\t" << tracks[i].path.string() << "\n";
  }
  library.replaceTracks(tracks);
  double worstMs = 0.0, totalMs = 0.0;
  const int rounds = syncOnly ? 200 : 20;
  {
    // The index lives in its own scope so that it is destroyed before the directory is removed.
    KaraokeIndex index(dir / "data" / "karaoke.txt", dir / "data" / "lyrics");
    for (int r = 0; r < rounds; ++r) {
      library.replaceTracks(tracks);  // a new generation each round
      // Let the worker free the snapshot of the round before, as it has
      // long done between two library changes in the program.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      // The clock starts after the replacement and the pause, so only sync is measured. The first
      // round counts too, both in the mean and in the worst case.
      const auto s0 = Clock::now();
      index.sync(library, false, r % 2 == 0);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
      worstMs = std::max(worstMs, ms);
      totalMs += ms;
    }
    const KaraokeStats st = index.stats();
    std::printf("KaraokeIndex::sync, 10,000 tracks (%d known, %d with karaoke): mean %.2f ms, worst %.2f ms "
                "(aim < 2 ms)\n",
                st.known, st.withKaraoke, totalMs / rounds, worstMs);
  }
  std::filesystem::remove_all(dir);
  return lines > 0 ? 0 : 1;
}
