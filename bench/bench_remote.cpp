// The phone remote's two hot paths, as bench/remote_vs_python.sh drives them:
//   bench_remote serve PORT DIR   serves "/api/state" with a 10-entry queue
//                                 (key "benchbenchbench1") until stdin closes,
//                                 and writes the same answer body to
//                                 DIR/api/state for Python's server;
//   bench_remote search FILE      writes 100,000 tracks to FILE (TSV), then
//                                 prints the seconds of a fixed set of
//                                 library searches over them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "library/Library.h"
#include "remote/LibraryQuery.h"
#include "remote/RemoteControl.h"

namespace {

constexpr const char* kKey = "benchbenchbench1";

// "muller" and "acdc" differ from the track words "Müller" and "AC/DC" by an umlaut and a slash,
// "zz" occurs in no generated tag, and "beat 12" pairs a word with a number as titles and artists
// do.
const char* const kQueries[] = {"love",         "muller", "the night", "acdc",    "rock and roll",
                                "zz",           "beat 12", "ä",        "кукушка", "θάλασσα 7"};

// The fixed seed gives the same tracks on every run of one build, so timings and hit counts can be
// compared. Track 25, for example, gets the path /music/2/25.mp3, a title and an artist ending in
// 25, genre Rock, track number 2 and no album artist.
std::vector<quor::LibraryTrack> makeTracks(size_t n) {
  static const char* const words[] = {"Love", "Night", "The", "Müller", "AC/DC", "Rock", "Roll", "Beat", "Dream",
                                      "Straße", "Café", "Señor", "Heart", "Fire", "Blue", "Ünter", "Guns N' Roses",
                                      "Кукушка", "Ёлка", "Θάλασσα", "Արարատ"};
  std::mt19937 rng(11);
  std::vector<quor::LibraryTrack> tracks;
  tracks.reserve(n);
  const auto pick = [&] { return std::string(words[rng() % (sizeof words / sizeof *words)]); };
  for (size_t i = 0; i < n; ++i) {
    quor::LibraryTrack t;
    t.path = "/music/" + std::to_string(i / 12) + "/" + std::to_string(i) + ".mp3";
    t.tags.title = pick() + " " + pick() + " " + std::to_string(i % 97);
    t.tags.artist = pick() + " " + std::to_string(i % 500);
    t.tags.album = pick() + " " + pick();
    if (i % 3 == 0) t.tags.albumArtist = pick();
    t.tags.genre = i % 2 ? "Rock" : "Pop";
    t.tags.track = static_cast<int>(i % 12) + 1;
    t.tags.disc = 1;
    tracks.push_back(std::move(t));
  }
  return tracks;
}

// Publishes the status before the server is configured, and prints "ready" only once the port is
// confirmed and the state file is written, so a caller can wait for that line.
int serve(uint16_t port, const std::filesystem::path& dir) {
  quor::Library library("/nonexistent");
  quor::RemoteControl remote(library, quor::KaraokeCheck{});
  quor::RemoteStatus s;
  s.title = "Bench Title";
  s.artist = "Bench Artist";
  s.playing = true;
  s.position = 42.5;
  s.duration = 200;
  s.mode = "Spektrum";
  for (int i = 0; i < 10; ++i) s.queue.push_back({"Queued " + std::to_string(i), "Artist", "/m/" + std::to_string(i)});
  remote.publish(s);
  remote.configure(true, false, port, kKey, false, true, true, true);
  // A server on another port counts as a failure too, because the caller connects to the port it
  // passed.
  if (!remote.serverRunning() || remote.serverPort() != port) return 1;
  std::filesystem::create_directories(dir / "api");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // "ready" appears.
  std::ofstream(dir / "api" / "state", std::ios::binary) << remote.stateJson();
  // endl flushes; through a pipe the line could otherwise stay in the buffer while the caller
  // waits for it.
  std::cout << "ready" << std::endl;
  std::string line;
  // Input lines are ignored; blocking here keeps remote and library alive until end of input.
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

int search(const std::filesystem::path& file) {
  auto tracks = makeTracks(100000);
  quor::Library library("/nonexistent");
  {
    // The file must be written before the tracks are moved into the library below; the inner scope
    // closes it before timing starts.
    std::ofstream out(file, std::ios::binary);
    for (const auto& t : tracks) {
      out << t.path.string() << '\t' << t.tags.title << '\t' << t.tags.artist << '\t' << t.tags.album << '\t'
          << t.tags.albumArtist << '\t' << t.tags.genre << '\t' << t.tags.track << '\t' << t.tags.disc << '\n';
    }
  }
  library.replaceTracks(std::move(tracks));
  const auto snap = library.snapshot();
  double best = 1e9;
  size_t hits = 0;
  for (int round = 0; round < 3; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    // Reset per round, so the printed number is the sum of one pass over the queries; a track
    // found by two queries counts twice.
    hits = 0;
    for (const char* q : kQueries) hits += quor::searchLibrary(*snap, q, {}).size();
    // The fastest round is kept, and its time covers all ten queries together: 0.0500 would mean 5
    // ms per query on average.
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("%.4f %zu\n", best, hits);
  return 0;
}

}  // namespace

// Missing arguments or an unknown mode end in the usage text and status 2, distinct from the 1
// that serve returns when its server does not come up.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc > 3) return serve(static_cast<uint16_t>(std::atoi(argv[2])), argv[3]);
  if (mode == "search" && argc > 2) return search(argv[2]);
  std::fprintf(stderr, "usage: bench_remote serve PORT DIR | search FILE\n");
  return 2;
}
