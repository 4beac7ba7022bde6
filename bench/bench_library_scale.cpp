// The library window and the library over 1,000 and 100,000 tracks, as
// bench/library_scale.sh drives it:
//   bench_library_scale frame            the open window's interface frame
//                                        (headless, the program's fonts) over
//                                        1,000 and 100,000 tracks, quiet and
//                                        with a play every fifth frame, and
//                                        the queue view with every track
//                                        queued, in alternating rounds;
//   bench_library_scale write N DIR      writes a library.tsv of N tracks
//                                        into DIR/data;
//   bench_library_scale memory N open|closed DIR
//                                        starts the media controller on that
//                                        file, draws frames with the window
//                                        open or closed (the media update in
//                                        each) until the first scan has
//                                        published, then ten plays with a
//                                        tenth of a second of frames each,
//                                        then the save of library.tsv that
//                                        follows them, and prints the peak
//                                        resident kB, the peak before and the
//                                        resident kB at the end;
//   bench_library_scale search FILE      writes the 100,000 tracks' fields to
//                                        FILE (TSV), then prints the best
//                                        seconds of three rounds of the
//                                        window's search for each query, the
//                                        hit count and a hash of the hits.
// The tracks: artists of twelve albums of twelve tracks, Latin, Cyrillic and
// Greek words, about 220 bytes of library.tsv each, as a large collection.
#include "UiHarness.h"

#include "audio/MediaController.h"
#include "library/Library.h"
#include "library_ui/LibraryWindow.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quor;

namespace {

const char* const kQueries[] = {"love",    "muller", "night fire", "acdc",   "rock and roll", "zz",
                                "beat 12", "ä",      "кукушка",    "θαλασσα", "νυχτα",        "елка"};

std::vector<LibraryTrack> makeTracks(size_t n) {
  static const char* const words[] = {"Love",   "Night",   "The",     "Müller", "AC/DC",  "Rock",   "Roll",
                                      "Beat",   "Dream",   "Straße",  "Café",   "Señor",  "Heart",  "Fire",
                                      "Blue",   "Ünter",   "Guns N' Roses", "Кукушка", "Ёлка", "Θάλασσα",
                                      "ΝΎΧΤΑ",  "Αθήνα",   "Звезда",  "Lumière", "Storm", "Echo"};
  const size_t w = sizeof words / sizeof *words;
  std::mt19937 rng(7);
  const auto pick = [&] { return std::string(words[rng() % w]); };
  std::vector<LibraryTrack> tracks;
  tracks.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t artist = i / 144, album = i / 12;
    LibraryTrack t;
    t.tags.artist = pick() + " " + std::to_string(artist);
    t.tags.album = pick() + " " + pick() + " " + std::to_string(album % 100);
    if (album % 7 == 0) t.tags.albumArtist = "Various " + std::to_string(artist % 40);
    t.tags.title = pick() + " " + pick() + " " + std::to_string(i % 97);
    t.tags.genre = i % 3 ? "Rock" : "Elektronik";
    t.tags.year = std::to_string(1960 + album % 60);
    t.tags.track = int(i % 12) + 1;
    t.tags.trackTotal = 12;
    t.tags.disc = 1;
    t.tags.duration = 150 + double(i % 200);
    t.tags.hasCover = i % 4 != 0;
    t.path = "/nonexistent-music/" + t.tags.artist + "/" + t.tags.album + "/" + std::to_string(i % 12 + 1) + " " +
             t.tags.title + ".flac";
    t.mtime = 133000000000000000 + int64_t(i);
    t.size = 30000000 + i;
    t.addedAt = 1.7e9 + double(i);
    tracks.push_back(std::move(t));
  }
  return tracks;
}

MediaControllerOptions quietOptions() {
  MediaControllerOptions o;
  o.player.openDevice = false;
  o.mediaSession = false;
  return o;
}

// The main thread's processor time: the frame's own work, not the
// library's threads beside it.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  }
  return -1;
}

long peakKb() { return statusKb("VmHWM:"); }

// QUOR_BENCH_PHASES=1: where the peak is reached.
void phase(const char* name) {
  if (std::getenv("QUOR_BENCH_PHASES"))
    std::fprintf(stderr, "  %-24s rss %8ld kB  peak %8ld kB\n", name, statusKb("VmRSS:"), peakKb());
}

struct FrameFigures {
  double quietMs = 0, changingMs = 0, changingP95Ms = 0, queueMs = 0;
};

