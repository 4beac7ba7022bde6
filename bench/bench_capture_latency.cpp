// Click-to-ring latency of the loopback capture. A playback stream writes a
// short click into the default sink; the time until it shows in the
// AudioSource's mono ring is set beside a raw record stream on the same
// monitor (the server's own delivery, the reference) in the same run.
// Run through bench/capture_latency.sh (needs a sound server).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "audio/AudioSource.h"
#include "platform/pulse.h"

using namespace quor;
using Clock = std::chrono::steady_clock;

namespace {

// Set by main once per click and cleared by the playback callback, which runs outside main's loop;
// hence the atomics.
std::atomic<bool> armed{false};
std::atomic<int64_t> writtenAt{0};  // ns on the steady clock, 0 = none
// Keeps the first hit of a click only: the record callback leaves it alone once it is non-zero.
std::atomic<int64_t> referenceAt{0};

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

struct Stats {
  std::vector<double> ms;
  // Sorts in place and takes the upper middle value: with 20 clicks that is index 10, the 11th
  // smallest.
  double median() {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
  double max() { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number counts as 0 and is raised to one click.
  int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  auto src = std::make_unique<AudioSource>(&loopbackThread);

  pulse::Context ctx;
  if (std::string e = ctx.connect("quorvant-bench"); !e.empty()) {
    std::fprintf(stderr, "kein Soundserver: %s\n", e.c_str());
    return 1;
  }
  auto sink = ctx.sinkInfo("@DEFAULT_SINK@");
  if (!sink) return 1;
  pulse::RecordStream ref;
  pulse::RecordOptions ro;
  ro.device = "@DEFAULT_MONITOR@";
  ro.rate = sink->rate;
  ro.channels = sink->channels;
  ro.fragmentMs = 10;
  std::string e = ref.open(ctx, ro, [](const float* d, size_t frames, int ch) {
    // Samples count only between the writing of a click and its first detection.
    if (!d || writtenAt.load() == 0 || referenceAt.load() != 0) return;
    for (size_t i = 0; i < frames * size_t(ch); ++i)
      if (std::fabs(d[i]) > 0.5f) {
        referenceAt = nowNs();
        return;
      }
  });
  if (!e.empty()) return 1;
  pulse::PlaybackStream play;
  e = play.open(ctx, {}, [](float* out, size_t frames, int ch) {
    std::fill(out, out + frames * size_t(ch), 0.0f);
    // The exchange reads and clears in one step, so one arming gives one click, at most 48 frames
    // long.
    if (armed.exchange(false)) {
      for (size_t i = 0; i < std::min<size_t>(frames, 48); ++i)
        for (int c = 0; c < ch; ++c) out[i * ch + c] = 0.9f;
      // Taken when the buffer is filled, not when it is heard, so both latencies include the
      // playback buffering.
      writtenAt = nowNs();
    }
  });
  if (!e.empty()) return 1;

  // Waits at most 5 s (500 x 10 ms) and then goes on either way.
  for (int i = 0; i < 500 && !src->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // an idle sink's first data is slow

  Stats toRing, toRef, added;
  for (int k = 0; k < clicks; ++k) {
    // Both times are cleared before arming; the other way round, a quick callback's time could be
    // wiped and the click lost.
    writtenAt = 0;
    referenceAt = 0;
    armed = true;
    int64_t ringAt = 0;
    auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
      if (writtenAt.load() != 0 && src->mono.recentPeak() > 0.5f) {
        ringAt = nowNs();
        break;
      }
      // The polling step adds up to about 0.25 ms to the ring's time.
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    // The ring may show the click first, so the reference gets up to 200 ms more.
    for (int i = 0; i < 200 && referenceAt.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A click missing on either side is dropped from all three lists, which therefore stay equally
    // long.
    if (ringAt && referenceAt.load()) {
      toRing.ms.push_back((ringAt - writtenAt) / 1e6);
      toRef.ms.push_back((referenceAt - writtenAt) / 1e6);
      // Negative when the ring was faster: ring 12 ms, reference 13 ms gives -1 ms.
      added.ms.push_back((ringAt - referenceAt) / 1e6);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // let the click leave the peak window
  }
  if (toRing.ms.empty()) {
    std::fprintf(stderr, "kein Klick kam an\n");
    return 1;
  }
  std::printf("Klicks gemessen: %zu von %d (Senke %d Hz, %d Kanäle, Wiedergabe-Unterläufe %llu)\n", toRing.ms.size(),
              clicks, sink->rate, sink->channels, static_cast<unsigned long long>(play.underflows()));
  double ringMed = toRing.median(), refMed = toRef.median();
  std::printf("%-44s %8s %8s\n", "", "Median", "Max");
  std::printf("%-44s %6.1fms %6.1fms\n", "Klick geschrieben -> Ring (AudioSource)", ringMed, toRing.max());
  std::printf("%-44s %6.1fms %6.1fms\n", "Klick geschrieben -> Monitor (Referenz)", refMed, toRef.max());
  // Median of the per-click differences, which need not equal the difference of the two medians
  // above.
  std::printf("%-44s %6.1fms %6.1fms\n", "Zusatz der Aufnahme (Ring - Referenz)", added.median(), added.max());
  std::printf("Verhältnis Ring/Referenz: %.2f\n", refMed > 0 ? ringMed / refMed : 0.0);
  play.close();
  ref.close();
  return 0;
}
