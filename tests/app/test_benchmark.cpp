#include "app/Benchmark.h"

#include <gtest/gtest.h>

using namespace quor;

TEST(BenchmarkTable, SlowestFirstWithPercentileAndMissingModesLeftOut) {
  BenchmarkSamples s;
  s[0] = {1.0f, 3.0f, 2.0f};                  // mean 2, p95 = sorted[2] = 3
  s[7] = {10.0f};                             // the slowest
  s[51] = std::vector<float>(20, 0.5f);
  s[51][19] = 4.5f;                           // mean 0.7, p95 = sorted[19] = 4.5
  const std::string table = formatBenchmarkTable(s, 320, 180, [](int id) { return "M" + std::to_string(id); });
  EXPECT_EQ(table,
            "GPU-Zeit je Modus bei 320x180 (ms, Mittel / 95 %):\n"
            "   7   10.00   10.00  M7\n"
            "   0    2.00    3.00  M0\n"
            "  51    0.70    4.50  M51\n");
}

TEST(BenchmarkTable, EmptyRunPrintsOnlyTheHeading) {
  BenchmarkSamples s;
  EXPECT_EQ(formatBenchmarkTable(s, 1, 2, nullptr), "GPU-Zeit je Modus bei 1x2 (ms, Mittel / 95 %):\n");
  EXPECT_TRUE(benchmarkRows(s).empty());
}
