// Background loudness measurement: integrated loudness after BS.1770 of each
// track without a track gain tag, stored as the gain to -18 LUFS.
//
// [SECTION] Meter
// [SECTION] Gating
// [SECTION] Measurement thread
#include "library/Library.h"

#include "app/base/Log.h"
#include "audio/DecodeFile.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quor {
namespace fs = std::filesystem;

// [SECTION] Meter

std::unique_ptr<LoudnessMeter> makeLoudnessMeter(uint32_t rate, uint32_t channelCount) {
  auto m = std::make_unique<LoudnessMeter>();
  // At least 1, because addSamples uses it as the stride from frame to frame; only the first two
  // channels are filtered.
  m->channels = std::max<uint64_t>(channelCount, 1);
  m->filteredChannels = std::min<uint64_t>(m->channels, 2);
  m->subBlockFrames = std::max<uint64_t>(rate / 10, 1);
  // The filters are designed at the file's own rate. Only where that rate
  // puts the shelf at or past Nyquist (below 3.4 kHz) is the design done at
  // 8 kHz instead; a floor of 8 kHz for every lower rate would measure a
  // 6 kHz file almost 1 LU too loud.
  const double fs = rate > 3400 ? double(rate) : 8000.0;

  Biquad shelf;
  {
    const double Q = 0.7071752369554196;
    // Bilinear transform: K is tan(pi * f / fs) with pi already multiplied into the constant (f is
    // about 1682 Hz). Once f passes fs / 2 the tangent turns negative, hence the rate check above.
    const double K = std::tan(5284.078578647628 / fs);
    const double Vh = std::pow(10.0, 0.19999219269866736);
    const double Vb = std::pow(Vh, 0.4996667741545416);
    const double a0 = 1.0 + K / Q + K * K;
    shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
    shelf.b1 = 2.0 * (K * K - Vh) / a0;
    shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
    shelf.a1 = 2.0 * (K * K - 1.0) / a0;
    shelf.a2 = (1.0 - K / Q + K * K) / a0;
  }
  Biquad hp;
  {
    const double Q = 0.5003270373238773;
    const double K = std::tan(119.8061151453059 / fs);
    const double a0 = 1.0 + K / Q + K * K;
    hp.b0 = 1.0;
    hp.b1 = -2.0;
    hp.b2 = 1.0;
    hp.a1 = 2.0 * (K * K - 1.0) / a0;
    hp.a2 = (1.0 - K / Q + K * K) / a0;
  }
  for (int c = 0; c < 2; ++c) {
    m->preFilter[c] = shelf;
    m->highPass[c] = hp;
  }
  return m;
}

namespace {

// Transposed direct form II: z1 must take the old z2 before z2 is overwritten.
inline double run(Biquad& f, double x) {
  const double y = f.b0 * x + f.z1;
  f.z1 = f.b1 * x - f.a1 * y + f.z2;
  f.z2 = f.b2 * x - f.a2 * y;
  return y;
}

}  // namespace

// Filter state and the open sub-block carry over between calls, so the buffers may be cut at any
// frame. A last sub-block that stays unfilled is not counted, and less than 0.4 s of audio yields
// no block at all.
void LoudnessMeter::addSamples(const float* samples, uint64_t frames) {
  // Mono counts double, about +3 LU, as the same signal on two channels would.
  const double weight = filteredChannels == 1 ? 2.0 : 1.0;
  for (uint64_t i = 0; i < frames; ++i) {
    const float* frame = samples + i * channels;
    for (uint64_t j = 0; j < filteredChannels; ++j) {
      const double y = run(highPass[j], run(preFilter[j], double(frame[j])));
      subBlockSum += y * y * weight;
    }
    if (++framesInSubBlock == subBlockFrames) {
      ring[subBlockCount % 4] = subBlockSum / double(subBlockFrames);
      ++subBlockCount;
      subBlockSum = 0.0;
      framesInSubBlock = 0;
      // From the fourth sub-block on, each new one closes a 400 ms block that shares 300 ms with
      // the one before: 10 sub-blocks give 7 blocks.
      if (subBlockCount >= 4) blocks.push_back(float((ring[0] + ring[1] + ring[2] + ring[3]) * 0.25));
    }
  }
}

// [SECTION] Gating

