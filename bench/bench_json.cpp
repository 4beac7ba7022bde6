// JSON reader throughput on a station-directory answer of about 5 MB (an
// array of station objects shaped like a radio directory's), printed beside
// Python's json module reading the same document in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "http/Json.h"

extern char** environ;

namespace {

std::string stationDocument(size_t targetBytes) {
  static const char* const names[] = {"Radio Bayern 3",       "Klassik Radio \\u00c4ra", "Jazz \\/ Blues FM",
                                      "Schlagerparadies",     "Rock Antenne Heavy",     "Caf\xC3\xA9 del Mar",
                                      "\\\"Lounge\\\" Classics", "NDR 90,3",               "Ra\xC3\xB0io Reykjav\xC3\xADk"};
  static const char* const tags[] = {"rock,pop,80s", "jazz,smooth jazz", "news,talk", "classical", "electronic,house,techno", ""};
  static const char* const countries[][2] = {{"Germany", "DE"}, {"Austria", "AT"}, {"France", "FR"}, {"Iceland", "IS"}};
  std::mt19937 rng(7);
  std::string doc = "[";
  char buf[2048];
  for (int i = 0; doc.size() < targetBytes; ++i) {
    const auto& c = countries[rng() % 4];
    std::snprintf(buf, sizeof buf,
                  "%s{\"changeuuid\":\"%08x-1c2d-4e5f-8a9b-%012x\",\"stationuuid\":\"%08x-0601-11e8-ae97-%012x\","
                  "\"serveruuid\":null,\"name\":\"%s %d\",\"url\":\"http://stream.example.net/%d/live.mp3\","
                  "\"url_resolved\":\"https://edge%u.example.net/%d/live.mp3?type=.mp3\","
                  "\"homepage\":\"https://www.example.org/station/%d\",\"favicon\":\"https://www.example.org/%d.png\","
                  "\"tags\":\"%s\",\"country\":\"%s\",\"countrycode\":\"%s\",\"iso_3166_2\":null,\"state\":\"\","
                  "\"language\":\"german,english\",\"languagecodes\":\"de,en\",\"votes\":%u,"
                  "\"lastchangetime\":\"2024-05-%02u 10:%02u:00\",\"lastchangetime_iso8601\":\"2024-05-%02uT10:%02u:00Z\","
                  "\"codec\":\"MP3\",\"bitrate\":%u,\"hls\":0,\"lastcheckok\":1,"
                  "\"lastchecktime\":\"2024-06-01 08:00:00\",\"clickcount\":%u,\"clicktrend\":%d,\"ssl_error\":0,"
                  "\"geo_lat\":%.6f,\"geo_long\":%.6f,\"has_extended_info\":false}",
                  i ? ",\n" : "", static_cast<unsigned>(rng()), i, static_cast<unsigned>(rng()), i, names[rng() % 9],
                  i, i, static_cast<unsigned>(rng() % 9), i, i, i, tags[rng() % 6], c[0], c[1],
                  static_cast<unsigned>(rng() % 50000), static_cast<unsigned>(1 + rng() % 28),
                  static_cast<unsigned>(rng() % 60), static_cast<unsigned>(1 + rng() % 28),
                  static_cast<unsigned>(rng() % 60), static_cast<unsigned>(32 << (rng() % 3)),
                  static_cast<unsigned>(rng() % 9000), static_cast<int>(rng() % 21) - 10,
                  (rng() % 180000) / 1000.0 - 90.0, (rng() % 360000) / 1000.0 - 180.0);
    doc += buf;
  }
  return doc + "]";
}

const std::string& document() {
  static const std::string doc = stationDocument(5u << 20);
  return doc;
}

void BM_JsonParseAndFreeStations(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = quor::json::parse(doc);
    if (!v) state.SkipWithError("the document did not parse");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_JsonParseAndFreeStations)->Unit(benchmark::kMillisecond);

struct Timing {
  double parse = 1e9;      // best parse, the tree freed outside the timing
  double parseFree = 1e9;  // best parse plus freeing the tree
  void add(double p, double pf) {
    parse = std::min(parse, p);
    parseFree = std::min(parseFree, pf);
  }
};

void ourRound(Timing& best) {
  auto t0 = std::chrono::steady_clock::now();
  auto v = quor::json::parse(document());
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(v);
  v.reset();
  auto t2 = std::chrono::steady_clock::now();
  best.add(std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t0).count());
}

