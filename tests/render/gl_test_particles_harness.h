/*
 * Gives a GPU test its own off-screen target and per-frame uniform data, so that drawing code can
 * run without the full renderer. The constructor creates the GL objects once and needs a current
 * context. Each beginFrame then resets the target and the state it relies on and binds the inputs;
 * the test draws, and read, litPixels or dump look at the result. The audio textures are filled
 * once and do not follow the analysis passed in: only its levels, beat pulse and dynamics reach
 * the uniform block.
 */
#pragma once
// A stand-in for the renderer's frame set-up in the particle, cover-dissolve
// and voxel tests: a small float colour target with depth, the FrameBlock at
// binding 0, flat audio textures on their units and a neutral palette.

#include <glad/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/Image.h"
#include "render/UniformBlocks.h"

namespace quor::test {

class FrameHarness {
 public:
  FrameHarness(int width, int height) : width_(width), height_(height) {
    GLuint names[2] = {0, 0};
    glGenTextures(2, names);
    color_.adopt(names[0]);
    depth_.adopt(names[1]);
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, color_.get());
    // Half-float storage keeps values above 1, so read returns unclamped light; dump has to
    // compress it for an 8-bit picture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, depth_.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    framebuffer_.adopt(fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_.get(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_.get(), 0);
    // An incomplete target is only recorded here, not reported, so a test has to ask complete()
    // before it trusts any pixels.
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    frameBuffer_.adopt(buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    // Allocates storage only; beginFrame fills it with glBufferSubData, which cannot grow the
    // buffer, so the size must be that of the whole block.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);

    bands_.assign(64, 0.5f);
    wave_.assign(kWaveformPoints, 0.0f);
    // This sine reaches only code that reads the AnalysisFrame. The waveform textures below are
    // filled with 0, so shaders sampling them see a flat line.
    for (int k = 0; k < kWaveformPoints; ++k) wave_[static_cast<std::size_t>(k)] = 0.4f * std::sin(0.1f * float(k));
    spectrum_ = makeTexture1D(GL_RG16F, 64, 0.5f);
    spectrumLR_ = makeTexture1D(GL_RGBA16F, 64, 0.5f);
    waveform_ = makeTexture1D(GL_R32F, kWaveformPoints, 0.0f);
    waveformLR_ = makeTexture1D(GL_RG32F, kWaveformPoints, 0.0f);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    emptyVao_.adopt(vao);
  }

  bool complete() const { return complete_; }
  int width() const { return width_; }
  int height() const { return height_; }
  float aspect() const { return float(width_) / float(height_); }
  GLuint framebuffer() const { return framebuffer_.get(); }

  // A lively analysis frame; beat and drop as given.
  AnalysisFrame analysis(bool beat, bool drop = false) const {
    AnalysisFrame a;
    a.bands = bands_;
    a.peaks = bands_;
    a.waveform = wave_;
    a.level = 0.5f;
    a.bass = 0.6f;
    a.mid = 0.5f;
    a.high = 0.4f;
    a.beatPulse = beat ? 1.0f : 0.3f;
    a.beat = beat;
    a.drop = drop;
    a.bpm = 120.0f;
    a.silence = false;
    return a;
  }

