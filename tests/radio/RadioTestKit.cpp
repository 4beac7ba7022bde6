/*
 * Builds known input for the stream tests and measures what comes out. ffmpeg renders a sine to
 * MP3 bytes, which can then be interleaved with ICY title blocks. On the receiving side, a
 * listener polls until enough decoded frames are buffered, copies them into its block, and the
 * tone functions judge that block.
 */
#include "RadioTestKit.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "AudioFixtures.h"

namespace quor::test {

std::string makeMp3(double frequency, double seconds, int rate, int channels, int kbps) {
  static int counter = 0;
  const auto path = audioFixtureDir() / ("radio-" + std::to_string(++counter) + ".mp3");
  const bool ok = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "sine=frequency=" + std::to_string(frequency) + ":sample_rate=" + std::to_string(rate) +
                               ":duration=" + std::to_string(seconds),
                           "-ac", std::to_string(channels), "-c:a", "libmp3lame", "-b:a", std::to_string(kbps) + "k",
                           "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3", path.string()});
  if (!ok) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Titles must be sorted by position, since the last one at or before the boundary wins.
std::string icyFrame(const std::string& audio, int metaInt, const std::vector<std::pair<size_t, std::string>>& titles) {
  std::string out;
  std::string sent;
  for (size_t pos = 0; pos < audio.size(); pos += size_t(metaInt)) {
    out += audio.substr(pos, size_t(metaInt));
    if (pos + size_t(metaInt) > audio.size()) break;  // no block after a short last run
    const size_t boundary = pos + size_t(metaInt);
    std::string current;
    for (const auto& [at, title] : titles)
      if (at <= boundary) current = title;
    // A lone zero length byte means no change of title.
    if (current.empty() || current == sent) {
      out += '\0';
      continue;
    }
    sent = current;
    std::string block = "StreamTitle='" + current + "';StreamUrl='';";
    // The length byte counts 16-byte units, so the text is zero-padded: a one-letter title gives
    // 29 bytes, padded to 32, length 2.
    block.resize((block.size() + 15) / 16 * 16, '\0');
    out += char(block.size() / 16);
    out += block;
  }
  return out;
}

bool waitUntil(const std::function<bool()>& cond, double limitSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Goertzel recurrence: squared magnitude at one frequency without a full transform. It is not
// divided by the frame count, so compare only blocks of equal length.
double tonePower(const float* stereo, size_t frames, double frequency, double rate) {
  const double k = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double s = stereo[2 * i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

bool Listener::pull(size_t frames) {
  // Cleared before the wait, so after a timeout last() holds silence, not the previous block.
  block_.assign(frames * 2, 0.0f);
  if (!waitUntil([&] {
        const double r = rate();
        return r > 0 && stream_.bufferedSeconds() * r >= double(frames);
      }))
    return false;
  stream_.dataSource().read(block_.data(), frames);
  return true;
}

double dominantTone(const Listener& l, const std::vector<double>& tones) {
  // Starting below zero lets the first tone win on pure silence; an empty list gives 0.
  double best = 0, bestPower = -1;
  for (double f : tones) {
    const double p = tonePower(l.last().data(), l.last().size() / 2, f, l.rate());
    if (p > bestPower) {
      bestPower = p;
      best = f;
    }
  }
  return best;
}

}  // namespace quor::test