// Processor ms of the open window's frames over the tracks (the median of
// 120): quiet, then with a play of a listed track every fifth frame (as a
// running loudness measurement publishes), that play itself not counted;
// of those also the 95th percentile, where the frames that take a change lie;
// then the queue view with every track queued (as after playing them all).
FrameFigures frameFigures(test::UiHarness& h, MediaController& media, const std::vector<LibraryTrack>& tracks) {
  media.library.replaceTracks(tracks);
  LibraryWindow& w = h.ui.libraryWindow;
  w.open("full");
  for (int i = 0; i < 30; ++i) h.frame();
  const auto run = [&](bool changing, double quantile) {
    std::vector<double> ms;
    for (int i = 0; i < 120; ++i) {
      if (changing && i % 5 == 0) media.library.markPlayed(tracks[size_t(i * 37) % tracks.size()].path);
      const double t0 = cpuSeconds();
      h.frame();
      ms.push_back((cpuSeconds() - t0) * 1e3);
    }
    std::sort(ms.begin(), ms.end());
    return ms[size_t(double(ms.size() - 1) * quantile)];
  };
  FrameFigures f;
  f.quietMs = run(false, 0.5);
  f.changingMs = run(true, 0.5);
  f.changingP95Ms = run(true, 0.95);
  // The figures are the window's over all of its tracks, or none.
  if (w.rows.size() != tracks.size()) {
    std::fprintf(stderr, "the window lists %zu rows, not %zu\n", w.rows.size(), tracks.size());
    std::exit(2);
  }
  std::vector<QueueEntry> queued;
  queued.reserve(tracks.size());
  for (const LibraryTrack& t : tracks) queued.push_back(QueueEntry{t.path, t.tags.title, t.tags.artist});
  media.queue.append(std::move(queued));
  w.open("queue");
  for (int i = 0; i < 10; ++i) h.frame();
  f.queueMs = run(false, 0.5);
  if (w.rows.size() != tracks.size()) {
    std::fprintf(stderr, "the queue view lists %zu rows, not %zu\n", w.rows.size(), tracks.size());
    std::exit(2);
  }
  media.queue.clear();
  w.setOpen(false);
  h.frame();
  return f;
}

int frame() {
  const fs::path dir = fs::temp_directory_path() / ("quorvant-bench-scale-" + std::to_string(::getpid()));
  const std::vector<LibraryTrack> small = makeTracks(1000), large = makeTracks(100000);
  int failures = 0;
  {
    test::UiHarness h;
    if (!h.ok()) {
      std::fprintf(stderr, "no interface\n");
      return 2;
    }
    MediaController media(dir / "data", quietOptions());
    h.context.media = &media;
    // Alternating rounds: a loaded machine moves both sides alike.
    std::vector<FrameFigures> s, l;
    for (int round = 0; round < 3; ++round) {
      s.push_back(frameFigures(h, media, small));
      l.push_back(frameFigures(h, media, large));
    }
    const auto best = [](const std::vector<FrameFigures>& v, double FrameFigures::*m) {
      double b = 1e300;
      for (const FrameFigures& f : v) b = std::min(b, f.*m);
      return b;
    };
    std::printf("%-34s %10s %10s %7s\n", "library window frame (cpu ms)", "1,000", "100,000", "ratio");
    for (auto [name, m] : {std::pair{"quiet, median", &FrameFigures::quietMs},
                           std::pair{"a play every 5th frame, median", &FrameFigures::changingMs},
                           std::pair{"a play every 5th frame, 95 %", &FrameFigures::changingP95Ms},
                           std::pair{"the queue view, all queued", &FrameFigures::queueMs}}) {
      const double a = best(s, m), b = best(l, m);
      std::printf("%-34s %10.3f %10.3f %6.2fx\n", name, a, b, b / a);
      if (m != &FrameFigures::changingP95Ms && b > 1.5 * a) ++failures;
    }
    h.context.media = nullptr;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("%s\n", failures ? "ABOVE 1.5x" : "within 1.5x");
  return failures ? 1 : 0;
}

int write(size_t n, const fs::path& dir) {
  fs::create_directories(dir / "data");
  std::vector<LibraryTrack> tracks = makeTracks(n);
  std::sort(tracks.begin(), tracks.end(),
            [](const LibraryTrack& a, const LibraryTrack& b) { return comparePaths(a.path, b.path) < 0; });
  std::ofstream(dir / "data" / "library.tsv", std::ios::binary) << serializeLibrary({"/nonexistent-music"}, tracks);
  return 0;
}

int memory(size_t n, bool open, const fs::path& dir) {
  const long before = peakKb();
  {
    test::UiHarness h;
    if (!h.ok()) return 2;
    phase("harness");
    MediaController media(dir / "data", quietOptions());
    phase("loaded");
    h.context.media = &media;
    // The played paths, copied: holding the first snapshot would cost one.
    std::vector<fs::path> played;
    {
      const auto snap = media.library.snapshot();
      if (snap->size() != n) {
        std::fprintf(stderr, "library.tsv gave %zu tracks, not %zu\n", snap->size(), n);
        return 2;
      }
      for (size_t i = 0; i < 12 && n > 0; ++i) played.push_back((*snap)[(i * 7919) % n].path);
    }
    if (open) h.ui.libraryWindow.open("full");
    // The start: frames until the first scan (its folder is away, so the
    // tracks stay) has published; then ten plays, each followed by a tenth
    // of a second of frames (a play or a batch of measured gains comes
    // seconds apart; the karaoke index frees a replaced snapshot meanwhile).
    int frames = 0;
    for (; frames < 20000 && (frames < 10 || media.library.isScanning()); ++frames) {
      media.update();
      h.frame();
    }
    // One more update takes the scan's end while nothing is to be saved.
    // Else the loop, ending as soon as the scan has, leaves that end to the
    // first play's update, and library.tsv is saved among the plays: with
    // the window closed nearly always, with it open (its first frames
    // outlast the scan) now and then, and the peak with it.
    media.update();
    h.frame();
    phase("scan done");
    for (size_t round = 0; round < 10; ++round) {
      if (n > 0) media.library.markPlayed(played[round]);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      while (std::chrono::steady_clock::now() < until) {
        media.update();
        h.frame();
      }
    }
    phase("ten plays");
    // The plays' save, as the program writes them within a minute: after
    // the plays, so the peak is the larger of a play's copy and the save's
    // text, not of both by chance.
    media.library.saveInBackground();
    media.library.awaitBackgroundSave();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) {
      media.update();
      h.frame();
    }
    phase("saved");
    if (open && h.ui.libraryWindow.rows.size() != n) {
      std::fprintf(stderr, "the window lists %zu rows\n", h.ui.libraryWindow.rows.size());
      return 2;
    }
    std::printf("%ld %ld %ld\n", peakKb(), before, statusKb("VmRSS:"));
    h.context.media = nullptr;
  }
  return 0;
}

