// A media controller driven offline: no device and no session reader; the
// test renders the mixer, pumps the decoder and runs the frame update
// itself. Test music is written as WAV files by the tests.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "BeatTrack.h"
#include "TestDirs.h"
#include "audio/MediaController.h"

namespace quor::test {

inline constexpr uint32_t kRigRate = 44100;

// Interleaved stereo floats as a 16-bit WAV file.
inline bool writeStereoWav(const std::filesystem::path& path, const std::vector<float>& interleaved,
                           uint32_t rate = kRigRate) {
  SF_INFO info{};
  info.samplerate = int(rate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const sf_count_t frames = sf_count_t(interleaved.size() / 2);
  const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
  sf_close(f);
  return ok;
}

// A quiet sine of `seconds` on both channels.
inline std::filesystem::path toneFile(const std::filesystem::path& dir, const std::string& name, double seconds,
                                      double hz = 440.0) {
  std::vector<float> s(size_t(seconds * kRigRate) * 2);
  for (size_t i = 0; i < s.size() / 2; ++i)
    s[2 * i] = s[2 * i + 1] = float(0.2 * std::sin(2.0 * std::numbers::pi * hz * double(i) / kRigRate));
  const auto path = dir / name;
  return writeStereoWav(path, s) ? path : std::filesystem::path();
}

// The clicks of beatClicks at the rig's rate, interleaved stereo, in the
// left (channel 0) or the right (channel 1) channel only.
inline std::vector<float> beatTrack(double seconds, double bpm, double start, double end, int channel) {
  const std::vector<float> mono = beatClicks(kRigRate, seconds, bpm, start, end);
  std::vector<float> out(mono.size() * 2, 0.0f);
  for (size_t i = 0; i < mono.size(); ++i) out[i * 2 + size_t(channel)] = mono[i];
  return out;
}

struct ControllerRig {
  std::filesystem::path dir;
  std::unique_ptr<MediaController> media;
  std::vector<float> out;  // everything rendered, interleaved stereo
  bool keepOutput = false;
  // Waits for a running edge analysis before each update, as the seconds of
  // real playback would give it time to finish.
  bool awaitAnalysis = true;

  explicit ControllerRig(const std::string& name) {
    dir = scratchDir("controller-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "music");
    open();
  }
  ~ControllerRig() {
    media.reset();
    std::filesystem::remove_all(dir);
  }
  void open() {
    media.reset();
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.player.offlineRate = kRigRate;
    o.player.offlineChannels = 2;
    o.mediaSession = false;
    media = std::make_unique<MediaController>(dir / "data", std::move(o));
  }
  Player& player() { return media->player; }

  // Renders `seconds` in blocks of 512 frames with a decoder pump and a frame
  // update each; `each` (when given) runs after every update and may stop.
  void run(double seconds, const std::function<bool()>& each = {}) {
    std::vector<float> buf(512 * 2);
    uint64_t frames = uint64_t(std::llround(seconds * kRigRate));
    while (frames > 0) {
      const uint64_t n = std::min<uint64_t>(512, frames);
      player().pumpDecoder();
      player().mixer().render(buf.data(), n);
      if (keepOutput) out.insert(out.end(), buf.begin(), buf.begin() + long(n * 2));
      if (awaitAnalysis && media->edgeFuture.valid()) media->edgeFuture.wait();
      media->update();
      frames -= n;
      if (each && !each()) return;
    }
  }
  // Runs until `done` holds, at most `limit` seconds; false when it never did.
  bool runUntil(const std::function<bool()>& done, double limit) {
    bool hit = false;
    run(limit, [&] { return !(hit = done()); });
    return hit;
  }
  double renderedSeconds() const { return double(out.size() / 2) / kRigRate; }
};

}  // namespace quor::test
