// What the fixed passes after a mode (afterglow, bloom, composite) cost, at
// 320x180 and 1280x720: the whole frame of a few light modes through the
// renderer's own timer query, once with everything on and once each without
// bloom and without afterglow, beside the mode's draw alone. The fixed part
// is the difference to the draw alone; the ratios show how it grows with the
// picture.
//   bench_fixed_passes [frames per case]
//   bench_fixed_passes --passes [frames] [ids]  where a frame's time goes:
//                                   each pass of modes 0-3 (or ids) at
//                                   1280x720 and at 320x180 (processor and
//                                   wall ms a frame)
//   bench_fixed_passes --switch [ids]   the frame of a change into each mode
//                                   (or ids) at 1280x720, first and second
//                                   visit, beside the frame after it, and a
//                                   visit after two other modes
//   bench_fixed_passes --dump DIR [ids] [WxH]   writes the 40th frame of
//                                   each mode at 1280x720 (or WxH) as
//                                   DIR/modeN.png, to compare a change
//                                   picture by picture; ids (comma-separated,
//                                   or "all") replace the default modes
// Run under a display (scripts/test-env.sh build/bench/bench_fixed_passes).

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include "BenchMusic.h"
#include "GlContext.h"
#include "render/Image.h"
#include "render/ProgramStore.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"

namespace {

using namespace quor;

// Processor time of the whole process (the software renderer's threads
// included): less disturbed by other load than the wall-clock timer.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double medianOf(std::vector<double> v) {
  if (v.empty()) return -1.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Target {
  GLuint texture = 0, framebuffer = 0;
  Target(int w, int h) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  }
  ~Target() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
  }
};

