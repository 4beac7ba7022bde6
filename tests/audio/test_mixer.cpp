// The mixing engine driven offline through render(): exact start and stop
// frames, fade curves, crossfade sums, gapless joins, pause, seek, rate
// conversion, channel mapping, the tap and the hand-back of sources.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/DataSource.h"
#include "audio/Mixer.h"
#include "audio/SampleBuffer.h"

using namespace quor;

namespace {

// Samples are interleaved, so the vector needs frames × channels values.
std::unique_ptr<MemorySource> constant(float value, uint64_t frames, uint32_t channels = 1, uint32_t rate = 48000) {
  return std::make_unique<MemorySource>(rate, channels, std::vector<float>(frames * channels, value));
}

// Renders `frames` frames in uneven pieces, so that the engine's own
// sub-blocks and the caller's blocks never line up.
std::vector<float> renderFrames(Mixer& m, uint64_t frames) {
  std::vector<float> out(frames * m.channels());
  static const uint64_t pieces[] = {97, 256, 1, 300, 33, 511};
  uint64_t done = 0;
  // The sizes repeat every 1198 frames and include a block of a single frame. The last piece is
  // cut to what is left: for 3000 frames the sixteenth piece renders 250 of its 300.
  for (int i = 0; done < frames; ++i) {
    uint64_t n = std::min(pieces[i % 6], frames - done);
    m.render(out.data() + done * m.channels(), n);
    done += n;
  }
  return out;
}

// Picks one channel out of interleaved samples, starting at c and stepping by the channel count.
std::vector<float> channel(const std::vector<float>& x, uint32_t channels, uint32_t c) {
  std::vector<float> out;
  for (size_t i = c; i < x.size(); i += channels) out.push_back(x[i]);
  return out;
}

// The holder owns the mixer and must outlive the returned reference. With one channel, an index
// into the output is also a frame number, and sources at 48000 Hz are not resampled.
Mixer& monoMixer(std::unique_ptr<Mixer>& holder) {
  holder = std::make_unique<Mixer>();
  holder->configure(48000, 1);
  return *holder;
}

}  // namespace

TEST(Mixer, StartsAndStopsOnTheExactFrame) {
  std::unique_ptr<Mixer> h;
  Mixer& m = monoMixer(h);
  m.load(0, std::make_unique<SineSource>(48000, 1, 440.0, 0.5f));
  m.setStartFrame(0, 1000);
  m.setStopFrame(0, 1700);
  m.start(0);
  SineSource ref(48000, 1, 440.0, 0.5f);
  auto out = renderFrames(m, 3000);
  for (uint64_t f = 0; f < 3000; ++f) {
    // The start frame is included and the stop frame is not. The source does not run on while it
    // waits, so frame 1000 plays its sample 0, and the cursor ends at 1700 - 1000 = 700.
    float want = (f >= 1000 && f < 1700) ? ref.sampleAt(f - 1000) : 0.0f;
    ASSERT_EQ(out[f], want) << "frame " << f;
  }
  EXPECT_EQ(m.clock(), 3000u);
  EXPECT_FALSE(m.playing(0));
  EXPECT_TRUE(m.timing(0).stopPassed);
  EXPECT_EQ(m.timing(0).cursor, 700u);
}

