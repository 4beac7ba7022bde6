// Two figures of the renderer, each beside a reference measured in the same
// run:
// 1. The GPU time of every inline mode at 320x180 from the renderer's own
//    timer queries (on llvmpipe: the software rasteriser's time), against a
//    mode that draws nothing, so only the post-processing is counted.
// 2. The renderer's CPU work per frame (uploads of the audio textures and the
//    frame block, pass setup of scene, afterglow, bloom and composite, the
//    draw calls) as the main thread's CPU time of renderFrame with the GPU
//    idle before each frame, on Mesa's no-op driver: llvmpipe shades vertices
//    and resolves render-to-texture waits on the calling thread, which a GPU
//    driver does not. Reference: one bare full-screen pass; budget 1 ms.
//
// Needs a display (run under scripts/test-env.sh).
#include <glad/gl.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "GlContext.h"
#include "render/Registries.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"

using namespace quor;

namespace {

double threadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

struct Music {
  std::vector<float> bands = std::vector<float>(64), peaks = std::vector<float>(64),
                     wave = std::vector<float>(kWaveformPoints);
  AnalysisFrame frame;
  const AnalysisFrame& at(float t) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
      bands[i] = 0.5f + 0.4f * std::sin(0.2f * static_cast<float>(i) + 2.0f * t);
      peaks[i] = std::min(1.0f, bands[i] + 0.05f);
    }
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = 0.5f * std::sin(0.07f * static_cast<float>(i) + 5.0f * t);
    frame.bands = bands;
    frame.peaks = peaks;
    frame.waveform = wave;
    frame.level = 0.5f;
    frame.bass = 0.6f;
    frame.beatPulse = std::exp(-std::fmod(2.0f * t, 1.0f) / 0.18f);
    return frame;
  }
};

// Median of the per-frame CPU microseconds of f, the GPU idle before each call.
template <typename F>
double medianMicros(int frames, F&& f) {
  std::vector<double> samples;
  for (int i = 0; i < frames; ++i) {
    glFinish();
    const double start = threadMicros();
    f(i);
    samples.push_back(threadMicros() - start);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int runPhase(bool cpuPhase) {
  test::GlContext context;
  if (!context.ok()) {
    std::fprintf(stderr, "bench_renderer_cpu: %s\n", context.error().c_str());
    return 1;
  }
  detectComputeShaders();
  Renderer renderer;
  if (!renderer.init()) {
    std::fprintf(stderr, "bench_renderer_cpu: Renderer::init fehlgeschlagen\n");
    return 1;
  }
  constexpr int kW = 320, kH = 180;
  GlTexture outTexture;
  GlFramebuffer outFramebuffer;
  createRenderTarget(outTexture, outFramebuffer, GL_RGBA8, kW, kH);
  renderer.outputFramebuffer = outFramebuffer.get();
  Music music;
  Settings s;
  s.auto_resolution = false;
  std::vector<float> voiceBands(32, 0.4f);

  auto frame = [&](int i, ModeId mode, bool voice) {
    s.mode = mode;
    const float t = static_cast<float>(i) / 60.0f;
    FrameInput in(music.at(t), s);
    in.time = t;
    in.dt = 1.0f / 60.0f;
    if (voice) in.voice = VoiceFrame{0.5f, 0.3f, 0.5f, 0.8f, voiceBands};
    in.stereo = std::make_pair(music.at(t + 0.1f), music.at(t + 0.2f));
    renderer.renderFrame(in, kW, kH);
  };

  // Reference: one bare full-screen pass into a 1x1 target.
  OffscreenTarget tiny;
  createOffscreenTarget(tiny, 1, 1);
  std::optional<GlProgram> pass = buildProgram("shaders/fullscreen.vert", "shaders/trail.frag");
  GlVertexArray vao;
  {
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    vao.adopt(name);
  }
  const double reference = medianMicros(600, [&](int) {
    glBindFramebuffer(GL_FRAMEBUFFER, tiny.framebuffer.get());
    glViewport(0, 0, 1, 1);
    bindTextureUnit(3, tiny.texture.get());
    glProgramUniform1f(pass->get(), uniformLocation(pass->get(), 0), 0.5f);
    glUseProgram(pass->get());
    glBindVertexArray(vao.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
  });

  for (int i = 0; i < 30; ++i) frame(i, 30, true);  // warm up: targets, shader variants
  if (!cpuPhase) {
    // GPU time of the inline modes from the renderer's timer queries.
    std::printf("GPU-Zeit je Modus (%dx%d, %s, Median von 60 Bildern nach 20 Aufwärmbildern):\n", kW, kH,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    auto gpuOf = [&](ModeId mode) {
      std::vector<float> samples;
      for (int i = 0; i < 80; ++i) {
        frame(i, mode, false);
        glFinish();
        if (i >= 20 && renderer.gpuMs >= 0) samples.push_back(renderer.gpuMs);
      }
      std::sort(samples.begin(), samples.end());
      return samples.empty() ? -1.0f : samples[samples.size() / 2];
    };
    const float base = gpuOf(30);
    std::printf("  %-22s %8.3f ms  (Referenz: nur Nachbearbeitung, Modus ohne eigene Zeichnung)\n", "Modus 30", base);
    for (ModeId mode : {0, 2, 39, 5, 3, 26, 27, 32, 47}) {
      const float ms = gpuOf(mode);
      std::printf("  %-22s %8.3f ms  (%5.2fx Referenz)\n", findModeInfo(mode).name, ms, base > 0 ? ms / base : 0.0f);
    }
    return 0;
  }
  const double cpu = medianMicros(600, [&](int i) { frame(i, 30, false); });
  s.bloom = false;
  const double cpuNoBloom = medianMicros(600, [&](int i) { frame(i, 30, false); });
  s.trails = 0;
  const double cpuNoPost = medianMicros(600, [&](int i) { frame(i, 30, false); });
  s.bloom = true;
  s.trails = Settings{}.trails;
  const double cpuVoice = medianMicros(600, [&](int i) { frame(i, 30, true); });

  std::printf("\nRenderer-CPU-Arbeit je Bild (%dx%d, Bloom und Nachleuchten an, Median, Treiber %s):\n", kW, kH,
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("  Referenz (ein nackter Vollbild-Durchgang): %8.1f us\n", reference);
  std::printf("  renderFrame                              : %8.1f us  (%5.1fx Referenz, %5.1f %% von 1 ms)\n", cpu,
              cpu / reference, cpu / 10.0);
  std::printf("  ohne Bloom %8.1f, ohne Bloom und Nachleuchten %8.1f us\n", cpuNoBloom, cpuNoPost);
  std::printf("  renderFrame mit Stimme                   : %8.1f us  (%5.1fx Referenz, %5.1f %% von 1 ms)\n",
              cpuVoice, cpuVoice / reference, cpuVoice / 10.0);

  return 0;
}

int main() {
  // First the GPU times on the real driver, then the CPU work on Mesa's
  // no-op driver: llvmpipe shades vertices and resolves render-to-texture
  // dependencies on the calling thread, which a GPU driver does not.
  if (runPhase(false) != 0) return 1;
  setenv("GALLIUM_NOOP", "1", 1);
  return runPhase(true);
}
