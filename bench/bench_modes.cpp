// GPU time of every mode through the whole renderer (uploads to composite)
// at 320x180, measured by the renderer's own timer queries, with each mode's
// ratio to the median mode of the same run. Stand-in modes that draw
// nothing yet are listed but left out of the median. A second table times
// the mode draw alone (no uploads, afterglow, bloom or composite) for the
// full-screen shader modes, the tunnel and the Mandelbulb.
//   bench_modes [WIDTHxHEIGHT] [frames per mode] [mode ids, comma-separated]
// With mode ids only those modes run (the ratios are then among them alone)
// and the draw-alone table is left out.
// Run under a display (scripts/test-env.sh build/bench/bench_modes).

#include <glad/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "BenchMusic.h"
#include "GlContext.h"
#include "ModeHarness.h"
#include "render/ModeCatalogue.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"
#include "render/modes/Mandelbulb.h"
#include "render/modes/Tunnel.h"

namespace {

using namespace quor;

struct Row {
  ModeId id;
  double mean;
  double p95;
  double cpu;  // processor time of the whole process per frame (all driver threads)
};

// Processor time of the process so far in milliseconds: on a software
// renderer shared with other work this is steadier than the wall clock.
double processMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 320, height = 180, frames = 24;
  if (argc > 1) std::sscanf(argv[1], "%dx%d", &width, &height);
  if (argc > 2) frames = std::max(8, std::atoi(argv[2]));
  std::vector<int> only;
  if (argc > 3)
    for (const char* p = argv[3]; *p;) {
      char* end = nullptr;
      only.push_back(int(std::strtol(p, &end, 10)));
      if (end == p) break;
      p = *end == ',' ? end + 1 : end;
    }
  test::GlContext context;
  if (!context.ok()) {
    std::fprintf(stderr, "bench_modes: kein OpenGL-Kontext: %s\n", context.error().c_str());
    return 1;
  }
  Renderer renderer;
  if (!renderer.init()) {
    std::fprintf(stderr, "bench_modes: Renderer::init fehlgeschlagen\n");
    return 1;
  }
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  renderer.outputFramebuffer = framebuffer;

  bench::Music music;
  std::vector<Row> rows;
  float t = 0.0f;
  const int warmup = 6;
  for (const ModeInfo& info : modeCatalogue) {
    if (!only.empty() && std::find(only.begin(), only.end(), int(info.id)) == only.end()) continue;
    Settings s;
    s.mode = info.id;
    s.auto_resolution = false;
    std::vector<double> samples;
    double cpuFrom = 0.0;
    for (int i = 0; i < warmup + frames; ++i) {
      if (i == warmup) cpuFrom = processMs();
      t += 1.0f / 60.0f;
      FrameInput in(music.at(t), s);
      in.time = t;
      in.dt = 1.0f / 60.0f;
      renderer.renderFrame(in, width, height);
      glFinish();  // the next frame then reads this one's timer
      if (i > warmup && renderer.gpuMs >= 0.0f) samples.push_back(renderer.gpuMs);
    }
    const double cpu = (processMs() - cpuFrom) / frames;
    std::sort(samples.begin(), samples.end());
    const double mean = samples.empty() ? -1.0 : samples[samples.size() / 2];
    const double p95 = samples.empty() ? -1.0 : samples[static_cast<std::size_t>(0.95 * (samples.size() - 1))];
    rows.push_back({info.id, mean, p95, cpu});
  }

  // The empty frame (a stand-in mode draws nothing) is the floor; modes
  // within 5 % of it count as not drawing.
  double floorMs = 1e9;
  for (const Row& r : rows)
    if (r.mean >= 0.0) floorMs = std::min(floorMs, r.mean);
  std::vector<double> drawing;
  for (const Row& r : rows)
    if (r.mean > floorMs * 1.05) drawing.push_back(r.mean);
  std::sort(drawing.begin(), drawing.end());
  const double median = drawing.empty() ? 1.0 : drawing[drawing.size() / 2];