  // Clears the target, uploads the frame block and binds the frame textures,
  // as the renderer does before a mode draws.
  void beginFrame(float time, const AnalysisFrame& a) {
    // Value-initialised so that fields not set below are uploaded as zero instead of leftover
    // stack data.
    FrameBlock f{};
    f.resolution[0] = float(width_);
    f.resolution[1] = float(height_);
    f.resolution[2] = 1.0f / float(width_);
    f.resolution[3] = 1.0f / float(height_);
    f.time[0] = time;
    f.time[1] = time;
    f.time[2] = a.beatPulse;
    f.time[3] = a.level;
    f.energy[0] = a.bass;
    f.energy[1] = a.mid;
    f.energy[2] = a.high;
    f.energy[3] = 1.0f;
    const float palette[3][3] = {{0.9f, 0.3f, 0.2f}, {0.3f, 0.8f, 0.4f}, {0.2f, 0.4f, 1.0f}};
    // Copies three floats, so anything in the block's colour beyond blue keeps its zero.
    std::memcpy(f.colorA, palette[0], sizeof palette[0]);
    std::memcpy(f.colorB, palette[1], sizeof palette[1]);
    std::memcpy(f.colorC, palette[2], sizeof palette[2]);
    // These two counts repeat the widths of the textures made in the constructor and must change
    // together with them.
    f.counts[0] = 64;
    f.counts[1] = kWaveformPoints;
    f.extra[2] = 96.0f;
    f.extra[3] = 0.3f * time;
    setFrameView(f, 0.0f, 0.0f, 1.0f);
    // analysis() leaves dynamics alone, so this is the AnalysisFrame default unless the test sets
    // it.
    f.fx[1] = a.dynamics;
    f.voice[2] = 0.5f;
    glBindBuffer(GL_UNIFORM_BUFFER, frameBuffer_.get());
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof f, &f);
    glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBlockBinding, frameBuffer_.get());
    bindTextureUnit(0, spectrum_.get());
    bindTextureUnit(1, waveform_.get());
    bindTextureUnit(8, spectrumLR_.get());
    bindTextureUnit(9, waveformLR_.get());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    // The scissor box also limits glClear, so it has to be off before the clear below or part of
    // the last picture could remain.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A core profile refuses draws without a bound vertex array, even when the vertex shader reads
    // no attributes.
    glBindVertexArray(emptyVao_.get());
  }

  void bindEmptyVertexArray() const { glBindVertexArray(emptyVao_.get()); }

  // Fills the whole target with one colour (a stand-in for a mode's picture).
  void fill(float r, float g, float b) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  }

  // RGBA floats, rows bottom-up.
  std::vector<float> read() const {
    std::vector<float> px(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.get());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Waits until the GPU has finished the drawing issued so far, so the pixels include it.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, px.data());
    return px;
  }

  // With QUOR_TEST_DUMP set to a folder, writes the picture there as
  // <name>.png (for looking at the modes by eye); writePng takes the rows
  // bottom-up as OpenGL gives them.
  void dump(const std::string& name) const {
    const char* folder = std::getenv("QUOR_TEST_DUMP");
    if (folder == nullptr || *folder == 0) return;
    const std::vector<float> px = read();
    std::vector<std::uint8_t> rgba(px.size());
    for (int y = 0; y < height_; ++y) {
      // x counts channels, not pixels, which is why x % 4 == 3 picks out alpha.
      for (int x = 0; x < width_ * 4; ++x) {
        const float v = px[static_cast<std::size_t>(y * width_ * 4 + x)];
        // Maps open-ended light into 0 to 1 and makes alpha opaque: a value of 1 becomes 0.5 and
        // is stored as 128, a value of 3 becomes 0.75 and is stored as 191.
        const float c = (x % 4 == 3) ? 1.0f : v / (1.0f + v);
        rgba[static_cast<std::size_t>(y * width_ * 4 + x)] =
            static_cast<std::uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
      }
    }
    writePng(std::string(folder) + "/" + name + ".png", width_, height_, rgba.data());
  }

  // Pixels whose brightest channel exceeds `threshold`.
  int litPixels(float threshold = 0.02f) const {
    const std::vector<float> px = read();
    int lit = 0;
    for (std::size_t k = 0; k + 3 < px.size(); k += 4) {
      const float m = std::max(px[k], std::max(px[k + 1], px[k + 2]));
      // An infinite maximum is not counted, so a blown-up shader cannot pass as a lit picture.
      if (m > threshold && std::isfinite(m)) ++lit;
    }
    return lit;
  }

 private:
  static GlTexture makeTexture1D(GLenum format, int width, float value) {
    GlTexture t = createTexture1D(width, format);
    // Must agree with the channels of the transfer format, or the upload would read past the data:
    // 64 texels of GL_RG16F need 128 floats. Formats not named here count as four channels.
    const int channels = format == GL_RG16F || format == GL_RG32F ? 2 : (format == GL_R32F ? 1 : 4);
    std::vector<float> data(static_cast<std::size_t>(width * channels), value);
    const PixelTransfer transfer = pixelTransferFormat(format);
    bindScratchTexture(t.get());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, width, transfer.format, GL_FLOAT, data.data());
    return t;
  }

  int width_;
  int height_;
  bool complete_ = false;
  GlTexture color_;
  GlTexture depth_;
  GlFramebuffer framebuffer_;
  // Differs from framebuffer_ only by a capital letter: this is the uniform buffer behind the
  // FrameBlock, the other is the render target.
  GlBuffer frameBuffer_;
  GlTexture spectrum_, spectrumLR_, waveform_, waveformLR_;
  GlVertexArray emptyVao_;
  std::vector<float> bands_;
  std::vector<float> wave_;
};

}  // namespace quor::test
