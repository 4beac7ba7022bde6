// GPU time of the particle-store modes (the eleven particle modes and the
// voxel flight) through the whole renderer at 320x180, density 0 and 1, on
// the compute path (the reference, OpenGL 4.3+) and on the transform-feedback
// path of OpenGL 4.1, both in the same run on the same context. Prints the
// mean GPU milliseconds per frame and the ratio transform feedback / compute.
//
//   xvfb-run -a build/bench/bench_particles [frames per mode]
#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/base/Settings.h"
#include "render/FrameInput.h"
#include "render/GlOwners.h"
#include "render/ModeCatalogue.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"

using namespace quor;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kModes[12] = {7, 8, 9, 10, 16, 22, 23, 24, 25, 31, 33, 11};
constexpr float kDensities[2] = {0.0f, 1.0f};

struct Music {
  std::vector<float> bands = std::vector<float>(64, 0.5f);
  std::vector<float> wave = std::vector<float>(kWaveformPoints, 0.0f);
  AnalysisFrame frame;
  const AnalysisFrame& at(int i) {
    frame.bands = bands;
    frame.peaks = bands;
    frame.waveform = wave;
    frame.level = 0.5f;
    frame.bass = 0.6f;
    frame.mid = 0.5f;
    frame.high = 0.4f;
    frame.beat = i % 30 == 0;
    frame.beatPulse = frame.beat ? 1.0f : 0.3f;
    frame.bpm = 120.0f;
    frame.silence = false;
    return frame;
  }
};

// Mean GPU ms per frame of mode at density, after a warm-up.
double measure(Renderer& renderer, GLuint target, int mode, float density, int frames) {
  Settings s;
  s.mode = mode;
  s.particle_density = density;
  s.auto_resolution = false;
  Music music;
  renderer.outputFramebuffer = target;
  double sum = 0.0;
  int samples = 0;
  const int warmup = frames / 4 + 4;
  for (int i = 0; i < warmup + frames; ++i) {
    FrameInput in(music.at(i), s);
    in.time = static_cast<float>(i) / 60.0f;
    in.dt = 1.0f / 60.0f;
    renderer.renderFrame(in, kWidth, kHeight);
    if (i >= warmup && renderer.gpuMs >= 0.0f) {
      sum += renderer.gpuMs;
      ++samples;
    }
  }
  glFinish();
  return samples > 0 ? sum / samples : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(8, std::atoi(argv[1])) : 40;
  if (!glfwInit()) {
    std::fprintf(stderr, "glfwInit fehlgeschlagen (kein DISPLAY?)\n");
    return 1;
  }
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "kein OpenGL-4.5-Kontext\n");
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  gladLoadGL(glfwGetProcAddress);
  const bool compute = detectComputeShaders();
  std::printf("%s, %dx%d, %d frames per mode\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kWidth,
              kHeight, frames);

  double results[2][12][2] = {};  // path (0 compute, 1 transform feedback), mode, density
  {
    GlTexture texture;
    GlFramebuffer framebuffer;
    createRenderTarget(texture, framebuffer, GL_RGBA8, kWidth, kHeight);
    for (int path = compute ? 0 : 1; path < 2; ++path) {
      setHasComputeShaders(path == 0);
      auto renderer = std::make_unique<Renderer>();
      if (!renderer->init()) {
        std::fprintf(stderr, "Renderer::init fehlgeschlagen\n");
        return 1;
      }
      for (int m = 0; m < 12; ++m) {
        for (int d = 0; d < 2; ++d) results[path][m][d] = measure(*renderer, framebuffer.get(), kModes[m], kDensities[d], frames);
      }
    }
  }
  std::printf("%-16s %12s %12s %7s %12s %12s %7s\n", "mode", "compute d0", "tf d0", "ratio", "compute d1", "tf d1",
              "ratio");
  for (int m = 0; m < 12; ++m) {
    std::printf("%-16s", findModeInfo(kModes[m]).name);
    for (int d = 0; d < 2; ++d) {
      const double c = results[0][m][d], t = results[1][m][d];
      if (compute && c > 0.0) {
        std::printf(" %9.2f ms %9.2f ms %7.2f", c, t, t / c);
      } else {
        std::printf(" %12s %9.2f ms %7s", "-", t, "-");
      }
    }
    std::printf("\n");
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
