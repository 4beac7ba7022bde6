/*
 * Turns GPU time samples per mode into rows of mean and 95th percentile, slowest first, and those
 * into a text table. Printing builds on formatting, which builds on the rows, so the output keeps
 * their order.
 */
#include "app/Benchmark.h"

#include "app/base/Translation.h"

#include <algorithm>
#include <numeric>

namespace quor {

std::vector<BenchmarkRow> benchmarkRows(const BenchmarkSamples& samples) {
  std::vector<BenchmarkRow> rows;
  for (int id = 0; id < kBenchmarkModes; ++id) {
    // A copy, since sorting for the percentile must not reorder the caller's samples.
    std::vector<float> s = samples[static_cast<size_t>(id)];
    if (s.empty()) continue;
    std::sort(s.begin(), s.end());
    const double sum = std::accumulate(s.begin(), s.end(), 0.0);
    // With 100 samples this reads index 95, with one sample index 0; the index stays below the
    // size.
    rows.push_back({id, static_cast<float>(sum / static_cast<double>(s.size())), s[s.size() * 95 / 100]});
  }
  // Equal means keep ascending mode ids.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const BenchmarkRow& a, const BenchmarkRow& b) { return a.meanMs > b.meanMs; });
  return rows;
}

std::string formatBenchmarkTable(const BenchmarkSamples& samples, int width, int height,
                                 const std::function<std::string(int)>& modeName) {
  char line[512];
  // The translated text is itself the format, so it must keep both %d and the %%.
  std::snprintf(line, sizeof line, tr("GPU-Zeit je Modus bei %dx%d (ms, Mittel / 95 %%):"), width, height);
  std::string out = line;
  out += '\n';
  for (const BenchmarkRow& r : benchmarkRows(samples)) {
    const std::string name = modeName ? tr(modeName(r.mode).c_str()) : std::string();
    std::snprintf(line, sizeof line, "  %2d %7.2f %7.2f  %s\n", r.mode, static_cast<double>(r.meanMs),
                  static_cast<double>(r.p95Ms), name.c_str());
    out += line;
  }
  return out;
}

void printBenchmarkTable(const BenchmarkSamples& samples, int width, int height,
                         const std::function<std::string(int)>& modeName, std::FILE* out) {
  const std::string text = formatBenchmarkTable(samples, width, height, modeName);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace quor
