// The LED effects and the Ambilight: the documented cases, fixed hashes of
// long runs, and a byte-for-byte comparison with an independent float32 model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScratchDir.h"
#include "led_sequence.h"
#include "light/LedEffect.h"

namespace quor {
namespace {

// Three clearly different colours, so a swapped entry or channel shows. The hashes further down
// depend on these values, and the palette is not among the data written for the reference model.
const Palette3 kPalette = {Color3{0.9f, 0.1f, 0.2f}, Color3{0.2f, 0.8f, 0.3f}, Color3{0.1f, 0.3f, 1.0f}};
const Palette3 kBlack = {};

// Xors in each byte and then multiplies, so the order of bytes counts as well as their values. The
// product wraps modulo 2^64, which unsigned arithmetic defines. Passing the last result back in as
// h chains the frames of a run into one hash.
uint64_t fnv(uint64_t h, const LedBytes& bytes) {
  for (const LedColor& c : bytes)
    for (uint8_t b : c) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Only musicPresent differs from a default frame; the tests use it where no bands and no beat
// pulse are wanted.
AnalysisFrame quietFrame() {
  AnalysisFrame a;
  a.section.musicPresent = true;
  return a;
}

TEST(LedColour, SaturationGammaAndGradient) {
  struct Case {
    Color3 in, out;
  };
  // The largest channel stays and the others move away from it by one factor: in the first case
  // the distances 0.5 and 0.8 grow to 0.5376 and 0.8602, about 1.075 times each. Grey has no
  // distance to grow, full green has no room left, and black must come through without a division
  // by its zero maximum.
  const Case cases[] = {
      {{1.0f, 0.5f, 0.2f}, {1.0f, 0.4624f, 0.1398f}},
      {{0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {{0.0f, 0.6f, 0.0f}, {0.0f, 0.6f, 0.0f}},
  };
  for (const Case& c : cases) {
    const Color3 got = boostSaturation(c.in);
    EXPECT_NEAR(got.r, c.out.r, 1e-4f);
    EXPECT_NEAR(got.g, c.out.g, 1e-4f);
    EXPECT_NEAR(got.b, c.out.b, 1e-4f);
  }
  // Half intensity gives 55 and not 127 because of the gamma curve: 0.5 to the power 2.2 is about
  // 0.218, times 255 about 55.5. The value 2.0 in the next check must stop at 255 and not wrap
  // round in the byte.
  EXPECT_EQ(toLedBytes({0.5f, 0.5f, 0.5f}, 1.0f), (LedColor{55, 55, 55}));
  EXPECT_EQ(toLedBytes({1.0f, 0.0f, 2.0f}, 1.0f), (LedColor{255, 0, 255}));
  EXPECT_EQ(toLedBytes({1.0f, 1.0f, 1.0f}, 0.0f), (LedColor{0, 0, 0}));
  // Positions outside 0 to 1 stay at the end colours, and 0.5 hits the middle entry exactly.
  EXPECT_EQ(gradientColor(kPalette, -1.0f), kPalette[0]);
  EXPECT_EQ(gradientColor(kPalette, 0.5f), kPalette[1]);
  EXPECT_EQ(gradientColor(kPalette, 2.0f), kPalette[2]);
}

TEST(LedEffectRender, EmptyStripAndDirectionsLayTheHalfPicture) {
  const auto seq = test::ledSequence();
  LedEffectParams p;
  p.effect = 0;
  // A strip length of zero or less must give an empty result, not a huge size from converting a
  // negative number.
  for (int n : {0, -3}) {
    LedEffect e;
    EXPECT_TRUE(e.render(seq[50].frame, kPalette, n, p, 0.016f).empty());
  }
  // Direction 2 and 3 draw the effect once on (n + 1) / 2 LEDs; the same
  // picture drawn from the start on that many LEDs shows it directly.
  struct Case {
    int n, direction;
    std::vector<int> from;
  };
  // from[i] is the LED of the plain picture that LED i must show. With 5 LEDs the effect is drawn
  // on 3: direction 2 puts its start in the middle and runs outward, direction 3 starts at both
  // ends and meets in the middle. Direction 1 simply reverses the strip.
  const Case cases[] = {{5, 2, {2, 1, 0, 1, 2}}, {5, 3, {0, 1, 2, 1, 0}}, {1, 2, {0}}, {4, 1, {3, 2, 1, 0}}};
  for (const Case& c : cases) {
    // Effects carry state from frame to frame, so each side has its own engine and both get the
    // same frames and times. Twenty frames in a row also show that the mirrored strip does not
    // advance its state differently.
    LedEffect mapped, plain;
    LedEffectParams pm = p, pp = p;
    pm.direction = c.direction;
    pp.direction = 0;
    const int count = c.direction >= 2 ? (c.n + 1) / 2 : c.n;
    for (int f = 40; f < 60; ++f) {
      const LedBytes a = mapped.render(seq[f].frame, kPalette, c.n, pm, seq[f].dt);
      const LedBytes b = plain.render(seq[f].frame, kPalette, count, pp, seq[f].dt);
      ASSERT_EQ(a.size(), static_cast<size_t>(c.n));
      for (int i = 0; i < c.n; ++i) EXPECT_EQ(a[i], b[c.from[i]]) << "n " << c.n << " dir " << c.direction << " led " << i;
    }
  }
}

TEST(LedEffectRender, SpectrumWithoutBandsFadesToBlack) {
  const auto seq = test::ledSequence();
  LedEffect e;
  LedEffectParams p;
  p.effect = 0;
  p.direction = 0;
  // Lights the strip first. The check that lit is above 0 matters, since a strip that was dark all
  // along would pass the fade test below.
  for (int f = 30; f < 40; ++f) e.render(seq[f].frame, kPalette, 30, p, 0.016f);
  AnalysisFrame none = quietFrame();
  int lit = 0;
  for (const LedColor& c : e.bytes()) lit += c[0] + c[1] + c[2];
  ASSERT_GT(lit, 0);
  // 400 frames of 0.016 s are 6.4 s of fading. The end must be exactly zero in each channel, with
  // no faint remainder left glowing.
  for (int f = 0; f < 400; ++f) e.render(none, kPalette, 30, p, 0.016f);
  for (const LedColor& c : e.bytes()) EXPECT_EQ(c, (LedColor{0, 0, 0}));
}

TEST(LedEffectRender, FireRunsAtMostFourStepsAndDropsTheRest) {
  const auto seq = test::ledSequence();
  LedEffectParams p;
  p.effect = 6;
  p.direction = 0;
  // All renders use this one frame, so only the time passed in differs. The equalities below also
  // need fresh engines to behave alike: the same input has to give the same flames.
  const AnalysisFrame& a = seq[60].frame;
  // 12 steps due, 4.2 due and 4.8 due all run four; 3 due runs three.
  LedEffect e12, e42, e48, e3;
  // Fire advances 60 steps a second: 0.2 s makes 12, 0.07 s 4.2, 0.08 s 4.8 and 0.05 s 3. The
  // result is kept as a copy, because e12 renders again further down.
  const LedBytes b12 = e12.render(a, kPalette, 40, p, 0.2f);
  EXPECT_EQ(b12, e42.render(a, kPalette, 40, p, 0.07f));
  EXPECT_EQ(b12, e48.render(a, kPalette, 40, p, 0.08f));
  EXPECT_NE(b12, e3.render(a, kPalette, 40, p, 0.05f));
  // The 8 steps beyond the cap are dropped: half a step more runs none.
  EXPECT_EQ(b12, e12.render(a, kPalette, 40, p, 1.0f / 120.0f));
  // A full step is due here, so the picture has to move on; this shows that the cap does not
  // freeze the fire.
  EXPECT_NE(b12, e42.render(a, kPalette, 40, p, 1.0f / 60.0f));
}

TEST(LedEffectRender, AutoWithoutMusicBreathesWhateverTheSection) {
  const auto seq = test::ledSequence();
  LedEffectParams p;
  p.effect = 8;
  LedEffect calm, varied;
  for (int f = 0; f < 120; ++f) {
    AnalysisFrame a = seq[f].frame;
    a.section.musicPresent = false;
    a.drop = false;
    a.section.impactNow = 0;
    // Copied after the changes above, so section.current is the only field in which the two runs
    // can differ. Frames 0 to 119 pass through Calm, Flow and BuildUp.
    AnalysisFrame c = a;
    c.section.current = Section::Calm;
    EXPECT_EQ(calm.render(c, kPalette, 24, p, seq[f].dt), varied.render(a, kPalette, 24, p, seq[f].dt)) << f;
  }
}

TEST(LedEffectRender, BlackPaletteDarkExceptFireAndWhiteDropFlash) {
  const auto seq = test::ledSequence();
  for (int effect = 0; effect <= 8; ++effect) {
    LedEffect e;
    LedEffectParams p;
    p.effect = effect;
    int sum = 0;
    bool grey = true;
    // Frames 20 to 119 have music but no drop or impact, so no flash can light the black picture
    // and spoil the sums.
    for (int f = 20; f < 120; ++f)
      for (const LedColor& c : e.render(seq[f].frame, kBlack, 20, p, seq[f].dt)) {
        sum += c[0] + c[1] + c[2];
        grey = grey && c[0] == c[1] && c[1] == c[2];
      }
    // Level's peak dot and the sparkles are moved toward white, so they stay
    // as grey; everything drawn from the palette itself is black.
    if (effect == 6) EXPECT_GT(sum, 0) << "fire keeps its own colours";
    else if (effect == 3 || effect == 4 || effect == 8) EXPECT_TRUE(grey) << "effect " << effect;
    else EXPECT_EQ(sum, 0) << "effect " << effect;
  }
  // The flash on a black picture shows the flash itself, fading with exp(-7 t).
  LedEffect e;
  LedEffectParams p;
  p.effect = 0;
  p.dropFlash = true;
  p.brightness = 1.0f;
  AnalysisFrame a = quietFrame();
  a.drop = true;
  float flash = 1.0f;
  for (int f = 0; f < 30; ++f) {
    // The decay comes before the drawing, so even the frame with the drop shows exp(-0.14), about
    // 0.87, and not full white. With gamma that is still a byte of at least 180.
    flash = flash * std::exp(-7.0f * 0.02f);
    const LedBytes& b = e.render(a, kBlack, 8, p, 0.02f);
    const LedColor want = flash > 0.01f ? toLedBytes({flash, flash, flash}, 1.0f) : LedColor{0, 0, 0};
    for (const LedColor& c : b) EXPECT_EQ(c, want) << f;
    if (f == 0) {
      EXPECT_GE(b[0][0], 180);
    }
    // The drop lasts one frame only; left on, it could start the flash again on each frame and
    // hide the decay.
    a.drop = false;
  }
  // Wave at a frame of minutes shifts the strip once, not minutes long.
  LedEffect w;
  p.effect = 2;
  p.dropFlash = false;
  EXPECT_EQ(w.render(seq[30].frame, kPalette, 50, p, 600.0f).size(), 50u);
}

TEST(LedEffectRender, LongRunsKeepTheirHashes) {
  const auto seq = test::ledSequence();
  const Image img = test::ledTestImage();
  struct Case {
    const char* name;
    int effect;  // -1: Ambilight
    int n, direction;
    uint64_t hash;
  };
  // Each hash covers all 300 frames of one run, so a change of a single byte anywhere shows. The
  // hashes also depend on the frame sequence, the test picture, the palette and the parameters set
  // below; changing one of those changes hashes even if the engine stays the same.
  const Case cases[] = {
      {"spectrum", 0, 60, 0, 0x97bdd47d24d627eaull},  {"pulse", 1, 60, 1, 0xa828600f018838a3ull},   {"wave", 2, 60, 2, 0xaf5a26cc72292c0full},
      {"level", 3, 61, 3, 0x258b7a8267e98d51ull},     {"glitter", 4, 60, 0, 0x01ffe4014f7a798full}, {"comet", 5, 60, 0, 0x596979ce458169feull},
      {"fire", 6, 60, 2, 0xe58fc22112d11bf7ull},      {"breathe", 7, 60, 0, 0x52c01e145ea16217ull}, {"auto", 8, 60, 2, 0x771c3a7ee981b8bfull},
      {"ambilight", -1, 30, 0, 0x9e27fdbd2f8c3844ull},
  };
  for (const Case& c : cases) {
    // A new engine for each case, since state left over from the previous effect would make the
    // hash depend on the order of the table.
    LedEffect e;
    LedEffectParams p;
    p.effect = c.effect;
    p.direction = c.direction;
    p.speed = 1.3f;
    p.trail = 0.4f;
    p.brightness = 0.9f;
    p.dropFlash = true;
    AmbilightLayout layout;
    layout.shape = 2;
    // The sides add up to 30, the LED count of the Ambilight case, so each of its LEDs has a
    // place. The other cases do not use the layout.
    layout.sides = {10, 5, 10, 5};
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < test::kLedFrames; ++f) {
      const auto& lf = seq[static_cast<size_t>(f)];
      h = fnv(h, c.effect < 0 ? e.renderAmbilight(img, lf.frame, c.n, layout, 0.9f, 0.3f, 1.0f, lf.dt)
                              : e.render(lf.frame, kPalette, c.n, p, lf.dt));
    }
    // On a mismatch the message gives the new hash in hexadecimal, the form used in the table.
    EXPECT_EQ(h, c.hash) << c.name << std::hex << " 0x" << h;
  }
}

// [Ambilight]

TEST(Ambilight, FramePositionsRunRoundTheScreen) {
  AmbilightLayout f;
  f.shape = 2;
  f.sides = {10, 5, 10, 5};
  struct Case {
    bool clockwise;
    int i;
    float u, v, nx, ny;
  };
  // LEDs sit in the middle of their share of a side: the first of 10 at 0.5 / 10 = 0.05, the first
  // of 5 at 0.1. Clockwise runs from the bottom left corner up the left side, along the top where
  // v is 1, down the right and back along the bottom. The other way round, LED i lands where
  // clockwise LED 29 - i does. nx and ny point into the picture.
  const Case cases[] = {
      {true, 0, 0.0f, 0.05f, 1, 0},   {true, 9, 0.0f, 0.95f, 1, 0},   {true, 10, 0.1f, 1.0f, 0, -1},
      {true, 14, 0.9f, 1.0f, 0, -1},  {true, 15, 1.0f, 0.95f, -1, 0}, {true, 24, 1.0f, 0.05f, -1, 0},
      {true, 25, 0.9f, 0.0f, 0, 1},   {true, 29, 0.1f, 0.0f, 0, 1},   {false, 0, 0.1f, 0.0f, 0, 1},
      {false, 4, 0.9f, 0.0f, 0, 1},   {false, 5, 1.0f, 0.05f, -1, 0}, {false, 15, 0.9f, 1.0f, 0, -1},
      {false, 20, 0.0f, 0.95f, 1, 0}, {false, 29, 0.0f, 0.05f, 1, 0},
  };
  for (const Case& c : cases) {
    f.clockwise = c.clockwise;
    const EdgePoint p = edgePosition(f, c.i, 40);
    EXPECT_TRUE(p.valid) << c.i;
    EXPECT_NEAR(p.u, c.u, 1e-6f) << c.clockwise << " " << c.i;
    EXPECT_NEAR(p.v, c.v, 1e-6f) << c.clockwise << " " << c.i;
    EXPECT_EQ(p.nx, c.nx);
    EXPECT_EQ(p.ny, c.ny);
  }
  for (bool cw : {true, false}) {
    f.clockwise = cw;
    // The strip has 40 LEDs but the frame only 30 places, numbered 0 to 29, so LED 30 is the first
    // without one.
    EXPECT_FALSE(edgePosition(f, 30, 40).valid);
  }
  AmbilightLayout line;
  // A single LED sits in the middle of the top line, and turning the line round must not move it.
  for (bool reverse : {false, true}) {
    line.reverse = reverse;
    const EdgePoint p = edgePosition(line, 0, 1);
    EXPECT_EQ(p.u, 0.5f);
    EXPECT_EQ(p.v, 1.0f);
    EXPECT_EQ(p.ny, -1.0f);
  }
  // Line still has reverse set from the last pass of the loop. That is why LED 0 of 4 is at 1 -
  // 0.125 = 0.875 and not at 0.125.
  line.shape = 1;
  EXPECT_EQ(edgePosition(line, 0, 4).v, 0.0f);
  EXPECT_FLOAT_EQ(edgePosition(line, 0, 4).u, 0.875f);
  f.sides = {0, 0, -4, 0};  // a frame without sides is the top line
  EXPECT_EQ(edgePosition(f, 1, 2).v, 1.0f);
}

TEST(Ambilight, TinyShortAndMissingPictures) {
  AnalysisFrame a = quietFrame();
  AmbilightLayout layout;
  Image one;
  one.width = one.height = 1;
  one.pixels = {200, 100, 30, 255};
  LedEffect e;
  // Smoothing 0 at a long frame follows at once; without a beat pulse the
  // beat option leaves 0.8 of the gain.
  const LedBytes& b = e.renderAmbilight(one, a, 6, layout, 0.8f, 0.0f, 1.0f, 5.0f);
  // The gain is 0.8 * 0.8 = 0.64. The saturation boost is applied to the colour before the gain
  // and the gamma, and with one pixel all six LEDs must agree.
  const LedColor want = toLedBytes(boostSaturation({200 / 255.0f, 100 / 255.0f, 30 / 255.0f}), 0.64f);
  for (const LedColor& c : b) EXPECT_EQ(c, want);

  // A picture shorter than its size says, and none at all, fade to black.
  Image shortImg = test::ledTestImage(8, 4);
  // One byte less than the 128 that 8 x 4 RGBA needs, while width and height stay as they were.
  // Going by the size alone, a reader would run past the end of the pixels.
  shortImg.pixels.resize(8 * 4 * 4 - 1);
  int before = 0;
  for (const LedColor& c : e.bytes()) before += c[0];
  int last = before;
  for (int f = 0; f < 60; ++f) {
    const LedBytes& d = e.renderAmbilight(f % 2 ? shortImg : Image{}, a, 6, layout, 0.8f, 1.0f, 1.0f, 0.05f);
    int now = 0;
    for (const LedColor& c : d) now += c[0];
    // Equal is allowed because a slow fade can round to the same byte in two frames. The strict
    // check after the loop makes sure that the strip did get darker.
    EXPECT_LE(now, last);
    last = now;
  }
  EXPECT_LT(last, before);
  EXPECT_TRUE(e.renderAmbilight(one, a, 0, layout, 1, 0, 0, 0.1f).empty());
}

// [Reference model]

void writeFloats(std::ofstream& out, std::initializer_list<float> v) {
  for (float f : v) out.write(reinterpret_cast<const char*>(&f), sizeof f);
}

// The frames, the picture and the engine's bytes go to files; the model
// recomputes them in float32 numpy and must agree on every byte.
TEST(LedReference, IndependentModelAgreesByteForByte) {
  const std::filesystem::path root = test::makeScratchDir("led-model");
  ASSERT_FALSE(root.empty());
  // Only holds a copy of the path and deletes nothing when it goes out of scope; the directory is
  // removed at the end of the test.
  struct Dir { std::filesystem::path p; const std::filesystem::path& path() const { return p; } } dir{root};
  const auto seq = test::ledSequence();
  {
    // The inner scope closes the file, and so flushes it, before the model is started.
    std::ofstream out(dir.path() / "frames.f32", std::ios::binary);
    for (const auto& lf : seq) {
      const AnalysisFrame& a = lf.frame;
      // One record is these 15 floats and then the 96 bands: 111 floats or 444 bytes, and 133200
      // bytes for 300 frames. Flags become 0 or 1, and the section goes out as its enum number, so
      // reordering that enum changes the data.
      writeFloats(out, {lf.dt, a.level, a.bass, a.high, a.beatPulse, a.beat ? 1.0f : 0.0f, a.bpm, a.dynamics,
                        a.drop ? 1.0f : 0.0f, a.section.onsetHigh, a.section.buildUp, a.section.breath,
                        a.section.impactNow, static_cast<float>(a.section.current),
                        a.section.musicPresent ? 1.0f : 0.0f});
      out.write(reinterpret_cast<const char*>(lf.bands.data()), static_cast<std::streamsize>(lf.bands.size() * 4));
    }
  }
  const Image img = test::ledTestImage();
  std::ofstream(dir.path() / "image.u8", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.pixels.data()), static_cast<std::streamsize>(img.pixels.size()));

  struct Run {
    std::string name;
    int effect, n, direction;
    AmbilightLayout layout;
  };
  // The layouts aim at the awkward cases: a start offset of 1 with 34 LEDs for 30 places, a
  // negative offset running counterclockwise, and a reversed bottom line.
  AmbilightLayout frame;
  frame.shape = 2;
  frame.sides = {10, 5, 10, 5};
  frame.start = 1;
  AmbilightLayout ccw = frame;
  ccw.clockwise = false;
  ccw.start = -3;
  AmbilightLayout bottom;
  bottom.shape = 1;
  bottom.reverse = true;
  // The numbers in an effect's name are its direction and LED count: level_3_61 is direction 3 on
  // 61 LEDs. Names also serve as file names and as the first field in runs.txt, where a space
  // would shift the fields after it.
  const Run runs[] = {
      {"spectrum_0_60", 0, 60, 0, {}}, {"spectrum_2_61", 0, 61, 2, {}}, {"level_0_60", 3, 60, 0, {}},
      {"level_3_61", 3, 61, 3, {}},    {"fire_0_60", 6, 60, 0, {}},     {"fire_1_45", 6, 45, 1, {}},
      {"pulse_0_60", 1, 60, 0, {}},    {"wave_2_60", 2, 60, 2, {}},     {"glitter_0_60", 4, 60, 0, {}},
      {"comet_0_60", 5, 60, 0, {}},    {"breathe_0_60", 7, 60, 0, {}},  {"auto_0_60", 8, 60, 0, {}},
      {"amb_frame_cw", -1, 34, 0, frame}, {"amb_frame_ccw", -1, 30, 0, ccw}, {"amb_bottom", -1, 25, 0, bottom},
  };
  std::ofstream list(dir.path() / "runs.txt");
  for (const Run& r : runs) {
    LedEffect e;
    LedEffectParams p;
    p.effect = r.effect;
    p.direction = r.direction;
    p.speed = 1.3f;
    p.trail = 0.4f;
    p.brightness = 0.9f;
    p.dropFlash = true;
    std::ofstream out(dir.path() / (r.name + ".u8"), std::ios::binary);
    for (const auto& lf : seq) {
      const LedBytes& b = r.effect < 0 ? e.renderAmbilight(img, lf.frame, r.n, r.layout, 0.9f, 0.3f, 1.0f, lf.dt)
                                       : e.render(lf.frame, kPalette, r.n, p, lf.dt);
      // Three bytes per LED, frame after frame with nothing in between: a run of 60 LEDs fills 300
      // * 60 * 3 = 54000 bytes.
      out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size() * 3));
    }
    // One line per run with the fields separated by spaces and the two flags as 0 or 1. Speed,
    // trail, brightness and the Ambilight settings are not among them.
    list << r.name << ' ' << r.effect << ' ' << r.n << ' ' << r.direction << ' ' << r.layout.shape << ' '
         << r.layout.sides[0] << ' ' << r.layout.sides[1] << ' ' << r.layout.sides[2] << ' ' << r.layout.sides[3]
         << ' ' << r.layout.start << ' ' << r.layout.clockwise << ' ' << r.layout.reverse << '\n';
  }
  // The stream would otherwise stay open until the test ends, and the model could find a list that
  // is not fully written.
  list.close();

