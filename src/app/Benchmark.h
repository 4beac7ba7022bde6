// The table printed after a "--benchmark" run: GPU milliseconds per visual
// mode, slowest first.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/base/ModeCount.h"

namespace quor {

constexpr int kBenchmarkModes = kModeCount;
// Frames each mode id is shown for, and how many of them warm up unmeasured.
constexpr int kBenchmarkFramesPerMode = 180;
constexpr int kBenchmarkWarmupFrames = 60;

using BenchmarkSamples = std::array<std::vector<float>, kBenchmarkModes>;

struct BenchmarkRow {
  int32_t mode = 0;
  float meanMs = 0;
  float p95Ms = 0;
};

// Rows of the mode ids that have samples, slowest mean first.
std::vector<BenchmarkRow> benchmarkRows(const BenchmarkSamples& samples);

// The whole table as text in the interface language; `modeName` gives the
// catalogue name of a mode id (German, shown through tr).
std::string formatBenchmarkTable(const BenchmarkSamples& samples, int width, int height,
                                 const std::function<std::string(int)>& modeName);

// Writes the table to `out` and flushes it.
void printBenchmarkTable(const BenchmarkSamples& samples, int width, int height,
                         const std::function<std::string(int)>& modeName, std::FILE* out = stdout);

}  // namespace quor
