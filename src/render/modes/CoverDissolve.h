#pragma once
// The cover transition over the picture: a new cover assembles from a cloud
// of 288 × 288 points of light within 0.9 s, stands and breathes with the
// bass, and from 2.6 s on dissolves from its centre outward in a smoke-like
// flow while the picture behind it is dimmed and brightened again; 6.5 s in
// all. The dissolve keeps its own mipmapped copy of the cover, which the two
// particle modes that build the cover themselves read too. Main thread only.

#include <glad/gl.h>

#include <cstdint>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/ParticleStore.h"

namespace quor {

constexpr int kCoverGrid = 288;
constexpr int kCoverPoints = kCoverGrid * kCoverGrid;
constexpr float kCoverDuration = 6.5f;

// The picture's dim at `time` seconds into a transition: rises to 0.72 over
// the assembly, falls back to 0 from 2.6 s to 4.4 s.
float coverDissolveDim(float time);
// The mip level whose texel covers one grid cell of a cover of that size.
float coverDissolveMipLevel(int width, int height);

class CoverDissolve {
 public:
  bool init();
  // Begins a transition with `texture` (ignored when 0 or empty).
  void start(GLuint texture, float coverAspect);
  // One step and the drawing into the bound scene target, while running.
  void update(const AnalysisFrame& analysis, float dt, int targetHeight);
  // Raised by the renderer at every mode change.
  void requestRestart() { restart = true; }
  // The point store lives only while a transition plays: made by its first
  // step, given back once it is over.
  void releaseStoreWhenDone() {
    if (!running() && store.capacity() > 0) store.release();
  }
  bool running() const { return time < kCoverDuration && copy; }

  GlProgram simProgram;
  GlProgram pointProgram;
  GlProgram dimProgram;
  ParticleStore store;
  GlBuffer simBlockBuffer;
  GlTexture copy;
  std::int32_t copyWidth = 0;
  std::int32_t copyHeight = 0;
  float aspect = 1.0f;
  float time = kCoverDuration;
  bool restart = false;
  std::uint32_t frameCounter = 0;
};

}  // namespace quor
