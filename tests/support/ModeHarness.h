#pragma once
// A small stand-in for the renderer's frame setup, for GL tests of single
// modes: a float colour target, the FrameBlock uniform buffer at binding 0,
// and the frame textures on the units the modes read (0 spectrum, 1 waveform,
// 2 history, 8 stereo spectrum, 9 stereo waveform, 11 cover). Music is
// described by a few numbers and turned into bands, waveform and block.
// Needs a current GL context; raw GL only, so any test executable can use it.

#include <glad/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "render/UniformBlocks.h"

namespace quor::test {

struct HarnessMusic {
  float time = 1.0f;
  float travel = 0.0f;
  float spin = 0.0f;
  float level = 0.0f;
  float bass = 0.0f;
  float mid = 0.0f;
  float high = 0.0f;
  float beatPulse = 0.0f;
  float dropFlash = 0.0f;
  float dynamics = 0.5f;
  float buildUp = 0.0f;
  float calm = 1.0f;
  float impact = 0.0f;
  float swell = 0.0f;
  float highOnsets = 0.0f;
  float impactNow = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float zoom = 1.0f;
  bool cover = false;   // a cover texture is bound and visible
  float coverOwn = 0.0f;  // the own-cover permission
};

// Nothing playing, at time t.
HarnessMusic silentMusic(float time);
// A loud passage with a fresh beat, at time t.
HarnessMusic loudMusic(float time);

class ModeHarness {
 public:
  static constexpr int kBands = 64;

  ModeHarness(int width, int height);
  ~ModeHarness();
  ModeHarness(const ModeHarness&) = delete;
  ModeHarness& operator=(const ModeHarness&) = delete;

  // Fills the block and the audio textures and uploads both.
  void setMusic(const HarnessMusic& music);
  // The band values last set (for CPU-side sub-renderers).
  const std::vector<float>& bands() const { return bands_; }
  const std::vector<float>& waveform() const { return waveform_; }
  FrameBlock& block() { return block_; }
  void uploadBlock();

  // Clears the target, binds everything, enables additive blending, calls
  // `draw` and returns the RGBA floats, rows bottom-up.
  std::vector<float> render(const std::function<void()>& draw);
  // The full-screen triangle of `program`.
  std::vector<float> renderFullscreen(GLuint program);

  GLuint framebuffer() const { return framebuffer_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_;
  int height_;
  GLuint colour_ = 0, framebuffer_ = 0, ubo_ = 0, vao_ = 0;
  GLuint spectrum_ = 0, waveformTex_ = 0, history_ = 0, spectrumLR_ = 0, waveformLR_ = 0, cover_ = 0, black_ = 0;
  bool coverOn_ = false;
  FrameBlock block_{};
  std::vector<float> bands_;
  std::vector<float> waveform_;
};

struct ImageStats {
  bool finite = true;    // no NaN or infinity
  float maxValue = 0.0f; // largest colour channel
  float mean = 0.0f;     // mean of the colour channels
  int lit = 0;           // pixels with a channel above 0.01
};
ImageStats imageStats(const std::vector<float>& rgba);
// Mean absolute channel difference of two pictures of the same size.
float meanDifference(const std::vector<float>& a, const std::vector<float>& b);
// Block means of the colour channels on a grid of cols x rows cells.
std::vector<float> blockMeans(const std::vector<float>& rgba, int width, int height, int cols, int rows);

// Compares a picture between the OpenGL 4.5 and 4.1 runs of a test binary:
// stores `values` under `key` for the current path and, when the other path
// stored its values since the binary was built, returns their largest
// difference (else a negative number).
float compareWithOtherPath(const std::string& key, const std::vector<float>& values);
// The picture's 16 x 9 block means, stored under `key`, differ by less than
// 0.02 from the other path's (when that path stored them since the build).
void expectSameOnBothPaths(const std::string& key, const std::vector<float>& rgba, int width, int height);

// When QUOR_TEST_PICTURES names a folder, writes the picture there as
// <name>.ppm (clamped to 0..1, rows top-down) for a look by eye.
void maybeSavePicture(const std::vector<float>& rgba, int width, int height, const std::string& name);

}  // namespace quor::test
