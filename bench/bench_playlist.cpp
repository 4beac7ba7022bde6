// Loading a playlist.m3u8 of 100 000 entries (over 2 000 files, the way a
// big library's queue looks), beside the least any loader must do in the
// same run: read the file and look up each line's file once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "BenchTiming.h"
#include "audio/PlayQueue.h"

namespace fs = std::filesystem;

namespace {

using quor::bench::bestMs;

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("quorvant-bench-playlist-" + std::to_string(::getpid()));
  fs::create_directories(dir / "music");
  std::vector<std::string> files;
  // Opening and at once destroying each stream leaves an empty file, which is enough for the
  // existence checks below to succeed.
  for (int i = 0; i < 2000; ++i) {
    const fs::path p = dir / "music" / ("Titel " + std::to_string(i) + ".mp3");
    std::ofstream{p};
    files.push_back(p.string());
  }
  std::string text = "#EXTM3U\n";
  // The index wraps at 2000, so entry 2000 names file 0 again and each path occurs 50 times in the
  // list.
  for (int i = 0; i < 100000; ++i) text += "#EXTINF:-1,Titel\n" + files[size_t(i) % files.size()] + "\n";
  const fs::path list = dir / "playlist.m3u8";
  std::ofstream(list, std::ios::binary) << text;

  size_t loaded = 0;
  const double load = bestMs(3, [&] {
    // A fresh queue per run keeps entries of an earlier run out of the count.
    quor::PlayQueue q;
    q.loadM3u(list);
    loaded = q.entries.size();
  });
  size_t seen = 0;
  const double reference = bestMs(3, [&] {
    std::ifstream in(list, std::ios::binary);
    std::string line;
    // Reset per run, since otherwise the count would add up over the repeats.
    seen = 0;
    while (std::getline(in, line)) {
      // Skips the header and the #EXTINF lines, which leaves 100000 path lines; repeated paths are
      // looked up again each time.
      if (line.empty() || line[0] == '#') continue;
      std::error_code ec;
      if (fs::exists(fs::status(line, ec))) ++seen;
    }
  });
  // Filled outside the timed body, so the figure covers saveM3u alone.
  quor::PlayQueue q;
  q.loadM3u(list);
  const double save = bestMs(3, [&] { q.saveM3u(dir / "saved.m3u8"); });

  std::printf("playlist.m3u8 mit %zu Einträgen laden: %.1f ms\n", loaded, load);
  std::printf("Referenz (Datei lesen, je Zeile ein stat, %zu Zeilen): %.1f ms\n", seen, reference);
  std::printf("Verhältnis Laden/Referenz: %.2f\n", reference > 0 ? load / reference : 0.0);
  std::printf("Schreiben (temporäre Datei, fsync, Umbenennen): %.1f ms\n", save);
  std::error_code ec;
  fs::remove_all(dir, ec);
  // A load that drops entries, for example by merging repeated paths, fails the run.
  return loaded == 100000 ? 0 : 1;
}