int search(const fs::path& file) {
  const fs::path dir = fs::temp_directory_path() / ("quorvant-bench-scale-" + std::to_string(::getpid()));
  {
    MediaController media(dir / "data", quietOptions());
    media.library.replaceTracks(makeTracks(100000));
    {
      // In the library's order: positions in the file are positions in the snapshot.
      std::ofstream out(file, std::ios::binary);
      for (const LibraryTrack& t : *media.library.snapshot()) {
        out << t.path.filename().string() << '\t' << t.tags.title << '\t' << t.tags.artist << '\t' << t.tags.album
            << '\t' << t.tags.albumArtist << '\t' << t.tags.genre << '\n';
      }
    }
    LibraryWindow window;
    window.view = kViewAll;
    // The rows in the library's order (the path order), as the reference
    // lists them: the hash is of the hits, not of an order.
    double best = 1e300;
    size_t hits = 0;
    uint64_t hash = 1469598103934665603ull;
    for (int round = 0; round < 3; ++round) {
      const auto t0 = std::chrono::steady_clock::now();
      size_t count = 0;
      uint64_t h = 1469598103934665603ull;
      for (const char* q : kQueries) {
        window.setSearch(q);
        window.rebuildRows(media);
        count += window.rows.size();
        std::vector<size_t> positions;
        positions.reserve(window.rows.size());
        for (const LibraryTrack* t : window.rows) positions.push_back(size_t(t - window.snapshot->data()));
        std::sort(positions.begin(), positions.end());
        for (size_t p : positions) h = (h ^ p) * 1099511628211ull;
      }
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      hits = count;
      hash = h;
    }
    std::printf("%.4f %zu %016llx\n", best, hits, static_cast<unsigned long long>(hash));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "frame") return frame();
  if (mode == "write" && argc > 3) return write(size_t(std::atol(argv[2])), argv[3]);
  if (mode == "memory" && argc > 4) return memory(size_t(std::atol(argv[2])), std::string(argv[3]) == "open", argv[4]);
  if (mode == "search" && argc > 2) return search(argv[2]);
  std::fprintf(stderr, "usage: bench_library_scale frame | write N DIR | memory N open|closed DIR | search FILE\n");
  return 2;
}