  // The colour functions over a grid of inputs.
  {
    std::ofstream out(dir.path() / "colours.f32", std::ios::binary);
    std::ofstream bytes(dir.path() / "colours.u8", std::ios::binary);
    for (int i = 0; i < 500; ++i) {
      // Red runs from -0.05 to just under 1.05 and t from -0.1 to just under 1.1, so the grid also
      // covers the clamping at both ends. At i = 0, for instance, r is -0.05 and t is -0.1.
      const float r = std::fmod(static_cast<float>(i) * 0.137f, 1.1f) - 0.05f;
      const float g = std::fmod(static_cast<float>(i) * 0.071f, 1.0f);
      const float b = std::fmod(static_cast<float>(i) * 0.293f, 1.0f);
      const float t = std::fmod(static_cast<float>(i) * 0.0191f, 1.2f) - 0.1f;
      const Color3 gr = gradientColor(kPalette, t);
      const Color3 bo = boostSaturation({r, g, b});
      writeFloats(out, {r, g, b, t, gr.r, gr.g, gr.b, bo.r, bo.g, bo.b});
      const LedColor lb = toLedBytes({r, g, b}, 0.85f);
      bytes.write(reinterpret_cast<const char*>(lb.data()), 3);
    }
  }
  // QUOR_LED_PNG names a folder that gets every run as a picture.
  std::string cmd = "/usr/bin/python3 " QUOR_SOURCE_DIR "/tests/light/led_model.py " + dir.path().string();
  // The option is added only when the variable is set and not empty; otherwise --png would stand
  // there without its folder.
  if (const char* png = std::getenv("QUOR_LED_PNG"); png && *png) cmd += std::string(" --png ") + png;
  // Any exit code but 0 fails the test, whether the model disagrees or the script cannot be run.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // After a failure the directory stays, so that the frames and the bytes of each run can be
  // examined.
  if (!HasFailure()) std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quor
