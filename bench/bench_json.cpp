// JSON reader throughput on a station-directory answer of about 5 MB (an
// array of station objects shaped like a radio directory's), printed beside
// Python's json module reading the same document in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "http/Json.h"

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
  double parse = -1;      // best parse, the tree freed outside the timing
  double parseFree = -1;  // best parse plus freeing the tree
};

Timing ourBest(int rounds) {
  Timing best{1e9, 1e9};
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto v = quor::json::parse(document());
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(v);
    v.reset();
    auto t2 = std::chrono::steady_clock::now();
    best.parse = std::min(best.parse, std::chrono::duration<double>(t1 - t0).count());
    best.parseFree = std::min(best.parseFree, std::chrono::duration<double>(t2 - t0).count());
  }
  return best;
}

// The same measurement by Python's json module (its C scanner); negative
// figures when Python is not there.
Timing pythonBest(int rounds) {
  const auto file =
      std::filesystem::temp_directory_path() / ("quor-bench-json-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << document();
  const std::string cmd = "/usr/bin/python3 -c 'import json,sys,time\n"
                          "d=open(sys.argv[1],encoding=\"utf-8\").read()\n"
                          "p=f=1e9\n"
                          "for _ in range(" +
                          std::to_string(rounds) +
                          "):\n"
                          " t0=time.perf_counter(); r=json.loads(d); t1=time.perf_counter(); del r\n"
                          " t2=time.perf_counter(); p=min(p,t1-t0); f=min(f,t2-t0)\n"
                          "print(p, f)' '" +
                          file.string() + "'";
  Timing t;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf %lf", &t.parse, &t.parseFree) != 2) t = Timing{};
    ::pclose(p);
  }
  std::filesystem::remove(file);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double mb = static_cast<double>(document().size()) / (1024.0 * 1024.0);
  const Timing ours = ourBest(10);
  const Timing python = pythonBest(10);
  std::printf("\nstation directory document: %.2f MB, best of 10 runs each\n", mb);
  std::printf("                       parse MB/s   parse+free MB/s\n");
  std::printf("  json::parse          %10.1f   %15.1f\n", mb / ours.parse, mb / ours.parseFree);
  if (python.parse > 0) {
    std::printf("  Python json.loads    %10.1f   %15.1f\n", mb / python.parse, mb / python.parseFree);
    std::printf("  ratio                %9.2fx   %14.2fx\n", python.parse / ours.parse,
                python.parseFree / ours.parseFree);
  } else {
    std::printf("  Python json.loads    not measured (/usr/bin/python3 missing)\n");
  }
  return 0;
}