// Same music, same steps: the picture depends on nothing but the code.
// Mode ids separated by commas, or `fallback` when there are none.
std::vector<int> parseIds(const char* ids, std::vector<int> fallback) {
  if (!ids) return fallback;
  std::vector<int> modes;
  for (const char* p = ids; *p;) {
    char* end = nullptr;
    modes.push_back(int(std::strtol(p, &end, 10)));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  return modes;
}

int dumpPictures(Renderer& renderer, const char* dir, const char* ids, const char* size) {
  int w = 1280, h = 720;
  if (size != nullptr && (std::sscanf(size, "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192)) {
    std::fprintf(stderr, "bench_fixed_passes: Größe %s ist nicht BREITExHÖHE\n", size);
    return 1;
  }
  Target target(w, h);
  renderer.outputFramebuffer = target.framebuffer;
  // The light modes of the fixed-pass work and the particle modes whose
  // drawing was made cheaper.
  std::vector<int> all;
  for (int m = 0; m < kModeCount; ++m) all.push_back(m);
  const std::vector<int> modes = ids != nullptr && std::string(ids) == "all"
                                     ? all
                                     : parseIds(ids, {0, 1, 2, 3, 5, 20, 7, 9, 31, 33, 41});
  for (int mode : modes) {
    bench::Music music;
    Settings s;
    s.mode = mode;
    s.auto_resolution = false;
    for (int i = 0; i < 40; ++i) {
      const float t = 1.0f + static_cast<float>(i) / 60.0f;
      FrameInput in(music.at(t), s);
      in.time = t;
      in.dt = 1.0f / 60.0f;
      renderer.renderFrame(in, w, h);
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const std::string path = std::string(dir) + "/mode" + std::to_string(mode) + ".png";
    if (!writePng(path, w, h, rgba.data())) {
      std::fprintf(stderr, "bench_fixed_passes: %s nicht geschrieben\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

double wallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Where a whole frame's time goes: every pass of the frame ends with a
// finish, and the processor and wall time since the previous pass is booked
// to it (median over the frames). Modes 0 to 3 with the default settings at
// full internal size.
int timePasses(Renderer& renderer, int frames, const std::vector<int>& modes) {
  const int sizes[][2] = {{1280, 720}, {320, 180}};
  std::printf("Durchgänge eines Bildes (ms je Bild: Prozessorzeit / Wandzeit, Median über %d Bilder)\n", frames);
  bench::Music music;
  float t = 0.0f;
  for (const auto& size : sizes) {
    Target window(size[0], size[1]);
    renderer.outputFramebuffer = window.framebuffer;
    for (int mode : modes) {
      std::vector<std::string> names;
      std::vector<std::vector<double>> cpu, wall;
      double c0 = 0.0, w0 = 0.0;
      std::size_t pass = 0;
      bool record = false;
      renderer.passDone = [&](const char* name) {
        glFinish();
        const double c1 = cpuSeconds(), w1 = wallSeconds();
        if (record) {
          if (pass == names.size()) {
            names.emplace_back(name);
            cpu.emplace_back();
            wall.emplace_back();
          }
          if (pass < names.size()) {
            cpu[pass].push_back((c1 - c0) * 1000.0);
            wall[pass].push_back((w1 - w0) * 1000.0);
          }
        }
        ++pass;
        c0 = c1;
        w0 = w1;
      };
      Settings s;
      s.mode = mode;
      s.auto_resolution = false;
      for (int i = 0; i < frames + 6; ++i) {
        t += 1.0f / 60.0f;
        FrameInput in(music.at(t), s);
        in.time = t;
        in.dt = 1.0f / 60.0f;
        record = i >= 6;
        glFinish();
        pass = 0;
        c0 = cpuSeconds();
        w0 = wallSeconds();
        renderer.renderFrame(in, size[0], size[1]);
      }
      renderer.passDone = nullptr;
      double cpuSum = 0.0, wallSum = 0.0;
      std::printf("  %4dx%-4d Modus %d %s\n", size[0], size[1], mode, findModeInfo(mode).name);
      for (std::size_t k = 0; k < names.size(); ++k) {
        const double c = medianOf(cpu[k]), w = medianOf(wall[k]);
        cpuSum += c;
        wallSum += w;
        std::printf("    %-22s %7.2f / %6.2f\n", names[k].c_str(), c, w);
      }
      std::printf("    %-22s %7.2f / %6.2f\n", "Summe", cpuSum, wallSum);
    }
  }
  return 0;
}

// The frame in which the mode changes, for every mode: its programs are
// loaded from their binaries then (and the software rasteriser compiles
// what it draws for the first time), beside the mode's later frames.
int timeSwitches(Renderer& renderer, const std::vector<int>& modes) {
  const int w = 1280, h = 720;
  Target window(w, h);
  renderer.outputFramebuffer = window.framebuffer;
  const ProgramStoreCounts counts = programStoreCounts();
  std::printf("Programme nach dem Start: %d gelinkt, %d geparkt, Binärformen %.1f MB\n", counts.linked,
              counts.parked, static_cast<double>(counts.binaryBytes) / 1e6);
  std::printf("Moduswechsel bei %dx%d (ms Wandzeit: Laden der Programme des Modus aus ihren Binärformen, dann das\n"
              "Wechselbild; erster Besuch | zweiter Besuch | ein Bild danach | Besuch nach zwei anderen Modi)\n",
              w, h);
  bench::Music music;
  float t = 0.0f;
  auto frame = [&](int mode) {
    Settings s;
    s.mode = mode;
    s.auto_resolution = false;
    t += 1.0f / 60.0f;
    FrameInput in(music.at(t), s);
    in.time = t;
    in.dt = 1.0f / 60.0f;
    glFinish();
    const double w0 = wallSeconds();
    renderer.renderFrame(in, w, h);
    glFinish();
    return (wallSeconds() - w0) * 1000.0;
  };
  // The renderer would load them in its frame; loading them just before
  // shows that part alone.
  auto load = [&](int mode) {
    glFinish();
    const double w0 = wallSeconds();
    useOwnedPrograms(&renderer, modeUse(mode));
    glFinish();
    return (wallSeconds() - w0) * 1000.0;
  };
  double worst = 0.0, worstLoad = 0.0, worstFar = 0.0;
  int worstMode = -1, worstLoadMode = -1, worstFarMode = -1;
  for (int mode : modes) {
    const int from = mode == 0 ? 1 : 0;
    frame(from);
    const double load1 = load(mode);
    const double first = frame(mode);
    frame(mode);
    frame(from);
    const double load2 = load(mode);
    const double second = frame(mode);
    const double after = frame(mode);
    // Back after two other modes: the programs were parked meanwhile.
    frame(from);
    frame(from == 0 ? 2 : 1);
    const double load3 = load(mode);
    const double third = frame(mode);
    if (load3 + third - after > worstFar) {
      worstFar = load3 + third - after;
      worstFarMode = mode;
    }
    if (load2 + second - after > worst) {
      worst = load2 + second - after;
      worstMode = mode;
    }
    if (std::max(load1, load2) > worstLoad) {
      worstLoad = std::max(load1, load2);
      worstLoadMode = mode;
    }
    std::printf("  %2d %-28s %6.1f + %7.1f | %6.1f + %7.1f | %6.1f | %6.1f + %7.1f\n", mode, findModeInfo(mode).name,
                load1, first, load2, second, after, load3, third);
  }
  std::printf("Längstes Laden: %.1f ms (Modus %d); größter Mehraufwand eines zweiten Wechsels gegenüber dem Bild danach: "
              "%.1f ms (Modus %d)\n",
              worstLoad, worstLoadMode, worst, worstMode);
  std::printf("größter Mehraufwand eines Wechsels nach zwei anderen Modi: %.1f ms (Modus %d)\n", worstFar, worstFarMode);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool dump = argc > 2 && std::string(argv[1]) == "--dump";
  const bool passes = argc > 1 && std::string(argv[1]) == "--passes";
  const bool switches = argc > 1 && std::string(argv[1]) == "--switch";
  const int frames = argc > 1 && !dump && !passes && !switches ? std::max(8, std::atoi(argv[1])) : 30;
  test::GlContext context;
  if (!context.ok()) {
    std::fprintf(stderr, "bench_fixed_passes: kein OpenGL-Kontext: %s\n", context.error().c_str());
    return 1;
  }
  // The simulations' path follows the context (MESA_GL_VERSION_OVERRIDE=4.1
  // gives the transform-feedback path).
  detectComputeShaders();
  Renderer renderer;
  if (!renderer.init()) {
    std::fprintf(stderr, "bench_fixed_passes: Renderer::init fehlgeschlagen\n");
    return 1;
  }
  if (dump) return dumpPictures(renderer, argv[2], argc > 3 ? argv[3] : nullptr, argc > 4 ? argv[4] : nullptr);
  if (switches) {
    std::vector<int> all;
    for (int m = 0; m < kModeCount; ++m) all.push_back(m);
    return timeSwitches(renderer, parseIds(argc > 2 ? argv[2] : nullptr, all));
  }
  if (passes)
    return timePasses(renderer, argc > 2 ? std::max(4, std::atoi(argv[2])) : 30,
                      parseIds(argc > 3 ? argv[3] : nullptr, {0, 1, 2, 3}));
  struct Variant {
    const char* name;
    bool bloom;
    float trails;
  };
  const Variant variants[] = {{"alles", true, 0.3f}, {"ohne Bloom", false, 0.3f}, {"ohne Nachleuchten", true, 0.0f},
                              {"ohne beides", false, 0.0f}};
  // The last row is what the program itself draws at 1280x720 on a machine
  // where the automatic resolution settles at half the size: the mode, the
  // afterglow and the bloom at 640x360, the composite at window size.
  struct Size {
    int w, h;
    float scale;
  };
  const Size sizes[] = {{320, 180, 1.0f}, {1280, 720, 1.0f}, {1280, 720, 0.5f}};
  const int modes[] = {0, 1, 2, 3};
  bench::Music music;
  float t = 0.0f;
  for (const auto& size : sizes) {
    const int w = size.w, h = size.h;
    Target target(w, h);
    renderer.outputFramebuffer = target.framebuffer;
    std::printf("\n%dx%d, intern %.0f %%, ganzer Frame (ms, Median GPU-Zeit / Prozessorzeit je Bild):\n  Modus                  ",
                w, h, size.scale * 100.0f);
    for (const Variant& v : variants) std::printf("%18s", v.name);
    std::printf("\n");
    for (int mode : modes) {
      std::printf("  %2d %-20s", mode, findModeInfo(mode).name);
      for (const Variant& v : variants) {
        Settings s;
        s.mode = mode;
        s.auto_resolution = false;
        s.render_scale = size.scale;
        s.bloom = v.bloom;
        s.trails = v.trails;
        std::vector<double> ms;
        double cpuStart = 0.0;
        for (int i = 0; i < frames + 6; ++i) {
          if (i == 6) cpuStart = cpuSeconds();
          t += 1.0f / 60.0f;
          FrameInput in(music.at(t), s);
          in.time = t;
          in.dt = 1.0f / 60.0f;
          renderer.renderFrame(in, w, h);
          glFinish();
          if (i > 6 && renderer.gpuMs >= 0.0f) ms.push_back(renderer.gpuMs);
        }
        const double cpuMs = (cpuSeconds() - cpuStart) * 1000.0 / frames;
        std::printf("%9.2f /%7.1f", medianOf(ms), cpuMs);
      }
      std::printf("\n");
    }
  }
  return 0;
}
