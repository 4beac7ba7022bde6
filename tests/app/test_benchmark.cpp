/*
 * Checks the table that the benchmark prints: its rows, their order and figures, and its language.
 * Samples are stored by mode id, formatBenchmarkTable turns them into text, and a callback
 * supplies the German mode name.
 */
#include "app/Benchmark.h"
#include "app/base/Translation.h"
#include "render/ModeCatalogue.h"

#include <gtest/gtest.h>

using namespace quor;

TEST(BenchmarkTable, SlowestFirstWithPercentileAndMissingModesLeftOut) {
  BenchmarkSamples s;
  // The percentile index fits 95 % of the count rounded down: 2.85 gives 2 for three samples, 19
  // gives 19 for twenty, and 0.95 gives 0 for one.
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
  // With no samples no name is asked for, so the callback may be null.
  EXPECT_EQ(formatBenchmarkTable(s, 1, 2, nullptr), "GPU-Zeit je Modus bei 1x2 (ms, Mittel / 95 %):\n");
  EXPECT_TRUE(benchmarkRows(s).empty());
}

// In English the table is English: the heading, and every mode by its
// English name (each catalogue name has its row), as the menu shows them.
TEST(BenchmarkTable, SpeaksTheInterfaceLanguage) {
  BenchmarkSamples s;
  // Gives each mode one sample, because a mode without any would be left out.
  for (int id = 0; id < kBenchmarkModes; ++id) s[static_cast<size_t>(id)] = {static_cast<float>(id + 1)};
  applyUiLanguage(2);
  const std::string table = formatBenchmarkTable(s, 320, 180, [](int id) { return std::string(findModeInfo(id).name); });
  // German is restored before the first assertion, since a failing ASSERT leaves the test at once.
  applyUiLanguage(1);
  EXPECT_EQ(table.rfind("GPU time per mode at 320x180 (ms, mean / 95 %):\n", 0), 0u) << table;
  for (int id = 0; id < kBenchmarkModes; ++id) {
    const char* german = findModeInfo(id).name;
    const auto english = findTranslation(german);
    ASSERT_TRUE(english) << "mode " << id << " " << german;
    // The two blanks and the newline make the match cover the whole name column, not a piece of a
    // longer name.
    EXPECT_NE(table.find(std::string("  ") + *english + "\n"), std::string::npos) << *english;
  }
  const std::string german = formatBenchmarkTable(s, 320, 180, [](int id) { return std::string(findModeInfo(id).name); });
  EXPECT_EQ(german.rfind("GPU-Zeit je Modus bei 320x180 (ms, Mittel / 95 %):\n", 0), 0u);
  EXPECT_NE(german.find(std::string("  ") + findModeInfo(0).name + "\n"), std::string::npos);
}