TEST(Mixer, FadeHasTheLinearGainAtEveryFrame) {
  std::unique_ptr<Mixer> h;
  Mixer& m = monoMixer(h);
  m.load(0, constant(1.0f, 10000));
  // The fade goes from 0 to 1 over 1000 frames, starting at engine frame 500; before that the
  // voice plays at the starting gain. At frame 1000 the fade gain is 0.5, which the volume of 0.5
  // turns into 0.25.
  m.setFade(0, VoiceFade{0.0f, 1.0f, 1000, 500});
  m.setVolume(0, 0.5f);
  m.start(0);
  auto out = renderFrames(m, 2000);
  for (uint64_t f = 0; f < 2000; ++f) {
    float g = f < 500 ? 0.0f : f >= 1500 ? 1.0f : float(f - 500) / 1000.0f;
    ASSERT_NEAR(out[f], 0.5f * g, 1e-6f) << "frame " << f;
  }
  // Stop with fade: from the present gain (1) down to 0 on the stop frame.
  m.stopWithFade(0, m.clock() + 400, 200);
  // Nothing is rendered between the call above and this line, so the clock still reads 2000. The
  // fade-out starts 200 frames before the stop frame 2400; at i = 300 the gain is 1 - 100/200 =
  // 0.5.
  const uint64_t c0 = m.clock();
  out = renderFrames(m, 600);
  for (uint64_t i = 0; i < 600; ++i) {
    uint64_t f = c0 + i;
    float g = i < 200 ? 1.0f : i >= 400 ? 0.0f : 1.0f - float(f - (c0 + 200)) / 200.0f;
    ASSERT_NEAR(out[i], 0.5f * g, 1e-6f) << "frame " << i;
  }
  EXPECT_FALSE(m.playing(0));
}

TEST(Mixer, CrossfadeSumsToFullGain) {
  std::unique_ptr<Mixer> h;
  Mixer& m = monoMixer(h);
  m.load(0, constant(1.0f, 100000));
  m.start(0);
  renderFrames(m, 1234);
  const uint64_t s = 3000, len = 4800;
  m.load(1, constant(1.0f, 100000));
  m.setStartFrame(1, s);
  m.setFade(1, VoiceFade{0.0f, 1.0f, len, s});
  m.start(1);
  // The second argument is the stop frame, so the fade-out also starts at s and runs alongside the
  // fade-in. Both are linear and their gains add up to 1, for example 0.5 + 0.5 at frame 5400.
  // Different start frames or lengths would show as a dip or a bump.
  m.stopWithFade(0, s + len, len);
  auto out = renderFrames(m, 10000);
  for (uint64_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 1.0f, 1e-6f) << "frame " << 1234 + i;
  EXPECT_FALSE(m.playing(0));
  EXPECT_TRUE(m.playing(1));
}

TEST(Mixer, GaplessJoinFromTheTimingSnapshotIsSampleExact) {
  // A sine cut into two pieces at an odd frame; the second is scheduled
  // from the first voice's snapshot while both play on.
  std::unique_ptr<Mixer> h;
  Mixer& m = monoMixer(h);
  SineSource sine(48000, 1, 997.0, 0.8f);
  const uint64_t cut = 30011, total = 60000;
  std::vector<float> a(cut), b(total - cut);
  for (uint64_t i = 0; i < cut; ++i) a[i] = sine.sampleAt(i);
  for (uint64_t i = cut; i < total; ++i) b[i - cut] = sine.sampleAt(i);
  m.load(0, std::make_unique<MemorySource>(48000, 1, a));
  m.start(0);
  auto first = renderFrames(m, 7777);
  m.load(1, std::make_unique<MemorySource>(48000, 1, b));
  VoiceTiming t = m.timing(0);
  // The snapshot pairs a source position with an engine frame, so the frames left until the cut
  // can be added to the engine frame: 7777 + (30011 - 7777) = 30011.
  const uint64_t startFrame = t.engineFrame + (cut - t.cursor);
  m.setStartFrame(1, startFrame);
  // Stop and start share one frame: the first voice no longer plays it and the second already
  // does, so no sample is missing or doubled.
  m.setStopFrame(0, startFrame);
  m.start(1);
  auto rest = renderFrames(m, total - 7777 + 100);
  first.insert(first.end(), rest.begin(), rest.end());
  for (uint64_t i = 0; i < total; ++i) ASSERT_EQ(first[i], sine.sampleAt(i)) << "frame " << i;
  EXPECT_EQ(first[total], 0.0f);
}