  std::vector<double> cpus;
  for (const Row& r : rows)
    if (r.mean > floorMs * 1.05) cpus.push_back(r.cpu);
  std::sort(cpus.begin(), cpus.end());
  const double cpuMedian = cpus.empty() ? 1.0 : cpus[cpus.size() / 2];
  std::printf("GPU-Zeit je Modus bei %dx%d, ganzer Frame (ms, Median / 95 %%, Verhältnis zum Median %.2f ms "
              "von %zu zeichnenden Modi; leerer Frame %.2f ms), dann Prozessorzeit je Frame (ms, alle Threads; "
              "Verhältnis zum Median %.2f ms):\n",
              width, height, median, drawing.size(), floorMs, cpuMedian);
  for (const Row& r : rows) {
    const bool draws = r.mean > floorMs * 1.05;
    std::printf("%3d  %-22s %8.2f %8.2f  %5.2fx %8.2f  %5.2fx%s\n", r.id, findModeInfo(r.id).name, r.mean, r.p95,
                r.mean / median, r.cpu, r.cpu / cpuMedian, draws ? "" : "  (zeichnet noch nichts)");
  }
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  if (!only.empty()) return 0;

  // The mode draw alone, timed around the draw call.
  test::ModeHarness harness(width, height);
  GLuint query = 0;
  glGenQueries(1, &query);
  auto timeDraw = [&](const std::function<void()>& draw) {
    std::vector<double> ms;
    for (int i = 0; i < warmup + frames; ++i) {
      harness.setMusic(test::loudMusic(1.0f + 0.05f * static_cast<float>(i)));
      harness.render([&] {
        glBeginQuery(GL_TIME_ELAPSED, query);
        draw();
        glEndQuery(GL_TIME_ELAPSED);
      });
      GLuint64 ns = 0;
      glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
      if (i >= warmup) ms.push_back(static_cast<double>(ns) * 1e-6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  };
  std::vector<std::pair<ModeId, double>> own;
  for (const ModeInfo& info : modeCatalogue) {
    if (info.shaderFile == nullptr) continue;
    std::optional<GlProgram> p = buildProgram(fullscreenVertexFor(info.shaderFile), info.shaderFile);
    if (!p) continue;
    const GLuint program = p->get();
    own.emplace_back(info.id, timeDraw([program] {
      glUseProgram(program);
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }));
  }
  {
    Tunnel tunnel;
    tunnel.init();
    const AnalysisFrame& a = music.at(1.0f);
    float tt = 0.0f;
    own.emplace_back(4, timeDraw([&] {
      tt += 0.016f;
      tunnel.update(TunnelArgs{a, tt, 0.016f, static_cast<float>(width) / height, height, 0.0f, 0.0f, 1.0f});
    }));
    Mandelbulb bulb;
    bulb.init();
    own.emplace_back(12, timeDraw([&] {
      tt += 0.016f;
      bulb.update(MandelbulbArgs{a, tt, 0.016f, harness.framebuffer(), width, height, 0.0f, 0.0f, 1.0f});
    }));
  }
  glDeleteQueries(1, &query);
  std::vector<double> ownSorted;
  for (const auto& [id, ms] : own) ownSorted.push_back(ms);
  std::sort(ownSorted.begin(), ownSorted.end());
  const double ownMedian = ownSorted.empty() ? 1.0 : ownSorted[ownSorted.size() / 2];
  std::printf("\nNur das Zeichnen des Modus bei %dx%d (ms, Median; Verhältnis zum Median %.2f ms dieser %zu Modi):\n",
              width, height, ownMedian, own.size());
  for (const auto& [id, ms] : own) std::printf("%3d  %-22s %8.2f  %5.2fx\n", id, findModeInfo(id).name, ms, ms / ownMedian);
  return 0;
}
