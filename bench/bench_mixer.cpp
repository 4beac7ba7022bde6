// The audio thread's work for the player: ten minutes of three voices (one
// converted from 44.1 to 48 kHz) with the equaliser on, rendered in the
// device's 256-frame blocks, as a share of one core. The reference in the
// same run copies the same amount of audio straight from memory, the least
// any mixer has to do.
//
// With "--device SECONDS FILE" it instead plays FILE through the player into
// the default sink for that long, joining it to itself alternately gapless
// and with a 2 s crossfade, and prints the device's underflows
// (bench/player_underflow.sh runs it with every core busy).
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "audio/DataSource.h"
#include "audio/Mixer.h"
#include "audio/Player.h"
#include "audio/SampleBuffer.h"

using namespace quor;

namespace {

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Ten seconds of music-like noise played in a loop: decoded audio as the
// streamed sources hand it over, without the cost of making it.
class LoopSource final : public DataSource {
 public:
  LoopSource(uint32_t rate, uint32_t seed) : rate_(rate), data_(size_t(rate) * 10 * 2) {
    uint32_t s = seed;
    float lp = 0;
    for (auto& v : data_) {
      s = s * 1664525u + 1013904223u;
      lp += 0.1f * ((float(s >> 8) * (1.0f / 8388608.0f) - 1.0f) - lp);
      v = 0.6f * lp;
    }
  }
  SourceRead read(float* out, uint64_t frames) override {
    const uint64_t n = data_.size() / 2;
    for (uint64_t done = 0; done < frames;) {
      uint64_t at = pos_ % n, run = std::min(frames - done, n - at);
      std::memcpy(out + done * 2, data_.data() + at * 2, run * 2 * sizeof(float));
      done += run;
      pos_ += run;
    }
    return {frames, false};
  }
  void seek(uint64_t frame) override { pos_ = frame; }
  AudioFormat format() const override { return {rate_, 2}; }
  uint64_t cursor() const override { return pos_; }
  uint64_t length() const override { return 0; }

 private:
  uint32_t rate_;
  std::vector<float> data_;
  uint64_t pos_ = 0;
};

constexpr uint64_t kRate = 48000;
constexpr uint64_t kFrames = kRate * 600;  // ten minutes

double renderTenMinutes(bool eq, float* sink) {
  auto tap = std::make_unique<SampleBuffer>();
  Mixer m;
  m.configure(kRate, 2);
  m.setTap(tap.get());
  m.load(0, std::make_unique<LoopSource>(48000, 1));
  m.load(1, std::make_unique<LoopSource>(48000, 2));
  m.load(2, std::make_unique<LoopSource>(44100, 3));
  for (int v = 0; v < 3; ++v) {
    m.setVolume(v, 0.5f);
    m.start(v);
  }
  // A crossfade in progress: the fade path runs for the whole measurement.
  m.setFade(0, VoiceFade{1.0f, 0.0f, kFrames, 0});
  m.setFade(1, VoiceFade{0.0f, 1.0f, kFrames, 0});
  std::array<float, kEqBands> gains = {4, 3, 0, -2, 0, 1.5f, 0, -3, 2, 5};
  m.equalizer().setGains(gains, eq);
  std::vector<float> out(256 * 2);
  const double t0 = threadCpuSeconds();
  for (uint64_t f = 0; f < kFrames; f += 256) {
    m.render(out.data(), 256);
    sink[0] += out[f % 512];
  }
  return threadCpuSeconds() - t0;
}

double copyTenMinutes(float* sink) {
  LoopSource a(48000, 1), b(48000, 2), c(48000, 3);
  std::vector<float> out(256 * 2);
  const double t0 = threadCpuSeconds();
  for (uint64_t f = 0; f < kFrames; f += 256) {
    a.read(out.data(), 256);
    b.read(out.data(), 256);
    c.read(out.data(), 256);
    sink[0] += out[f % 512];
  }
  return threadCpuSeconds() - t0;
}

int playOnDevice(double seconds, const char* file) {
  Player p;
  if (!p.outputReady()) {
    std::fprintf(stderr, "keine Audioausgabe\n");
    return 2;
  }
  if (!p.play(file, "Bench", "", "", 0.0)) {
    std::fprintf(stderr, "%s\n", p.errorText.c_str());
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  const uint64_t c0 = p.mixer().clock();
  int joins = 0;
  double nextReport = 10.0;
  uint64_t reported = 0;
  for (double t = 0; t < seconds; t = std::chrono::duration<double>(Clock::now() - t0).count()) {
    p.tick();
    if (t >= nextReport) {
      // When the underflows happened: at the start, at the joins, or spread.
      if (p.deviceUnderflows() != reported)
        std::printf("  bis %.0f s: %llu Unterlaeufe\n", t, (unsigned long long)p.deviceUnderflows());
      reported = p.deviceUnderflows();
      nextReport += 10.0;
    }
    if (p.trackChanged) {
      p.trackChanged = false;
      ++joins;
    }
    if (p.state != PlayerState::Playing) {
      std::fprintf(stderr, "Wiedergabe endete: %s\n", p.errorText.c_str());
      return 1;
    }
    const double d = p.duration();
    if (p.nextSlot() < 0 && p.position() > d - 4.0) {
      const double fade = joins % 2 ? 2.0 : 0.0;
      if (p.preloadNext(file, TrackInfo{PlaybackKind::File, "Bench", "", "", {}}, d, 0.0f))
        p.scheduleTransition(d - fade, 0.0, fade);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  const double played = double(p.mixer().clock() - c0) / double(p.mixer().sampleRate());
  std::printf("Wiedergabe %.1f s (Wanduhr %.1f s), %d Uebergaenge, Unterlaeufe des Geraets: %llu\n", played,
              std::chrono::duration<double>(Clock::now() - t0).count(), joins,
              (unsigned long long)p.deviceUnderflows());
  return p.deviceUnderflows() == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--device") return playOnDevice(std::atof(argv[2]), argv[3]);
  float sink = 0;
  const double ref = copyTenMinutes(&sink);
  const double noEq = renderTenMinutes(false, &sink);
  const double withEq = renderTenMinutes(true, &sink);
  const double seconds = double(kFrames) / double(kRate);
  std::printf("Mixer, 10 min Audio bei 48 kHz stereo, Bloecke zu 256 Frames\n");
  std::printf("%-48s %9s %12s %12s\n", "", "CPU s", "% eines Kerns", "x Referenz");
  auto row = [&](const char* name, double t) {
    std::printf("%-48s %9.3f %11.3f%% %12.2f\n", name, t, 100.0 * t / seconds, t / ref);
  };
  row("Referenz: 3 Quellen kopieren", ref);
  row("3 Stimmen (eine 44,1->48 kHz), Blenden, ohne EQ", noEq);
  row("3 Stimmen (eine 44,1->48 kHz), Blenden, mit EQ", withEq);
  std::printf("Ziel: unter 2 %% eines Kerns mit EQ: %s\n", 100.0 * withEq / seconds < 2.0 ? "erreicht" : "VERFEHLT");
  return sink == 12345.678f ? 1 : 0;
}