TEST(Mixer, PauseHoldsTheSourceAndSeekMovesIt) {
  std::unique_ptr<Mixer> h;
  Mixer& m = monoMixer(h);
  // Each sample holds its own frame number, so an output value tells which source frame was read.
  // Floats represent integers of this size exactly.
  std::vector<float> ramp(20000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i);
  m.load(0, std::make_unique<MemorySource>(48000, 1, ramp));
  m.start(0);
  auto out = renderFrames(m, 1000);
  EXPECT_EQ(out[999], 999.0f);
  m.stop(0);
  out = renderFrames(m, 500);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(m.timing(0).cursor, 1000u);
  m.start(0);
  out = renderFrames(m, 10);
  EXPECT_EQ(out[0], 1000.0f);
  // The seek is only noted here; the next render carries it out, and until then seekPending()
  // reports the target.
  m.seek(0, 15000);
  uint64_t pending = 0;
  EXPECT_TRUE(m.seekPending(0, &pending));
  EXPECT_EQ(pending, 15000u);
  out = renderFrames(m, 10);
  EXPECT_FALSE(m.seekPending(0));
  EXPECT_EQ(out[0], 15000.0f);
  // The ten frames before moved the source to 15010, which leaves 4990. The last sample is
  // therefore at index 4989, and silence follows.
  out = renderFrames(m, 6000);
  EXPECT_EQ(out[4989], 19999.0f);
  EXPECT_EQ(out[4990], 0.0f);
  EXPECT_TRUE(m.atEnd(0));
  EXPECT_FALSE(m.playing(0));
  // A seek back clears the end.
  m.seek(0, 0);
  EXPECT_FALSE(m.atEnd(0));
  // There is no start() here: the seek alone makes the voice that ran out play again.
  out = renderFrames(m, 10);
  EXPECT_EQ(out[3], 3.0f);
}

TEST(Mixer, ResamplesAnotherRate) {
  auto m = std::make_unique<Mixer>();
  m->configure(48000, 2);
  const uint64_t len = 44100;
  m->load(0, std::make_unique<SineSource>(44100, 2, 1000.0, 0.5f, len));
  m->start(0);
  auto out = renderFrames(*m, 50000);
  auto left = channel(out, 2, 0);
  // One second of source is one second of output, at the same pitch.
  uint64_t last = 0;
  for (uint64_t i = 0; i < left.size(); ++i)
    if (left[i] != 0.0f) last = i;
  EXPECT_NEAR(double(last), 48000.0, 3.0);
  int crossings = 0;
  // A sine changes sign twice per period, so 1000 Hz gives 2000 changes in one second of output. A
  // wrong conversion ratio would shift this count along with the length.
  for (uint64_t i = 1; i < 48000; ++i) crossings += (left[i - 1] < 0) != (left[i] < 0);
  EXPECT_NEAR(crossings, 2000, 2);
  // Linear interpolation of a 1 kHz tone stays within a small error.
  SineSource ref(48000, 1, 1000.0, 0.5f);
  double err = 0;
  // The edges are left out. In theory linear interpolation is off by up to amplitude ×
  // (2π·1000/44100)²/8, about 0.0013 here, so the limit of 0.01 leaves room.
  for (uint64_t i = 100; i < 47000; ++i) err = std::max(err, double(std::fabs(left[i] - ref.sampleAt(i))));
  EXPECT_LT(err, 0.01);
  EXPECT_TRUE(m->atEnd(0));
}

