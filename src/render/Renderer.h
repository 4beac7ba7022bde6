// The renderer of the visualization: owns every OpenGL object of the picture
// and turns one analysed audio frame into one picture. Each frame measures
// the GPU time of earlier frames (without waiting), picks the internal
// resolution, uploads the audio textures and the FrameBlock, glides the
// palette, lets the current mode draw into the scene target, adds the voice
// layer, afterglow and bloom, and composites at full size into
// outputFramebuffer.
//
// Sub-renderer protocol: every mode sub-renderer is a plain member with
// init() -> bool (called once by init, in a fixed order), an update call made
// by drawMode only while its mode is current (scene target bound, FrameBlock
// and frame textures in place), and requestRestart(), called on every
// sub-renderer at each mode change. State survives while other modes run.
// The renderer drives them through one table (subRenderers, Renderer.cpp),
// a row for each ModeDrawer of the catalogue that is not its own.
//
// Frame textures while a mode draws: unit 0 spectrum, 1 waveform, 2 history,
// 8 stereo spectrum, 9 stereo waveform, 11 cover; units 3..7 belong to the
// pass; unit 15 is the upload scratch unit.
//
// Construction makes no OpenGL call; init and everything after run on the
// main thread with the context current; destroy while the context lives.
//
// Programs: every program is linked once at the start, so a failing one stops
// it at once, and is then parked (ProgramStore: its binary kept, its uniform
// values saved, the program linked empty so that llvmpipe lets go of its
// 1-12 MB); a mode's programs are loaded again when it runs and parked when
// the mode after the next one takes over (the mode left last stays linked,
// since llvmpipe compiles what a loaded program draws anew, which stalls a
// change back by tens of milliseconds); the passes after the mode load when
// they first draw and stay. Particle stores are made when their mode first
// steps (room for that mode's most particles) and given back at a change to
// another mode; draws of that many particles go
// through drawArraysInBatches (fenced, so llvmpipe never bins a whole
// million-particle draw at once).
//
// The software rasteriser runs both sides of a branch, so where a uniform
// would switch work off the renderer picks a program variant compiled with a
// define (buildWithDefines: the composite with or without the cover backdrop
// and with the bloom level that already holds the background; the halving as
// one average when the source is exactly twice the size; the doubling as 13
// unfiltered reads when the target is exactly twice the size). The bloom's
// last step into level 0 adds the streak, the strength and the mode fade and
// the background veil (made with the streak at 1/256 of the pixels), so the composite reads
// one bloom texel; a bloom of strength 0 runs no chain. With compute shaders
// and an even internal size the afterglow and the halvings that halve exactly
// (up to four) are one compute pass (applyAfterglowAndHalvings), and the
// chain's small end (level 4, the step into level 3, the streak and the veil)
// is another (applyBloomTail): the software rasteriser pays as much for
// starting and ending a pass of a few thousand pixels as for its work. The
// exact doublings above it are compute passes too, each invocation making
// the four pixels over one source texel from the 21 texels their kernels
// share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/AutoResolution.h"
#include "app/base/Color.h"
#include "render/FrameInput.h"
#include "render/GlOwners.h"
#include "render/ModeCatalogue.h"
#include "render/UniformBlocks.h"
#include "render/modes/CoverDissolve.h"
#include "render/modes/FluidSim.h"
#include "render/modes/JellyfishSea.h"
#include "render/modes/Kaleidoscope.h"
#include "render/modes/Landscape.h"
#include "render/modes/LightBlossom.h"
#include "render/modes/Mandelbulb.h"
#include "render/modes/ParticleSystem.h"
#include "render/modes/PhysarumSim.h"
#include "render/modes/RainPond.h"
#include "render/modes/Singularity.h"
#include "render/modes/TuringSim.h"
#include "render/modes/Tunnel.h"
#include "render/modes/VoxelFlight.h"

namespace quor {

inline constexpr int kHistoryWidth = 128;
inline constexpr int kHistoryRows = 96;
inline constexpr int kVoiceBandCount = 32;

class Renderer {
 public:
  Renderer() = default;
  ~Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Builds every program, sub-renderer, buffer and texture; false at the
  // first failure (the build logs why).
  bool init();
  // One frame into outputFramebuffer at width x height; nothing when either
  // is below 1.
  void renderFrame(const FrameInput& input, int width, int height);

