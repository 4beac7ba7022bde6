// The loudness meter beside libebur128 (integrated mode only, as the meter
// measures nothing else) on the same in-memory PCM in the same run, and the
// whole-file measurement (decode + meter) beside
// "ffmpeg -af ebur128=peak=none -f null -" on the same files.
//   bench_loudness [files...]   (without files, three-minute sox files are made)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <ebur128.h>

#include "BenchTiming.h"
#include "audio/DecodeFile.h"
#include "library/Library.h"

namespace fs = std::filesystem;

namespace {

using quor::bench::bestSeconds;

// The meter can only be made once the decoder has reported rate and channel count, so the first
// callback creates it and the second relies on that having happened. If the format callback never
// ran, meter is still null and the result is -70.0 instead of a measurement.
double measureFile(const fs::path& p) {
  std::unique_ptr<quor::LoudnessMeter> meter;
  uint32_t rate = 0, ch = 0;
  quor::decodeFile(
      p, rate, ch, [&](uint32_t r, uint32_t c) { meter = quor::makeLoudnessMeter(r, c); },
      [&](const float* s, uint64_t n) {
        meter->addSamples(s, n);
        return true;
      });
  return meter ? quor::integratedLoudness(meter->blocks) : -70.0;
}

}  // namespace

int main(int argc, char** argv) {
  // In memory: ten minutes of 48 kHz stereo.
  const uint32_t rate = 48000;
  // Widened before the multiplication: 48000 * 600 is 28,800,000 frames, or 57,600,000 interleaved
  // floats.
  const size_t frames = size_t(rate) * 600;
  std::vector<float> pcm(frames * 2);
  // The fixed seed gives the same generator sequence in each run.
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0.f, 0.05f);
  for (size_t i = 0; i < frames; ++i) {
    // 0.0654 rad per frame at 48 kHz is a tone of about 500 Hz.
    const float s = 0.3f * std::sin(float(i) * 0.0654f) + noise(rng);
    pcm[2 * i] = s;
    pcm[2 * i + 1] = 0.8f * s + noise(rng);
  }
  double ours = 0, theirs = 0;
  const double tOurs = bestSeconds(3, [&] {
    auto m = quor::makeLoudnessMeter(rate, 2);
    // A fresh meter per repetition keeps blocks from adding up across runs. 28,800,000 frames make
    // 7,031 full chunks and a last one of 1,024, which the min cuts to size.
    for (size_t at = 0; at < frames; at += 4096) m->addSamples(&pcm[2 * at], std::min<size_t>(4096, frames - at));
    ours = quor::integratedLoudness(m->blocks);
  });
  const double tTheirs = bestSeconds(3, [&] {
    // Set-up, result and teardown are inside the timed part, as the meter's creation is on our
    // side.
    ebur128_state* st = ebur128_init(2, rate, EBUR128_MODE_I);
    for (size_t at = 0; at < frames; at += 4096)
      ebur128_add_frames_float(st, &pcm[2 * at], std::min<size_t>(4096, frames - at));
    ebur128_loudness_global(st, &theirs);
    ebur128_destroy(&st);
  });
  std::printf("in memory, 10 min 48 kHz stereo: ours %.3f s (%.2f LUFS), libebur128 %.3f s (%.2f LUFS), ratio %.2fx (aim >= 1x)\n",
              tOurs, ours, tTheirs, theirs, tTheirs / tOurs);

  std::vector<fs::path> files;
  // Stays empty when files are named on the command line; the removal at the end depends on that,
  // so a user's own files are not touched.
  fs::path work;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) {
    // The process id keeps simultaneous runs out of each other's directory.
    work = fs::temp_directory_path() / ("quorvant-bench-loudness-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::string wav = (work / "long.wav").string();
    if (std::system(("sox -R -n -r 44100 -c 2 -b 16 " + wav + " synth 180 sine 220-880 pinknoise vol 0.5").c_str()) != 0)
      return 1;
    std::system(("flac -s -f -o " + (work / "long.flac").string() + " " + wav).c_str());
    std::system(("lame --quiet -b 192 " + wav + " " + (work / "long.mp3").string()).c_str());
    files = {work / "long.wav", work / "long.flac", work / "long.mp3"};
  }
  std::printf("%-10s %9s %9s %7s\n", "file", "ours_s", "ffmpeg_s", "ratio");
  for (const fs::path& f : files) {
    double l = 0;
    const double a = bestSeconds(3, [&] { l = measureFile(f); });
    const std::string cmd = "ffmpeg -nostdin -v error -i '" + f.string() + "' -af ebur128=peak=none -f null - 2>/dev/null";
    // This time includes starting a shell and ffmpeg for each repetition, whereas measureFile runs
    // inside this process.
    const double b = bestSeconds(3, [&] { (void)std::system(cmd.c_str()); });
    std::printf("%-10s %9.3f %9.3f %6.2fx  (%.2f LUFS)\n", f.filename().c_str(), a, b, b / a, l);
  }
  if (!work.empty()) fs::remove_all(work);
  return 0;
}