TEST(Mixer, MapsChannels) {
  struct Case {
    uint32_t in, out;
    std::vector<float> frame;
    std::vector<float> want;
  };
  const float k = 0.70710678f;
  // Mono goes to every output, and a mono output gets the average of its inputs: 2.1 / 6 = 0.35
  // for six channels. Stereo into four leaves the extra outputs silent. From six to two, the
  // fourth channel is dropped, which its value of 9 would reveal, and dividing by 1 + 2k keeps
  // full-scale input within full scale.
  const std::vector<Case> cases = {
      {1, 2, {0.5f}, {0.5f, 0.5f}},
      {1, 6, {0.5f}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
      {2, 1, {0.2f, 0.6f}, {0.4f}},
      {2, 2, {0.2f, 0.6f}, {0.2f, 0.6f}},
      {2, 4, {0.2f, 0.6f}, {0.2f, 0.6f, 0.0f, 0.0f}},
      {6, 1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0.35f}},
      {6, 2, {0.1f, 0.2f, 0.3f, 9.0f, 0.5f, 0.6f},
       {(0.1f + k * 0.3f + k * 0.5f) / (1 + 2 * k), (0.2f + k * 0.3f + k * 0.6f) / (1 + 2 * k)}},
  };
  for (const auto& c : cases) {
    auto m = std::make_unique<Mixer>();
    m->configure(48000, c.out);
    std::vector<float> data;
    for (int i = 0; i < 10; ++i) data.insert(data.end(), c.frame.begin(), c.frame.end());
    m->load(0, std::make_unique<MemorySource>(48000, c.in, data));
    m->start(0);
    auto out = renderFrames(*m, 5);
    // All input frames are equal, so looking at the last of the five rendered frames is enough.
    for (uint32_t ch = 0; ch < c.out; ++ch)
      EXPECT_NEAR(out[4 * c.out + ch], c.want[ch], 1e-6f) << c.in << " -> " << c.out << " channel " << ch;
  }
}

TEST(Mixer, MasterVolumeAndEqualiserReachTheTap) {
  auto m = std::make_unique<Mixer>();
  m->configure(48000, 2);
  auto tap = std::make_unique<SampleBuffer>();
  // The mixer gets a plain pointer; the test keeps ownership, and the buffer must exist as long as
  // the mixer renders into it.
  m->setTap(tap.get());
  m->setMasterVolume(0.25f);
  // 4000 frames outlast the 3000 + 500 rendered below, so the voice is still playing when the
  // equaliser is checked.
  m->load(0, constant(1.0f, 4000, 2));
  m->start(0);
  auto out = renderFrames(*m, 3000);
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(tap->left.written.load(), 3000u);
  std::vector<float> newest(100);
  tap->left.copyNewest(newest.data(), 100);
  for (float v : newest) ASSERT_EQ(v, 0.25f);
  EXPECT_TRUE(tap->stereoSource.load());
  // The equaliser runs before the master volume: a boost lowers the level
  // of a full-scale DC signal through its pre-gain.
  std::array<float, kEqBands> gains{};
  gains[5] = 6.0f;
  m->equalizer().setGains(gains, true);
  out = renderFrames(*m, 500);
  // A peaking filter leaves a constant signal practically alone, so only the pre-gain of about
  // 0.501 shows, and the level falls from 0.25 to about 0.125.
  EXPECT_NEAR(out.back(), 0.25f * m->equalizer().preGain(), 1e-3f);
  EXPECT_LT(m->equalizer().preGain(), 0.51f);
}

namespace {
// An endless mono source that reports its own destruction through a flag owned by the test. It
// never signals an end, so the voice can only fall silent through unload().
struct Watched : DataSource {
  explicit Watched(bool* gone) : gone_(gone) {}
  ~Watched() override { *gone_ = true; }
  SourceRead read(float* out, uint64_t frames) override {
    std::fill(out, out + frames, 0.1f);
    return {frames, false};
  }
  void seek(uint64_t) override {}
  AudioFormat format() const override { return {48000, 1}; }
  uint64_t cursor() const override { return 0; }
  uint64_t length() const override { return 0; }
  bool* gone_;
};
}  // namespace

TEST(Mixer, UnloadedSourceIsFreedAndTheVoiceFallsSilent) {
  std::unique_ptr<Mixer> h;
  Mixer& m = monoMixer(h);
  bool gone = false;
  m.load(2, std::make_unique<Watched>(&gone));
  m.start(2);
  EXPECT_EQ(renderFrames(m, 10)[9], 0.1f);
  m.unload(2);
  EXPECT_TRUE(gone);  // nothing was rendering: freed at once
  EXPECT_FALSE(m.loaded(2));
  EXPECT_EQ(renderFrames(m, 10)[9], 0.0f);
}
