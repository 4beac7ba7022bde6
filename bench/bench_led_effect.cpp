// LED effects at 4,096 LEDs: microseconds per frame of every effect, Auto and
// the Ambilight over 10,000 analysis frames, beside the float32 numpy model of
// the same effects on the first frames of the same run.
//
//   bench_led_effect [frames-for-the-model]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../tests/light/led_sequence.h"
#include "light/LedEffect.h"

using namespace quor;

// Runs in two halves. First it dumps frames and the test image for the Python model and collects
// the model's timings by effect name. Then it times ten effects here and prints both figures side
// by side. Without a usable model the second half still runs and shows dashes.
int main(int argc, char** argv) {
  // Text that is not a number gives 0 here, and the command below caps the value at 300.
  const int modelFrames = argc > 1 ? std::atoi(argv[1]) : 100;
  constexpr int kLeds = 4096;
  constexpr int kFrames = 10000;
  const auto seq = test::ledSequence();
  const Image img = test::ledTestImage();
  const Palette3 palette = {Color3{0.9f, 0.1f, 0.2f}, Color3{0.2f, 0.8f, 0.3f}, Color3{0.1f, 0.3f, 1.0f}};

  // The frames for the model, as the tests dump them.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench-led-effect";
  std::filesystem::create_directories(dir);
  {
    // One record per frame, with no header: fifteen floats, then the bands. The model reads by
    // position, so a field added or moved here has to change there too. Leaving the block closes
    // the file, so its data is written out before the model starts.
    std::ofstream out(dir / "frames.f32", std::ios::binary);
    for (const auto& lf : seq) {
      const AnalysisFrame& a = lf.frame;
      const float v[15] = {lf.dt, a.level, a.bass, a.high, a.beatPulse, a.beat ? 1.0f : 0.0f, a.bpm, a.dynamics,
                           a.drop ? 1.0f : 0.0f, a.section.onsetHigh, a.section.buildUp, a.section.breath,
                           a.section.impactNow, static_cast<float>(a.section.current),
                           a.section.musicPresent ? 1.0f : 0.0f};
      out.write(reinterpret_cast<const char*>(v), sizeof v);
      out.write(reinterpret_cast<const char*>(lf.bands.data()), static_cast<std::streamsize>(lf.bands.size() * 4));
    }
    // The unnamed stream is destroyed at the end of the statement, which closes the image file
    // before the model opens it.
    std::ofstream(dir / "image.u8", std::ios::binary)
        .write(reinterpret_cast<const char*>(img.pixels.data()), static_cast<std::streamsize>(img.pixels.size()));
  }
  std::map<std::string, double> model;
  const std::string cmd = "/usr/bin/python3 " QUOR_BENCH_SOURCE_DIR "/tests/light/led_model.py --bench " +
                          dir.string() + " " + std::to_string(kLeds) + " " + std::to_string(std::min(modelFrames, 300));
  // popen succeeds even when the shell finds no Python. The first read then fails and the map
  // stays empty.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char name[32];
    double us;
    while (std::fscanf(p, "%31s %lf", name, &us) == 2) model[name] = us;
    // Waits for the model to exit, so its input folder can be removed afterwards.
    pclose(p);
  }
  std::filesystem::remove_all(dir);

  // The index is the effect number passed to the renderer, and the text is the key looked up among
  // the model's results, so both order and spelling matter.
  static const char* kNames[10] = {"spectrum", "pulse", "wave",    "level", "glitter",
                                   "comet",    "fire",  "breathe", "auto",  "ambilight"};
  std::printf("%-10s %12s %12s %8s\n", "effect", "us/frame", "model us", "ratio");
  unsigned sink = 0;
  for (int e = 0; e <= 9; ++e) {
    // A new object per effect, so none starts with the state left by the one before.
    LedEffect fx;
    LedEffectParams p;
    p.effect = e;
    p.direction = 0;
    AmbilightLayout layout;
    layout.shape = 2;
    // The last side takes the remainder, so the four add up to kLeds even when it is not divisible
    // by four; here each gets 1024.
    layout.sides = {kLeds / 4, kLeds / 4, kLeds / 4, kLeds - 3 * (kLeds / 4)};
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
      const auto& lf = seq[static_cast<size_t>(f % test::kLedFrames)];
      const LedBytes& b = e == 9 ? fx.renderAmbilight(img, lf.frame, kLeds, layout, 0.9f, 0.3f, 1.0f, lf.dt)
                                 : fx.render(lf.frame, palette, kLeds, p, lf.dt);
      // Reading one byte per frame keeps the rendering from being optimised away; the sum is
      // printed at the end for the same reason.
      sink += b[static_cast<size_t>(f) % b.size()][0];
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kFrames;
    // The ratio is model time over ours: 200 us against 5 us prints 40x.
    const auto m = model.find(kNames[e]);
    if (m != model.end()) std::printf("%-10s %12.1f %12.1f %7.0fx\n", kNames[e], us, m->second, m->second / us);
    else std::printf("%-10s %12.1f %12s %8s\n", kNames[e], us, "-", "-");
  }
  std::printf("(checksum %u)\n", sink);
  return 0;
}