  // Draws the current mode into the bound scene target (inline modes,
  // sub-renderers, single-shader modes and the star-flight overlay).
  void drawMode(const Settings& settings, const AnalysisFrame& analysis, const ViewAngles& view,
                int overlayCount, float time, float dt);
  // The trail pass; returns the target that holds this frame's image.
  OffscreenTarget& applyAfterglow(OffscreenTarget& scene, float trail, float dt);
  void startAfterglowFromBlack(OffscreenTarget& previous);
  // Fills the bloom levels from image and the streak target from level 3;
  // level 0 then holds what the composite adds to the scene: bloom and
  // streak times `scale` (strength and mode fade) plus the background veil.
  // The first `levelsDone` levels are already made (applyAfterglowAndHalvings).
  void applyBloom(const OffscreenTarget& image, float scale, float beatFx, int levelsDone = 0);
  // Level 4, level 3 with level 4's doubling (into levelThreeUp) and the
  // streak in one compute pass, where bloomTailInOnePass.
  bool bloomTailInOnePass() const;
  // Its workgroups' band of level 3's rows, and the widest level 3 it takes:
  // at 2560 pixels' width and less its shared memory stays under 32 KB.
  static constexpr int kBloomTailBand = 6;
  static constexpr int kBloomTailWidth = 160;
  void applyBloomTail(float scale, float beatFx);
  // The trail pass (none when trail is 0) and the bloom's first `levels`
  // halvings in one compute pass; for a context with compute shaders and an
  // internal size that halves exactly `levels` times (exactHalvings). Each
  // invocation owns its texels, so the image is made in place: one
  // afterglow target instead of two.
  OffscreenTarget& applyAfterglowAndHalvings(OffscreenTarget& scene, float trail, float dt, int levels);
  // How often w x h halves exactly, up to the four levels one compute pass makes.
  static int exactHalvings(int w, int h) {
    int n = 0;
    while (n < 4 && w % (2 << n) == 0 && h % (2 << n) == 0) ++n;
    return n;
  }

  // ---- public state ----
  float frameBudgetMs = 0.0f;      // written by the frame loop before every frame; 0 = no automatic resolution
  GLuint outputFramebuffer = 0;    // 0 = the window
  float gpuMs = -1.0f;             // GPU time of a recent frame; -1 until measured
  float autoScale = 1.0f;          // the automatic scale of the last frame
  // Called after each pass of a frame with the pass's name, for the
  // benchmark that shows where the frame's time goes; empty otherwise.
  std::function<void(const char* pass)> passDone;
  // False makes the small end of the bloom in separate passes even where one
  // compute pass could (bloomTailInOnePass), for a test that compares both.
  bool bloomTailAllowed = true;
  // False makes the exact doublings fragment passes even where the compute
  // pass could, for a test that compares both.
  bool bloomUpComputeAllowed = true;

  // Read-only views for the frame loop, the room light and the tests.
  const std::array<Color3, 3>& currentPalette() const { return palette; }
  int internalWidth() const { return sceneTarget.width; }
  int internalHeight() const { return sceneTarget.height; }
  int autoLevel(ModeId id) const {
    return id >= 0 && id < kModeCount ? autoResolution.modeScaleLevel[static_cast<std::size_t>(id)] : 0;
  }
  const FrameBlock& lastFrameBlock() const { return frameBlock; }
  ModeId mode() const { return currentMode; }
  // The program of a single-shader mode (0 for the others).
  GLuint modeProgram(ModeId id) const {
    return id >= 0 && id < kModeCount ? modePrograms[static_cast<std::size_t>(id)].get() : 0;
  }

 private:
  void uploadAudioTextures(const AnalysisFrame& analysis, const AnalysisFrame& left, const AnalysisFrame& right,
                           bool stereo, float dt);
  void ensureTargets(int w, int h);
  // The scene's depth buffer exists only while a mode that tests depth runs.
  void ensureSceneDepth(bool wanted);
  // Afterglow target i at the scene's size, made when first used: a mode
  // without a trail needs none, the compute fold one.
  OffscreenTarget& afterglowTarget(std::int32_t i);
  void updatePalette(const FrameInput& input);
  void fillFrameBlock(const FrameInput& input, int w, int h, int overlayCount, const AnalysisFrame& left,
                      const AnalysisFrame& right, bool stereo);
  void readTimers();
  void drawFullscreen(GLuint program);

  // What drawMode hands a sub-renderer for one frame.
  struct ModeFrame {
    ModeId id;
    const AnalysisFrame& analysis;
    const ViewAngles& view;
    float density, time, dt, aspect;
    int width, height;
    GLuint sceneFramebuffer;
  };
  // One sub-renderer as the renderer drives it: init builds its programs
  // (they belong to the catalogue's modes of `drawer`), restart runs at every
  // mode change, release (may be null) gives its large stores back when the
  // mode `next` takes over, draw steps and draws the frame. A `blended` one
  // draws additively over the star-flight overlay; the others own the scene.
  struct SubRenderer {
    ModeDrawer drawer;
    bool (*init)(Renderer&);
    void (*restart)(Renderer&);
    void (*release)(Renderer&, ModeId next);
    void (*draw)(Renderer&, const ModeFrame&);
    bool blended;
  };
  static const std::array<SubRenderer, 12>& subRenderers();
  static const SubRenderer* subRendererFor(ModeDrawer drawer);