// Python's json module (its C scanner) on the same document, as a helper
// process that runs one timed round per line it reads. The rounds alternate
// with ours, so that both readers see the same load on a shared machine.
class PythonRounds {
 public:
  PythonRounds() {
    file_ = std::filesystem::temp_directory_path() / ("quor-bench-json-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file_, std::ios::binary) << document();
    int in[2], out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    static const char* const script =
        "import json, sys, time\n"
        "d = open(sys.argv[1], encoding='utf-8').read()\n"
        "for _ in sys.stdin:\n"
        "    t0 = time.perf_counter(); r = json.loads(d); t1 = time.perf_counter(); del r\n"
        "    t2 = time.perf_counter(); print(t1 - t0, t2 - t0, flush=True)\n";
    std::string path = file_.string();
    const char* argv[] = {"/usr/bin/python3", "-c", script, path.c_str(), nullptr};
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
      pid_ = -1;
      ::close(in[1]);
      ::close(out[0]);
      return;
    }
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }

  ~PythonRounds() {
    if (to_) std::fclose(to_);  // the helper ends at the end of its input
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    std::filesystem::remove(file_);
  }

  bool round(Timing& best) {
    if (!to_ || !from_) return false;
    std::fputs("go\n", to_);
    std::fflush(to_);
    double p = 0, pf = 0;
    if (std::fscanf(from_, "%lf %lf", &p, &pf) != 2) return false;
    best.add(p, pf);
    return true;
  }

 private:
  std::filesystem::path file_;
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  // Python's allocator keeps its arenas between rounds (about 1500 page faults
  // a round on this document), while glibc hands a freed tree straight back
  // to the kernel when it lies at the top of an otherwise empty heap, so that
  // every round would pay the first touch of some 30 MB again (about 6800
  // faults). A long-running program's heap keeps its pages too: keep them
  // here, so that both sides measure the reader rather than the kernel.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const double mb = static_cast<double>(document().size()) / (1024.0 * 1024.0);
  constexpr int kRounds = 15;
  Timing ours, python, oursFirst, pythonFirst;
  bool pythonOk = true;
  {
    PythonRounds py;
    // The first round of each side lands in fresh memory, as a program's
    // first large answer does; it is shown on its own.
    ourRound(oursFirst);
    pythonOk = py.round(pythonFirst);
    for (int i = 0; i < kRounds; ++i) {
      ourRound(ours);
      pythonOk = pythonOk && py.round(python);
    }
  }
  std::printf("station directory document: %.2f MB, best of %d alternating rounds each\n", mb, kRounds);
  std::printf("                       parse MB/s   parse+free MB/s\n");
  std::printf("  json::parse          %10.1f   %15.1f\n", mb / ours.parse, mb / ours.parseFree);
  if (pythonOk) {
    std::printf("  Python json.loads    %10.1f   %15.1f\n", mb / python.parse, mb / python.parseFree);
    std::printf("  ratio                %9.2fx   %14.2fx\n", python.parse / ours.parse,
                python.parseFree / ours.parseFree);
    std::printf("first round, fresh memory:\n");
    std::printf("  json::parse          %10.1f   %15.1f\n", mb / oursFirst.parse, mb / oursFirst.parseFree);
    std::printf("  Python json.loads    %10.1f   %15.1f\n", mb / pythonFirst.parse, mb / pythonFirst.parseFree);
    std::printf("  ratio                %9.2fx   %14.2fx\n", pythonFirst.parse / oursFirst.parse,
                pythonFirst.parseFree / oursFirst.parseFree);
  } else {
    std::printf("  Python json.loads    not measured (/usr/bin/python3 missing)\n");
  }
  std::printf("\n");
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
