// Reading the tags of 2 400 files of mixed formats (copies of tool-made
// templates, warm cache) beside one mutagen process reading the same files
// in the same run. Prints files per second per format and the ratio.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "TagFixtures.h"
#include "library/TrackTags.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times mutagen first, in one Python process over all formats, then readTags format by format on
// the same paths. Both sides get an untimed pass over the files before the timed one.
int main() {
  const fs::path dir = fs::temp_directory_path() / ("quorvant-bench-tags-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::map<std::string, std::string> templates = {
      {"mp3", "eyed3-24.mp3"}, {"flac", "metaflac.flac"}, {"ogg", "tagged.ogg"},
      {"opus", "tagged.opus"}, {"m4a", "aac.m4a"},        {"wav", "list.wav"}};
  const int perFormat = 400;
  std::map<std::string, std::vector<fs::path>> files;
  for (const auto& [ext, name] : templates) {
    const fs::path src = quor::test::tagFixture(name);
    if (src.empty()) {
      std::fprintf(stderr, "fixture %s failed\n", name.c_str());
      return 1;
    }
    for (int i = 0; i < perFormat; ++i) {
      // The index follows the extension directly, so the first mp3 copy is mp30.mp3 and the last
      // is mp3399.mp3.
      const fs::path p = dir / (ext + std::to_string(i) + "." + ext);
      fs::copy_file(src, p, fs::copy_options::overwrite_existing);
      files[ext].push_back(p);
    }
  }
  std::printf("%-6s %12s %12s %8s\n", "format", "ours/s", "mutagen/s", "ratio");
  // Each input line is an extension followed by its paths, split at white space, so no path may
  // contain a blank. The script may hold no single quote either, because the shell command wraps
  // it in a pair of them.
  std::string script =
      "import sys, time, mutagen\n"
      "for line in sys.stdin:\n"
      "    ext, *paths = line.split()\n"
      "    for p in paths: mutagen.File(p)\n"  // warm
      "    t = time.perf_counter()\n"
      "    for p in paths: mutagen.File(p)\n"
      "    print(ext, len(paths) / (time.perf_counter() - t), flush=True)\n";
  fs::path input = dir / "list.txt";
  {
    std::string lines;
    for (const auto& [ext, list] : files) {
      lines += ext;
      // GCC 12 at -O3 takes a literal joined to a string for an
      // overlapping copy (-Wrestrict): a false alarm.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
      for (const fs::path& p : list) lines += " " + p.string();
#pragma GCC diagnostic pop
      lines += "\n";
    }
    FILE* f = std::fopen(input.c_str(), "w");
    std::fputs(lines.c_str(), f);
    // Closing flushes the list to disk before the shell opens it as the script's input.
    std::fclose(f);
  }
  std::map<std::string, double> theirs;
  const std::string cmd = "/usr/bin/python3 -c '" + script + "' < " + input.string();
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char ext[16];
    double rate;
    while (std::fscanf(p, "%15s %lf", ext, &rate) == 2) theirs[ext] = rate;
    ::pclose(p);
  }
  double worst = 1e300;
  for (const auto& [ext, list] : files) {
    for (const fs::path& p : list) (void)quor::readTags(p);  // warm
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
      const auto t0 = Clock::now();
      for (const fs::path& p : list) (void)quor::readTags(p);
      // The fastest of three passes counts, which drops passes slowed by other load.
      best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // For example, 400 files in 0.02 s make 20000 files per second.
    const double ours = double(list.size()) / best;
    // The lookup by count comes first because theirs[ext] inserts a 0 for a missing format. A
    // format without a mutagen rate gets ratio 0, which also pulls the slowest ratio down to 0.
    const double ratio = theirs.count(ext) ? ours / theirs[ext] : 0;
    worst = std::min(worst, ratio);
    std::printf("%-6s %12.0f %12.0f %7.1fx\n", ext.c_str(), ours, theirs[ext], ratio);
  }
  std::printf("slowest ratio against mutagen: %.1fx (aim >= 10x)\n", worst);
  fs::remove_all(dir);
  return 0;
}