  // ---- members in declaration order (destruction runs in reverse) ----
  // Fixed programs.
  GlProgram barsProgram, waveProgram, xyProgram, xyGridProgram, sunflowerProgram, overlayProgram,
      horizonSkyProgram, terrainProgram, galaxyProgram, trailProgram, bloomDownProgram, bloomUpProgram,
      compositeProgram, streakProgram, hopfProgram, ribbonsProgram, bezierProgram, voiceProgram;
  // Variants compiled with defines (see their shaders): the composite with
  // the cover backdrop and with the bloom level that holds the background;
  // the down filter for a source of exactly twice the target's size and the
  // up filter for a target of exactly twice the source's size.
  GlProgram compositeBackdropProgram, compositeBakedProgram, compositeBakedBackdropProgram, bloomHalfProgram,
      bloomUpExactProgram;
  GlProgram afterglowHalfProgram;  // compute: afterglow and the first halvings (only with compute shaders)
  GlProgram sceneHalfProgram;      // compute: the first halvings of the scene, without afterglow
  GlProgram bloomTailProgram;      // compute: level 4, the step up into level 3 and the streak
  GlProgram bloomTailExactProgram; // the same where level 3 is exactly twice level 4
  GlProgram bloomUpComputeProgram; // compute: an exact doubling, four pixels an invocation
  float xyGain = 2.0f;       // gain of Oszilloskop-Kunst
  float hopfPhase = 0.0f;    // 4D rotation of Hopf-Faserung
  KaleidoscopeState kaleidoscope;  // segment counts of Cover-Kaleidoskop
  std::uint32_t coverTexture = 0;  // the cover seen last frame
  float coverFade = 0.0f;

  std::array<GlProgram, kModeCount> modePrograms;

 public:
  // Sub-renderers; public so that their owners' tests and the video export
  // can reach them.
  ParticleSystem particleSystem;
  VoxelFlight voxelFlight;
  Landscape landscape;
  RainPond rainPond;
  Tunnel tunnel;
  Singularity singularity;
  LightBlossom lightBlossom;
  JellyfishSea jellyfishSea;
  Mandelbulb mandelbulb;
  FluidSim fluidSim;
  PhysarumSim physarumSim;
  TuringSim turingSim;
  CoverDissolve coverDissolve;

 private:

  GlVertexArray emptyVertexArray;
  GlBuffer frameBlockBuffer;
  FrameBlock frameBlock{};

  GlTexture spectrumTexture;
  std::int32_t bandCount = 0;
  GlTexture waveformTexture;
  GlTexture stereoSpectrumTexture;
  GlTexture stereoWaveformTexture;
  GlTexture historyTexture;
  GlTexture blackTexture;
  GlTexture voiceBandTexture;
  float voicePhase = 0.0f;

  std::vector<float> spectrumStaging;
  std::vector<float> stereoSpectrumStaging;
  std::vector<float> stereoWaveformStaging = std::vector<float>(kWaveformPoints * 2);
  std::vector<float> historyRowStaging = std::vector<float>(kHistoryWidth * 4);
  std::array<float, kVoiceBandCount> voiceBandStaging{};
  std::int32_t historyRow = 0;
  float historyAccumulator = 0.0f;

  OffscreenTarget sceneTarget;
  GlTexture sceneDepth;
  std::array<OffscreenTarget, 2> afterglow;
  std::int32_t afterglowIndex = 0;
  bool afterglowValid = false;
  std::array<OffscreenTarget, 5> bloomLevels;
  OffscreenTarget streakTarget;  // level 3 blurred sideways, at level 3's size
  OffscreenTarget levelThreeUp;  // level 3 with level 4 added, when the compute pass makes it

  float particleTravel = 0.0f;
  float spin = 0.0f;
  ModeId currentMode = -1;
  ModeId previousMode = -1;  // the mode left last; its programs stay linked

  std::array<GLuint, 4> timerQueries{};
  std::array<bool, 4> timerPending{};
  std::int32_t timerSlot = 0;
  bool timerRunning = false;
  bool timersCreated = false;

  AutoResolution autoResolution;

  float modeFade = 1.0f;
  float dropFlash = 0.0f;
  std::uint64_t programUses = 0;  // the uses whose programs are linked (ProgramStore.h)

  std::array<Color3, 3> palette{Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}};
  bool paletteValid = false;

  // The timer queries are plain names; declared last, so freed first.
  struct TimerQueryGuard {
    std::array<GLuint, 4>* queries;
    bool* created;
    ~TimerQueryGuard();
  };
  TimerQueryGuard timerGuard{&timerQueries, &timersCreated};
};

// Reads width x height RGBA pixels of the window (framebuffer 0), rows
// bottom-up as OpenGL delivers them, every alpha byte 255.
std::vector<std::uint8_t> readFramebufferPixels(int width, int height);

// The voice layer's colour: the palette's average inverted, more saturated,
// normalised to its brightest channel and lifted.
Color3 voiceColorFromPalette(const std::array<Color3, 3>& palette);
// The backdrop strength of the cover for a mode with the backdrop setting on.
float coverBackdropStrength(ModeId mode);

}  // namespace quor
