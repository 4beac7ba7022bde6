// The timing every benchmark uses: the fastest of a few runs, so that a
// passing hiccup of the machine does not count.
#pragma once

#include <algorithm>
#include <chrono>
#include <utility>

namespace quor::bench {

// The fastest of `runs` calls of `f`, in seconds.
template <typename F>
double bestSeconds(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// The same in milliseconds.
template <typename F>
double bestMs(int runs, F&& f) {
  return 1000.0 * bestSeconds(runs, std::forward<F>(f));
}

}  // namespace quor::bench