double integratedLoudness(const std::vector<float>& blocks) {
  // Blocks hold mean-square power, and averages are taken over power, not decibels. Those above
  // -70 LUFS set a first mean; then only those less than 10 LU below it count. With half the
  // blocks at -20 and half at -40, the first mean is about -23, the gate -33 and the result -20.
  auto loudness = [](double z) { return z > 0 ? -0.691 + 10.0 * std::log10(z) : -200.0; };
  double sum = 0;
  size_t n = 0;
  for (float b : blocks) {
    const double z = b;
    if (z > 0 && loudness(z) > -70.0) sum += z, ++n;
  }
  if (n == 0) return -70.0;
  const double mean = sum / double(n);
  const double gate = mean > 0 ? -0.691 + 10.0 * std::log10(mean) - 10.0 : -210.0;
  sum = 0;
  n = 0;
  for (float b : blocks) {
    const double l = loudness(b);
    if (l > -70.0 && l > gate) sum += b, ++n;
  }
  if (n == 0) return -70.0;
  const double m2 = sum / double(n);
  if (!(m2 > 0)) return -70.0;
  return std::max(-70.0, -0.691 + 10.0 * std::log10(m2));
}

// [SECTION] Measurement thread

namespace {

bool wantsMeasure(const LibraryTrack& t) { return !t.tags.trackGain && !t.measuredGain; }

// Idle CPU and I/O classes: measuring must never be felt beside playback.
void enterBackgroundMode() {
  sched_param param{};
  ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param);
  constexpr int kIoprioWhoProcess = 1;  // a thread id counts as a process here
  constexpr int kIoprioClassIdle = 3;
  constexpr int kIoprioClassShift = 13;
  ::syscall(SYS_ioprio_set, kIoprioWhoProcess, static_cast<int>(::syscall(SYS_gettid)),
            kIoprioClassIdle << kIoprioClassShift);
}

}  // namespace

void Library::startMeasure() {
  if (!measureEnabled || scanning) return;
  // A thread that has ended stays joinable, so a finished run, told by remainingCount being 0, is
  // joined first; one still at work is left alone.
  if (measureThread.joinable() && remainingCount == 0) measureThread = std::jthread();
  if (measureThread.joinable()) return;
  const auto snap = snapshot();
  const int32_t count = int32_t(std::count_if(snap->begin(), snap->end(), wantsMeasure));
  remainingCount = count;
  if (count > 0) measureThread = std::jthread([this](std::stop_token stop) { measure(stop); });
}

// Assigning an empty jthread requests a stop and then joins. The caller must not hold the mutex:
// the thread may still need it in applyMeasurements on its way out.
void Library::stopMeasurement() { measureThread = std::jthread(); }

void Library::measure(std::stop_token stop) {
  enterBackgroundMode();
  std::vector<LoudnessResult> results;
  int measured = 0;
  auto lastApply = Clock::now();
  const auto snap = snapshot();
  for (const LibraryTrack& t : *snap) {
    if (stop.stop_requested() || scanning) break;
    if (!wantsMeasure(t)) continue;
    std::unique_ptr<LoudnessMeter> meter;
    uint32_t rate = 0, channels = 0;
    const bool ok = decodeFile(
        t.path, rate, channels, [&](uint32_t r, uint32_t c) { meter = makeLoudnessMeter(r, c); },
        [&](const float* samples, uint64_t frames) {
          if (meter) meter->addSamples(samples, frames);
          return !stop.stop_requested();
        });
    float gain = 0.0f;
    // A track at -9 LUFS gets -9 dB; silence, read as -70, would ask for 52 and is held at 20. A
    // failed decode records 0.
    if (ok && meter) gain = float(std::clamp(-18.0 - integratedLoudness(meter->blocks), -30.0, 20.0));
    // A stop also cuts the decoding short through the callback, so this reading may cover only
    // part of the track and is dropped.
    if (stop.stop_requested()) break;
    results.push_back({t.path, t.size, t.mtime, gain});
    ++measured;
    --remainingCount;
    if (results.size() >= 20 || Clock::now() - lastApply > std::chrono::seconds(30)) {
      applyMeasurements(results);
      lastApply = Clock::now();
    }
  }
  applyMeasurements(results);
  if (measured > 0) logInfo("Lautstärke-Ausgleich: {} Titel gemessen", measured);
  // Clears what an early break left over, so that startMeasure can join this thread and begin
  // anew.
  remainingCount = 0;
}

void Library::applyMeasurements(std::vector<LoudnessResult>& results) {
  if (results.empty()) return;
  std::lock_guard lock(mutex);
  LibrarySnapshot copy = *tracks;
  // The search relies on the list being ordered by comparePaths. A track that has left the list,
  // or whose size or mtime differs from when it was measured, gets no gain.
  for (const LoudnessResult& r : results) {
    const auto it = std::lower_bound(copy.begin(), copy.end(), r.path, [](const LibraryTrack& t, const fs::path& p) {
      return comparePaths(t.path, p) < 0;
    });
    if (it != copy.end() && pathsEqual(it->path, r.path) && it->size == r.size && it->mtime == r.mtime)
      it->measuredGain = r.gain;
  }
  publish(std::move(copy), true);
  results.clear();
}

}  // namespace quor
