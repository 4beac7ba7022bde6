// Shared helpers of the radio stream tests: MP3 bytes made with ffmpeg in
// the test run, ICY framing with titles, pulling decoded audio as the audio
// thread does, and tone detection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "radio/RadioStream.h"

namespace quor::test {

// A sine of `seconds` as constant-rate MP3 (no tag, no info frame); empty
// when ffmpeg failed.
std::string makeMp3(double frequency, double seconds, int rate = 44100, int channels = 2, int kbps = 128);

// Audio with an ICY metadata block after every metaInt bytes: the block at
// a boundary names the latest title whose position lies at or before it
// (sent once, then empty blocks).
std::string icyFrame(const std::string& audio, int metaInt, const std::vector<std::pair<size_t, std::string>>& titles);

// Waits (polling, bounded by `limitSeconds` as a safety net) for cond.
bool waitUntil(const std::function<bool()>& cond, double limitSeconds = 20.0);

// Tone power of the left channel at `frequency`.
double tonePower(const float* stereo, size_t frames, double frequency, double rate);

// Pulls decoded frames out of the stream's data source the way the mixer
// does, but only once the ring holds them, so that no silence is played.
class Listener {
 public:
  explicit Listener(RadioStream& stream) : stream_(stream) {}
  // false when the frames did not arrive within the safety bound.
  bool pull(size_t frames);
  const std::vector<float>& last() const { return block_; }
  double rate() const { return stream_.dataSource().format().sampleRate; }

 private:
  RadioStream& stream_;
  std::vector<float> block_;
};

// The dominant one of the given tones in the last pulled block.
double dominantTone(const Listener& l, const std::vector<double>& tones);

}  // namespace quor::test
