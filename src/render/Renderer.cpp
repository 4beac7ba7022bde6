// [SECTION] Helpers
// [SECTION] Sub-renderers
// [SECTION] Init
// [SECTION] Audio textures
// [SECTION] Targets
// [SECTION] Palette and frame block
// [SECTION] GPU timer
// [SECTION] Frame
// [SECTION] Read-back
#include "render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/Log.h"
#include "render/EmbeddedResources.h"
#include "render/ProgramStore.h"
#include "render/Registries.h"
#include "render/ShaderBuild.h"

namespace quor {

// [SECTION] Helpers

namespace {

// The cubic 3f² - 2f³ with its input clamped, flat at both ends so that a fade starts and stops
// softly: 0.25 gives 0.156, 0.5 gives 0.5.
float smoothstep01(float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  return f * f * (3.0f - 2.0f * f);
}

// The target is replaced only on success; after a failure it keeps what it held.
bool build(GlProgram& target, std::string_view vertex, std::string_view fragment) {
  std::optional<GlProgram> program = buildProgram(vertex, fragment);
  if (!program) return false;
  target = std::move(*program);
  return true;
}

// The fragment source with each of `defines` defined before its first line.
bool buildWithDefines(GlProgram& target, std::string_view vertex, std::string_view fragment,
                      std::initializer_list<std::string_view> defines) {
  const EmbeddedResource* row = findResource(fragment);
  if (row == nullptr) {
    logError("Shader-Ressource fehlt: {}", fragment);
    return false;
  }
  std::string source;
  // A define may carry a value after a space, as the band and width of the bloom tail do in
  // Renderer::init.
  for (std::string_view define : defines) source += "#define " + std::string(define) + "\n";
  // Restarts the line count, so that the compiler's messages name the lines of the resource and
  // not those shifted by the defines.
  source += "#line 1\n";
  source += row->text();
  std::optional<CompiledShader> v = compileShader(ShaderStage::Vertex, vertex);
  std::optional<CompiledShader> f = compileShaderSource(ShaderStage::Fragment, fragment, source);
  if (!v || !f) return false;
  std::optional<GlProgram> program = linkProgram({&*v, &*f}, fragment, false);
  if (!program) return false;
  target = std::move(*program);
  return true;
}

// The source compiled as a compute stage with `defines` defined.
bool buildComputeWithDefines(GlProgram& target, std::string_view name,
                             std::initializer_list<std::string_view> defines) {
  const EmbeddedResource* row = findResource(name);
  if (row == nullptr) {
    logError("Shader-Ressource fehlt: {}", name);
    return false;
  }
  std::string source;
  for (std::string_view define : defines) source += "#define " + std::string(define) + "\n";
  source += "#line 1\n";
  source += row->text();
  std::optional<CompiledShader> c = compileShaderSource(ShaderStage::Compute, name, source);
  if (!c) return false;
  std::optional<GlProgram> program = linkProgram({&*c}, name, false);
  if (!program) return false;
  target = std::move(*program);
  return true;
}

void set4(float* out, float x, float y, float z, float w) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

// Reads the bands at a fractional position: p = 2.25 gives three quarters of band 2 and one
// quarter of band 3. At the last band both indices are the same. The span must not be empty, or
// the clamp would have its bounds reversed; uploadAudioTextures checks n > 0 first.
float lerpBand(std::span<const float> bands, float p) {
  const int n = static_cast<int>(bands.size());
  const int i0 = std::clamp(static_cast<int>(std::floor(p)), 0, n - 1);
  const int i1 = std::min(i0 + 1, n - 1);
  const float f = p - static_cast<float>(i0);
  return bands[static_cast<std::size_t>(i0)] +
         (bands[static_cast<std::size_t>(i1)] - bands[static_cast<std::size_t>(i0)]) * f;
}

}  // namespace

Renderer::TimerQueryGuard::~TimerQueryGuard() {
  // The queries exist only after the first readTimers. Deleting them needs the OpenGL context, so
  // it must still be current when the guard goes.
  if (*created) {
    glDeleteQueries(4, queries->data());
    *created = false;
  }
}

// Makes a voice colour that stands out from the palette: the complement of the three colours'
// mean, a quarter more saturated, then scaled so that its strongest channel is 1 and the others
// are at least 0.35. A mean of (0.8, 0.4, 0.2) has the complement (0.2, 0.6, 0.8) and ends as
// about (0.44, 0.81, 1.0).
Color3 voiceColorFromPalette(const std::array<Color3, 3>& p) {
  Color3 c{1.0f - (p[0].r + p[1].r + p[2].r) / 3.0f, 1.0f - (p[0].g + p[1].g + p[2].g) / 3.0f,
           1.0f - (p[0].b + p[1].b + p[2].b) / 3.0f};
  const float luma = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
  c = {luma + (c.r - luma) * 1.25f, luma + (c.g - luma) * 1.25f, luma + (c.b - luma) * 1.25f};
  // The floor of 0.001 avoids a division by zero for a palette of pure white, whose complement is
  // black; the result is then a grey of 0.35.
  const float top = std::max({c.r, c.g, c.b, 0.001f});
  auto lift = [top](float v) { return std::clamp(v / top, 0.0f, 1.0f) * 0.65f + 0.35f; };
  return {lift(c.r), lift(c.g), lift(c.b)};
}

float coverBackdropStrength(ModeId mode) {
  const ModeInfo* row = findModeRow(mode);
  // A mode without a catalogue row counts as one with the cover behind it.
  return row && row->backdrop != CoverBackdrop::Behind ? 0.0f : 0.22f;
}

// [SECTION] Sub-renderers

const std::array<Renderer::SubRenderer, 12>& Renderer::subRenderers() {
  // In the order they are built.
  static const std::array<SubRenderer, 12> table = {{
      {ModeDrawer::Particles, [](Renderer& r) { return r.particleSystem.init(); },
       [](Renderer& r) { r.particleSystem.requestRestart(); },
       [](Renderer& r, ModeId next) {
         // Called with the mode that comes next, so a change between two modes of the same drawer
         // keeps the buffers.
         if (modeDrawer(next) != ModeDrawer::Particles) r.particleSystem.releaseBuffers();
       },
       [](Renderer& r, const ModeFrame& f) {
         r.particleSystem.update(f.id, f.analysis, f.density, f.dt, f.aspect, f.view.yaw, f.view.pitch, f.view.zoom);
         // The update may leave a vertex array of its own bound, while the passes that follow draw
         // with the empty one.
         glBindVertexArray(r.emptyVertexArray.get());
       },
       true},
      {ModeDrawer::VoxelFlight, [](Renderer& r) { return r.voxelFlight.init(); },
       [](Renderer& r) { r.voxelFlight.requestRestart(); },
       [](Renderer& r, ModeId next) {
         if (modeDrawer(next) != ModeDrawer::VoxelFlight) r.voxelFlight.releaseBuffers();
       },
       [](Renderer& r, const ModeFrame& f) {
         // renderFrame clears only the colour of the scene, so the depth is cleared here, to the
         // far plane at 1. The clear acts on the bound draw framebuffer, which is why the binding
         // is saved and put back around it.
         const GLuint saved = currentDrawFramebuffer();
         glBindFramebuffer(GL_DRAW_FRAMEBUFFER, f.sceneFramebuffer);
         const GLfloat one = 1.0f;
         glClearBufferfv(GL_DEPTH, 0, &one);
         restoreFramebufferBinding(saved);
         r.voxelFlight.update(f.analysis, f.density, f.dt, f.aspect, f.view.yaw, f.view.pitch, f.view.zoom);
         glBindVertexArray(r.emptyVertexArray.get());
       },
       false},
      {ModeDrawer::Landscape, [](Renderer& r) { return r.landscape.init(); },
       [](Renderer& r) { r.landscape.requestRestart(); }, nullptr,
       [](Renderer& r, const ModeFrame& f) {
         r.landscape.update(f.analysis, f.dt, f.aspect, f.view.yaw, f.view.pitch, f.view.zoom);
       },
       true},
      {ModeDrawer::RainPond, [](Renderer& r) { return r.rainPond.init(); },
       [](Renderer& r) { r.rainPond.requestRestart(); }, nullptr,
       [](Renderer& r, const ModeFrame& f) {
         r.rainPond.update(f.analysis, f.time, f.dt, f.view.yaw, f.view.pitch, f.view.zoom);
       },
       true},
      {ModeDrawer::Tunnel, [](Renderer& r) { return r.tunnel.init(); },
       [](Renderer& r) { r.tunnel.requestRestart(); }, nullptr,
       [](Renderer& r, const ModeFrame& f) {
         r.tunnel.update(f.analysis, f.time, f.dt, f.aspect, f.height, f.view.yaw, f.view.pitch, f.view.zoom);
       },
       true},
      {ModeDrawer::Mandelbulb, [](Renderer& r) { return r.mandelbulb.init(); },
       [](Renderer& r) { r.mandelbulb.requestRestart(); }, nullptr,
       [](Renderer& r, const ModeFrame& f) {
         r.mandelbulb.update(f.analysis, f.time, f.dt, f.sceneFramebuffer, f.width, f.height, f.view.yaw,
                             f.view.pitch, f.view.zoom);
       },
       true},
      {ModeDrawer::JellyfishSea, [](Renderer& r) { return r.jellyfishSea.init(); },
       [](Renderer& r) { r.jellyfishSea.requestRestart(); }, nullptr,
       [](Renderer& r, const ModeFrame& f) {
         r.jellyfishSea.update(f.analysis, f.time, f.dt, f.aspect, f.height, f.view.yaw, f.view.pitch, f.view.zoom);
       },
       true},
      {ModeDrawer::LightBlossom, [](Renderer& r) { return r.lightBlossom.init(); },
       [](Renderer& r) { r.lightBlossom.requestRestart(); }, nullptr,
       [](Renderer& r, const ModeFrame& f) {
         r.lightBlossom.update(f.analysis, f.time, f.dt, f.aspect, f.height, f.view.yaw, f.view.pitch, f.view.zoom);
       },
       true},
      {ModeDrawer::Singularity, [](Renderer& r) { return r.singularity.init(); },
       [](Renderer& r) { r.singularity.requestRestart(); }, nullptr,
       [](Renderer& r, const ModeFrame& f) {
         r.singularity.update(f.analysis, f.time, f.dt, f.sceneFramebuffer, f.width, f.height, f.view.yaw,
                              f.view.pitch, f.view.zoom);
       },
       true},
      // One simulation for three modes: the fluid, Kymatik (35, with its
      // sparks) and Tintentropfen (38).
      {ModeDrawer::Fluid, [](Renderer& r) { return r.fluidSim.init(); },
       [](Renderer& r) { r.fluidSim.requestRestart(); },
       [](Renderer& r, ModeId next) {
         // The sparks belong to mode 35 alone, so they go even when the next mode still uses the
         // fluid.
         if (next != 35) r.fluidSim.releaseSparks();
       },
       [](Renderer& r, const ModeFrame& f) {
         r.fluidSim.update(f.analysis, f.dt, r.palette, f.id == 35, f.id == 38, f.sceneFramebuffer, f.width,
                           f.height);
         glBindVertexArray(r.emptyVertexArray.get());
       },
       false},
      {ModeDrawer::Physarum, [](Renderer& r) { return r.physarumSim.init(); },
       [](Renderer& r) { r.physarumSim.requestRestart(); }, nullptr,
       [](Renderer& r, const ModeFrame& f) {
         // dropFlash already has this frame's value, because fillFrameBlock runs before the mode
         // is drawn.
         r.physarumSim.update(f.analysis, f.dt, f.density, r.dropFlash, f.sceneFramebuffer, f.width, f.height);
         glBindVertexArray(r.emptyVertexArray.get());
       },
       false},
      {ModeDrawer::Turing, [](Renderer& r) { return r.turingSim.init(); },
       [](Renderer& r) { r.turingSim.requestRestart(); }, nullptr,
       [](Renderer& r, const ModeFrame& f) {
         r.turingSim.update(f.analysis, f.dt, f.sceneFramebuffer, f.width, f.height);
       },
       false},
  }};
  return table;
}

// Null for a drawer without a row, as with Inline and Shader. For the other drawers init refuses
// to start when the row is missing, so a catalogue mode that needs a sub-renderer has one.
const Renderer::SubRenderer* Renderer::subRendererFor(ModeDrawer drawer) {
  for (const SubRenderer& part : subRenderers())
    if (part.drawer == drawer) return &part;
  return nullptr;
}

// [SECTION] Init

bool Renderer::init() {
  // Every program is parked after the start's check (ProgramStore.h): a
  // mode's programs are linked while it runs, the passes after the mode and
  // the star-flight overlay (each variant) once they first draw.
  constexpr std::uint64_t kOnDemand = kOnDemandUse;
  // One row for each program built from plain sources. The uses decide when it is linked again: a
  // mode's bit through useOwnedPrograms in renderFrame, kOnDemand through linkedOnDemand at the
  // draw. A pass that draws an on-demand program without that call would use a parked one.
  const struct {
    GlProgram* program;
    const char* vertex;
    const char* fragment;
    std::uint64_t uses;
  } fixed[] = {
      {&barsProgram, "shaders/bars.vert", "shaders/bars.frag", modeUse(0)},
      {&waveProgram, "shaders/wave.vert", "shaders/wave.frag", modeUse(2)},
      {&xyProgram, "shaders/xy.vert", "shaders/xy.frag", modeUse(39)},
      {&xyGridProgram, "shaders/fullscreen.vert", "shaders/xy_grid.frag", modeUse(39)},
      {&sunflowerProgram, "shaders/sunflower.vert", "shaders/sunflower.frag", modeUse(47)},
      {&overlayProgram, "shaders/particles.vert", "shaders/particles.frag", kOnDemand},
      {&horizonSkyProgram, "shaders/horizon_sky.vert", "shaders/horizon_sky.frag", modeUse(3)},
      {&terrainProgram, "shaders/terrain.vert", "shaders/terrain.frag", modeUse(3)},
      {&galaxyProgram, "shaders/galaxy.vert", "shaders/galaxy.frag", modeUse(5)},
      {&trailProgram, "shaders/fullscreen.vert", "shaders/trail.frag", kOnDemand},
      {&bloomDownProgram, "shaders/fullscreen.vert", "shaders/bloom_down.frag", kOnDemand},
      {&bloomUpProgram, "shaders/fullscreen.vert", "shaders/bloom_up.frag", kOnDemand},
      {&compositeProgram, "shaders/composite.vert", "shaders/composite.frag", kOnDemand},
      {&streakProgram, "shaders/fullscreen.vert", "shaders/bloom_streak.frag", kOnDemand},
      {&hopfProgram, "shaders/hopf.vert", "shaders/ribbon.frag", modeUse(26)},
      {&ribbonsProgram, "shaders/ribbons.vert", "shaders/ribbon.frag", modeUse(27)},
      {&bezierProgram, "shaders/bezier.vert", "shaders/ribbon.frag", modeUse(32)},
      {&voiceProgram, "shaders/fullscreen.vert", "shaders/voice.frag", kOnDemand},
  };
  for (const auto& f : fixed) {
    // One scope for each program, ending with the loop's turn, so that each is parked before the
    // next is linked and the start does not hold them all at once.
    ProgramUse use(this, f.uses);
    if (!build(*f.program, f.vertex, f.fragment)) return false;
  }
  // The same sources with features switched on. renderFrame picks the composite by bloom and
  // backdrop, and applyBloom picks the exact forms where one level is precisely twice the size of
  // the next.
  const struct {
    GlProgram* program;
    const char* vertex;
    const char* fragment;
    std::initializer_list<std::string_view> defines;
  } variants[] = {
      {&compositeBackdropProgram, "shaders/composite.vert", "shaders/composite.frag", {"QUOR_BACKDROP"}},
      {&compositeBakedProgram, "shaders/composite.vert", "shaders/composite.frag", {"QUOR_BAKED_BLOOM"}},
      {&compositeBakedBackdropProgram, "shaders/composite.vert", "shaders/composite.frag",
       {"QUOR_BAKED_BLOOM", "QUOR_BACKDROP"}},
      {&bloomHalfProgram, "shaders/fullscreen.vert", "shaders/bloom_down.frag", {"QUOR_EXACT_HALF"}},
      {&bloomUpExactProgram, "shaders/fullscreen.vert", "shaders/bloom_up.frag", {"QUOR_EXACT_DOUBLE"}},
  };
  for (const auto& v : variants) {
    ProgramUse use(this, kOnDemandUse);
    if (!buildWithDefines(*v.program, v.vertex, v.fragment, v.defines)) return false;
  }
  // Without compute shaders these five programs stay empty. The passes test for that: renderFrame
  // then folds no halvings, and the bloom takes its fragment path.
  if (hasComputeShaders()) {
    ProgramUse use(this, kOnDemandUse);
    // The shader gets the same band height and width limit that the C++ side uses for its dispatch
    // count and its size check, so the two cannot drift apart.
    const std::string band = "QUOR_TAIL_BAND " + std::to_string(kBloomTailBand);
    const std::string widest = "QUOR_TAIL_WIDTH " + std::to_string(kBloomTailWidth);
    if (!buildComputeWithDefines(afterglowHalfProgram, "shaders/bloom_down.frag", {"QUOR_AFTERGLOW_HALF"}) ||
        !buildComputeWithDefines(sceneHalfProgram, "shaders/bloom_down.frag", {"QUOR_AFTERGLOW_HALF", "QUOR_NO_TRAIL"}) ||
        !buildComputeWithDefines(bloomTailProgram, "shaders/bloom_streak.frag", {"QUOR_BLOOM_TAIL", band, widest}) ||
        !buildComputeWithDefines(bloomTailExactProgram, "shaders/bloom_streak.frag",
                                 {"QUOR_BLOOM_TAIL", "QUOR_TAIL_EXACT", band, widest}) ||
        !buildComputeWithDefines(bloomUpComputeProgram, "shaders/bloom_up.frag", {"QUOR_UP_COMPUTE"}))
      return false;
  }

  for (const ModeInfo& row : modeCatalogue) {
    // A row without a shader file leaves its slot in modePrograms empty. The slots are indexed by
    // mode id, not by position in the catalogue.
    if (row.shaderFile == nullptr) continue;
    ProgramUse use(this, modeUse(row.id));
    const std::string vertex = fullscreenVertexFor(row.shaderFile);
    if (!build(modePrograms[static_cast<std::size_t>(row.id)], vertex.c_str(), row.shaderFile)) return false;
  }

  // Each sub-renderer builds its own programs, for the modes it draws. A
  // catalogue row whose drawer has no row in the table would draw nothing.
  for (const ModeInfo& row : modeCatalogue) {
    // Checked for the whole catalogue before a sub-renderer is built, so that a forgotten table
    // row stops the start instead of showing a black mode later.
    if (row.drawer != ModeDrawer::Inline && row.drawer != ModeDrawer::Shader && !subRendererFor(row.drawer)) {
      logError("Modus {}: kein Teil-Renderer für seine Zeile im Katalog", row.id);
      return false;
    }
  }
  for (const SubRenderer& part : subRenderers()) {
    // Collects the bits of the modes this part draws, so its programs are linked while one of them
    // runs. The fluid gets three bits.
    std::uint64_t uses = 0;
    for (const ModeInfo& row : modeCatalogue)
      if (row.drawer == part.drawer) uses |= modeUse(row.id);
    ProgramUse use(this, uses);
    // The scope is still alive during this call, which is how programs linked deep inside the part
    // receive its uses.
    if (!part.init(*this)) return false;
  }
  {
    ProgramUse use(this, kCoverTransitionUse);
    if (!coverDissolve.init()) return false;
  }

  GLuint vao = 0;
  // The core profile refuses to draw without a bound vertex array, even when the vertex shader
  // reads no attributes.
  glGenVertexArrays(1, &vao);
  emptyVertexArray.adopt(vao);
  frameBlockBuffer = createDynamicBuffer(sizeof(FrameBlock));

  // Nearest filtering gives back single samples of the waveform instead of a blend of two
  // neighbours.
  auto waveTexture = [](GLenum format) {
    GlTexture t = createTexture1D(kWaveformPoints, format);
    setTextureParameter(t.get(), GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    setTextureParameter(t.get(), GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
  };
  waveformTexture = waveTexture(GL_R32F);
  stereoWaveformTexture = waveTexture(GL_RG32F);

  historyTexture = createTextureName(GL_TEXTURE_2D);
  {
    // The ring starts as silence, since rows not yet written can already be read.
    const std::vector<float> zeros(static_cast<std::size_t>(kHistoryWidth * kHistoryRows * 4), 0.0f);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, kHistoryWidth, kHistoryRows, 0, GL_RGBA, GL_FLOAT, zeros.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    // Repeating in this direction lets a shader walk back past row 0 to the end of the ring
    // without wrapping the coordinate itself. Across the bands the edge is clamped, so the lowest
    // and the highest do not blend.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  voiceBandTexture = createTexture1D(kVoiceBandCount, GL_R32F);
  {
    // Bands are uploaded only while a voice frame brings some, so the texture needs defined
    // contents before the first one.
    const std::array<float, kVoiceBandCount> zeros{};
    bindScratchTexture(voiceBandTexture.get());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, kVoiceBandCount, GL_RED, GL_FLOAT, zeros.data());
  }
  // One black texel that takes the place of a missing cover, bloom or streak, so that those units
  // hold a complete texture and add nothing.
  blackTexture = createTextureName(GL_TEXTURE_2D);
  {
    const float black[3] = {0.0f, 0.0f, 0.0f};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R11F_G11F_B10F, 1, 1, 0, GL_RGB, GL_FLOAT, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  setLinearClamp(blackTexture.get());
  return true;
}

// [SECTION] Audio textures

void Renderer::uploadAudioTextures(const AnalysisFrame& a, const AnalysisFrame& left, const AnalysisFrame& right,
                                   bool stereo, float dt) {
  const int n = static_cast<int>(a.bands.size());
  // The textures have a fixed width, so a new band count needs new ones, and the staging arrays
  // grow or shrink with them. At an unchanged count nothing is allocated.
  if (n != bandCount) {
    spectrumTexture = createTexture1D(n, GL_RG16F);
    stereoSpectrumTexture = createTexture1D(n, GL_RGBA16F);
    bandCount = n;
    spectrumStaging.assign(static_cast<std::size_t>(2 * n), 0.0f);
    stereoSpectrumStaging.assign(static_cast<std::size_t>(4 * n), 0.0f);
  }
  // A frame may carry fewer peaks than bands; the band's own value then serves as its peak.
  auto peakOf = [](const AnalysisFrame& f, int i) {
    return static_cast<std::size_t>(i) < f.peaks.size() ? f.peaks[static_cast<std::size_t>(i)]
                                                        : f.bands[static_cast<std::size_t>(i)];
  };
  // Interleaves value and peak: band 2 goes to places 4 and 5 of the mono array and to 8 to 11 of
  // the stereo one, left before right. Both sides must have at least n bands, which renderFrame
  // ensures by passing the mono frame for both when they do not match.
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    spectrumStaging[2 * k] = a.bands[k];
    spectrumStaging[2 * k + 1] = peakOf(a, i);
    stereoSpectrumStaging[4 * k] = left.bands[k];
    stereoSpectrumStaging[4 * k + 1] = peakOf(left, i);
    stereoSpectrumStaging[4 * k + 2] = right.bands[k];
    stereoSpectrumStaging[4 * k + 3] = peakOf(right, i);
  }
  if (n > 0) {
    bindScratchTexture(spectrumTexture.get());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, n, GL_RG, GL_FLOAT, spectrumStaging.data());
    bindScratchTexture(stereoSpectrumTexture.get());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, n, GL_RGBA, GL_FLOAT, stereoSpectrumStaging.data());
  }

  // A longer waveform is cut. A shorter one replaces only the front of the texture, and the older
  // samples behind it stay.
  const int samples = std::min(static_cast<int>(a.waveform.size()), kWaveformPoints);
  if (samples > 0) {
    bindScratchTexture(waveformTexture.get());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, samples, GL_RED, GL_FLOAT, a.waveform.data());
  }
  // The stereo texture is renewed only by a full waveform. In stereo renderFrame has already
  // checked the length of both sides, so the loop can index them without a test.
  if (static_cast<int>(a.waveform.size()) == kWaveformPoints) {
    const std::span<const float> l = stereo ? left.waveform : a.waveform;
    const std::span<const float> r = stereo ? right.waveform : a.waveform;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kWaveformPoints); ++i) {
      stereoWaveformStaging[2 * i] = l[i];
      stereoWaveformStaging[2 * i + 1] = r[i];
    }
    bindScratchTexture(stereoWaveformTexture.get());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, kWaveformPoints, GL_RG, GL_FLOAT, stereoWaveformStaging.data());
  }

  // The history gets 50 rows a second at any frame rate. At 60 frames a second each frame adds
  // 0.83, so five frames of six write a row; a frame of 0.1 s writes five.
  historyAccumulator += 50.0f * dt;
  if (historyAccumulator >= 1.0f && n > 0) {
    for (int k = 0; k < kHistoryWidth; ++k) {
      // Spreads the bands over the whole width: the first texel lies on band 0 and the last on
      // band n - 1, with blends between.
      const float p = static_cast<float>(k) / static_cast<float>(kHistoryWidth - 1) * static_cast<float>(n - 1);
      float* texel = &historyRowStaging[static_cast<std::size_t>(4 * k)];
      texel[0] = lerpBand(a.bands, p);
      texel[1] = lerpBand(left.bands, p);
      texel[2] = lerpBand(right.bands, p);
      texel[3] = 0.0f;
    }
    // After a long frame the same row fills several rows of the ring.
    bindScratchTexture(historyTexture.get());
    while (historyAccumulator >= 1.0f) {
      historyAccumulator -= 1.0f;
      // Advanced before the write, so historyRow names the newest row afterwards. fillFrameBlock
      // hands it to the shaders together with the remainder in historyAccumulator.
      historyRow = (historyRow + 1) % kHistoryRows;
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, historyRow, kHistoryWidth, 1, GL_RGBA, GL_FLOAT,
                      historyRowStaging.data());
    }
  }
}

// [SECTION] Targets

void Renderer::ensureTargets(int w, int h) {
  // Runs in each frame and normally ends here. A change of the window, of the render scale or of
  // the automatic resolution gets past it and rebuilds the targets.
  if (sceneTarget.framebuffer && sceneTarget.width == w && sceneTarget.height == h) return;
  // The depth buffer and the afterglow pair follow when a frame needs them.
  for (OffscreenTarget& t : afterglow) t = OffscreenTarget();
  // The old depth texture has the old size. With it gone, ensureSceneDepth sees that one is wanted
  // and attaches a new one, so it has to run after this method.
  sceneDepth.reset();
  createOffscreenTarget(sceneTarget, w, h);
  afterglowValid = false;
  // The bloom levels are read many times a pixel (thirteen taps a doubling,
  // the streak's thirteen, the composite's one at full size), and the
  // software rasteriser converts half floats with one instruction where the
  // packed format takes a dozen; at a quarter of the scene's pixels and
  // less the larger texel costs little memory.
  int bw = w, bh = h;
  // Each level halves the one before, rounding down and stopping at 1. A scene of 1920 x 1080
  // gives 960 x 540, 480 x 270, 240 x 135, 120 x 67 and 60 x 33. The step from 135 to 67 is not an
  // exact half, so applyBloom takes the general program there.
  for (OffscreenTarget& level : bloomLevels) {
    bw = std::max(1, bw / 2);
    bh = std::max(1, bh / 2);
    createOffscreenTarget(level, bw, bh, GL_RGBA16F);
  }
  // Both have the size of level 3: the streak is blurred from it, and levelThreeUp receives its
  // upward step when the compute tail runs, which leaves level 3 itself unchanged.
  createOffscreenTarget(streakTarget, bloomLevels[3].width, bloomLevels[3].height, GL_RGBA16F);
  createOffscreenTarget(levelThreeUp, bloomLevels[3].width, bloomLevels[3].height, GL_RGBA16F);
}

// Adds or removes the scene's depth buffer, so that modes without depth do not pay for one.
// Whether sceneDepth holds a texture is the whole state, and a frame that changes nothing returns
// at once.
void Renderer::ensureSceneDepth(bool wanted) {
  if (wanted == static_cast<bool>(sceneDepth)) return;
  const GLuint saved = currentDrawFramebuffer();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneTarget.framebuffer.get());
  if (!wanted) {
    // Detached before it is deleted: OpenGL detaches a deleted texture only from the framebuffers
    // bound at that moment, and another would keep the storage alive.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    restoreFramebufferBinding(saved);
    sceneDepth.reset();
    return;
  }
  sceneDepth = createTextureName(GL_TEXTURE_2D);
  allocateTextureLevels(sceneDepth.get(), 1, GL_DEPTH_COMPONENT24, sceneTarget.width, sceneTarget.height);
  setTextureParameter(sceneDepth.get(), GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  setTextureParameter(sceneDepth.get(), GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneTarget.framebuffer.get());
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, sceneDepth.get(), 0);
  const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  restoreFramebufferBinding(saved);
  // Only logged; the frame goes on.
  if (status != GL_FRAMEBUFFER_COMPLETE) logError("Szenen-Framebuffer mit Tiefenpuffer unvollständig");
}

// Creates a target of the pair when it is first asked for, so modes without a trail do not
// allocate it. The compute path updates its image in place and asks for one target, while
// applyAfterglow needs both. The returned reference is good until ensureTargets drops the pair.
OffscreenTarget& Renderer::afterglowTarget(std::int32_t i) {
  OffscreenTarget& t = afterglow[static_cast<std::size_t>(i)];
  if (!t.framebuffer || t.width != sceneTarget.width || t.height != sceneTarget.height)
    createOffscreenTarget(t, sceneTarget.width, sceneTarget.height);
  return t;
}

// [SECTION] Palette and frame block

void Renderer::updatePalette(const FrameInput& in) {
  const Settings& s = in.settings;
  std::array<Color3, 3> target;
  const ModeInfo* row = findModeRow(s.mode);
  // The cover's colours come first, if the setting is on, a cover exists and the mode's row allows
  // it; a mode without a row allows it. Then comes a preset, and a palette number outside the
  // presets means the custom colours.
  if (s.cover_colors && in.coverTexture != 0 && (!row || row->coverPalette)) {
    target = in.coverPalette;
  } else if (s.palette >= 0 && s.palette < kPalettePresetCount) {
    const PalettePreset& p = palettePresets[s.palette];
    target = {p.a, p.b, p.c};
  } else {
    target = {s.custom_color_1, s.custom_color_2, s.custom_color_3};
  }
  // The first frame takes the colours at once, as there is nothing to fade from.
  if (!paletteValid) {
    palette = target;
    paletteValid = true;
    return;
  }
  // Moves towards the target with a time constant of 0.9 s, independent of the frame rate: two
  // short frames cover the same distance as one of their joint length. At 60 frames a second k is
  // about 0.018, and after 0.9 s some 63 % of the way is done.
  const float k = 1.0f - std::exp(-in.dt / 0.9f);
  for (std::size_t i = 0; i < 3; ++i) {
    palette[i].r += (target[i].r - palette[i].r) * k;
    palette[i].g += (target[i].g - palette[i].g) * k;
    palette[i].b += (target[i].b - palette[i].b) * k;
  }
}

// Fills the uniform block that the frame's shaders share and uploads it in one piece. It also
// advances the state that fades with time (drop flash, voice phase, cover fade), so it must run
// exactly once a frame, after the palette, the travel and the history row have their new values
// and before the first draw.
void Renderer::fillFrameBlock(const FrameInput& in, int w, int h, int overlayCount, const AnalysisFrame& left,
                              const AnalysisFrame& right, bool stereo) {
  const AnalysisFrame& a = in.analysis;
  const Settings& s = in.settings;
  FrameBlock& b = frameBlock;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  set4(b.resolution, fw, fh, 1.0f / fw, 1.0f / fh);
  set4(b.time, in.time, particleTravel, a.beatPulse, a.level);
  set4(b.energy, a.bass, a.mid, a.high, s.glow);
  set4(b.colorA, palette[0].r, palette[0].g, palette[0].b, 0.0f);
  set4(b.colorB, palette[1].r, palette[1].g, palette[1].b, 0.0f);
  // The fourth component, unused for the other two colours, carries the colour cycle switch.
  set4(b.colorC, palette[2].r, palette[2].g, palette[2].b, s.color_cycle ? 1.0f : 0.0f);
  b.counts[0] = static_cast<std::int32_t>(a.bands.size());
  b.counts[1] = static_cast<std::int32_t>(a.waveform.size());
  b.counts[2] = s.mirror_bars ? 1 : 0;
  b.counts[3] = overlayCount;
  set4(b.extra, historyAccumulator, static_cast<float>(historyRow), static_cast<float>(kHistoryRows), spin);
  setFrameView(b, in.view.yaw, in.view.pitch, in.view.zoom);

  // A drop sets the flash to 1 and the decay acts in the same frame, so at 60 frames a second the
  // shaders first see about 0.97. After 0.6 s some 37 % is left.
  if (a.drop) dropFlash = 1.0f;
  dropFlash *= std::exp(-in.dt / 0.6f);
  set4(b.fx, dropFlash, a.dynamics, 0.0f, 0.0f);

  if (in.voice) {
    const VoiceFrame& v = *in.voice;
    // The phase is summed up instead of computed from the time, so a change of level alters its
    // speed without a jump. The presence scales it, and without a voice it stands still.
    voicePhase += (v.level * 2.4f + 0.6f + v.syllablePulse * 1.5f) * v.presence * in.dt;
    set4(b.voice, v.level, v.syllablePulse, v.pitch, v.presence);
  } else {
    // A presence of 0 also makes renderFrame leave out the voice layer; the pitch rests in the
    // middle.
    set4(b.voice, 0.0f, 0.0f, 0.5f, 0.0f);
  }
  const Color3 vc = voiceColorFromPalette(palette);
  set4(b.voiceColor, vc.r, vc.g, vc.b, voicePhase);

  if (stereo) {
    set4(b.stereo, 0.55f * left.bass + 0.45f * left.mid + 0.25f * left.high,
         0.55f * right.bass + 0.45f * right.mid + 0.25f * right.high, 0.0f, 0.0f);
  } else {
    // Without stereo the two sides are driven by different parts of the spectrum, bass on the left
    // and treble on the right, so they still move apart.
    set4(b.stereo, 1.1f * a.bass, 1.3f * a.high, 0.0f, 0.0f);
  }
  const SectionState& sec = a.section;
  set4(b.dyn, sec.buildUp, sec.calm, sec.impact, sec.outro);
  set4(b.dyn2, sec.breath, sec.energy, sec.onsetHigh, sec.impactNow);

  // A new cover fades in over 1.2 s.
  if (in.coverTexture != coverTexture) coverFade = 0.0f;
  // Stored after the comparison above, which needs the previous name. Half way, at 0.6 s, the fade
  // is 0.5; without a cover it drops to 0 at once.
  coverTexture = in.coverTexture;
  coverFade = coverTexture != 0 ? std::min(1.0f, coverFade + in.dt / 1.2f) : 0.0f;
  // Two separate ways to show the cover: a strength for the composite to put it behind the scene,
  // or a flag for modes that draw it themselves. The catalogue gives a mode one or the other, and
  // the setting switches off both.
  const float backdrop = s.cover_backdrop ? coverBackdropStrength(s.mode) : 0.0f;
  const ModeInfo* row = findModeRow(s.mode);
  const bool inScene = s.cover_backdrop && row && row->backdrop == CoverBackdrop::InScene;
  // An unknown aspect of 0 becomes a square.
  set4(b.coverInfo, smoothstep01(coverFade), in.coverAspect > 0.0f ? in.coverAspect : 1.0f, backdrop,
       inScene ? 1.0f : 0.0f);

  if (in.voice && !in.voice->bands.empty()) {
    const std::span<const float> bands = in.voice->bands;
    const std::size_t count = bands.size();
    // Takes the nearest lower band for each texel, so any number of bands fills the texture. With
    // half as many bands as texels each band is used twice.
    for (std::size_t j = 0; j < static_cast<std::size_t>(kVoiceBandCount); ++j)
      voiceBandStaging[j] = bands[std::min(j * count / kVoiceBandCount, count - 1)];
    bindScratchTexture(voiceBandTexture.get());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, kVoiceBandCount, GL_RED, GL_FLOAT, voiceBandStaging.data());
  }
  // The copy target serves as a neutral binding point for the upload; the shaders read the block
  // through the indexed binding set below.
  glBindBuffer(GL_COPY_WRITE_BUFFER, frameBlockBuffer.get());
  glBufferSubData(GL_COPY_WRITE_BUFFER, 0, sizeof(FrameBlock), &frameBlock);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBlockBinding, frameBlockBuffer.get());
}

// [SECTION] GPU timer

void Renderer::readTimers() {
  // Created with the first frame, when a context is certainly current.
  if (!timersCreated) {
    glGenQueries(4, timerQueries.data());
    timersCreated = true;
  }
  // Oldest first; the first result not yet there ends the reading.
  for (int i = 0; i < 4; ++i) {
    // timerSlot is the next slot to write and so the oldest: with timerSlot 2 the order is 2, 3,
    // 0, 1.
    const std::size_t slot = static_cast<std::size_t>((timerSlot + i) % 4);
    if (!timerPending[slot]) continue;
    GLint available = 0;
    // Asked first, because fetching a result that is not ready would make the CPU wait for the
    // GPU.
    glGetQueryObjectiv(timerQueries[slot], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) break;
    GLuint64 ns = 0;
    glGetQueryObjectui64v(timerQueries[slot], GL_QUERY_RESULT, &ns);
    // Nanoseconds to milliseconds, so 8,000,000 becomes 8. The value stays until a newer result
    // arrives and may be several frames old.
    gpuMs = static_cast<float>(static_cast<double>(ns) * 1e-6);
    timerPending[slot] = false;
  }
  timerRunning = false;
  const std::size_t current = static_cast<std::size_t>(timerSlot);
  // When the slot's old result is still outstanding, this frame goes unmeasured instead of
  // overwriting it. timerRunning tells the end of renderFrame whether there is a query to close.
  if (!timerPending[current]) {
    glBeginQuery(GL_TIME_ELAPSED, timerQueries[current]);
    timerRunning = true;
  }
}

// [SECTION] Frame

void Renderer::drawFullscreen(GLuint program) {
  // Draws three vertices without any buffer. A vertex array must be bound, and viewport,
  // framebuffer, blending and textures are the caller's business.
  glUseProgram(program);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Draws one frame from audio upload to composite. The order carries the data: the upload moves the
// history row that the frame block passes on, the block must be filled before anything draws, the
// programs must be loaded before drawMode, and each pass reads the target the one before it wrote.
// Fades, phases and timers advance by in.dt, so one call stands for one step in time.
void Renderer::renderFrame(const FrameInput& in, int width, int height) {
  // Returns before readTimers, so that no query is left open by a frame that draws nothing.
  if (width < 1 || height < 1) return;
  const Settings& s = in.settings;
  const AnalysisFrame& a = in.analysis;
  const float dt = in.dt;

  readTimers();

  // Automatic resolution.
  autoScale = 1.0f;
  float scale = 1.0f;
  if (s.auto_resolution && frameBudgetMs > 0.0f && s.mode >= 0 && s.mode < kModeCount) {
    // currentMode is still the mode of the last frame here, so the controller can see a change of
    // mode.
    scale = autoResolution.update(s.mode, currentMode, gpuMs, dt, frameBudgetMs);
    autoScale = scale;
  }
  const float internal = internalScale(s.render_scale, scale);
  const int w = scaledSize(width, internal);
  const int h = scaledSize(height, internal);
  ensureTargets(w, h);
  const ModeInfo* row = findModeRow(s.mode);
  ensureSceneDepth(row && row->depth);

  // Stereo only when both sides match the mono layout.
  const bool stereo = in.stereo && in.stereo->first.bands.size() == a.bands.size() &&
                      in.stereo->second.bands.size() == a.bands.size() &&
                      static_cast<int>(in.stereo->first.waveform.size()) == kWaveformPoints &&
                      static_cast<int>(in.stereo->second.waveform.size()) == kWaveformPoints;
  // Without matching sides both names refer to the mono frame, so the code below needs no second
  // path.
  const AnalysisFrame& left = stereo ? in.stereo->first : a;
  const AnalysisFrame& right = stereo ? in.stereo->second : a;
  uploadAudioTextures(a, left, right, stereo, dt);

  if (s.mode != currentMode) {
    // The first mode after the start does not fade in. Later changes restart modeFade, which
    // scales the bloom and goes to the composite.
    if (currentMode != -1) modeFade = 0.0f;
    previousMode = currentMode;
    currentMode = s.mode;
    // Every part is restarted, not only the one that comes next, so none resumes from stale state
    // later.
    for (const SubRenderer& part : subRenderers()) part.restart(*this);
    coverDissolve.requestRestart();
    // The large particle stores live only while their modes run.
    for (const SubRenderer& part : subRenderers())
      if (part.release) part.release(*this, s.mode);
  }
  // A new mode is fully in after 0.45 s.
  modeFade = std::min(1.0f, modeFade + dt / 0.45f);

  // Summed up for each frame, like the voice phase, so that a louder passage speeds the motion up
  // without moving it by a leap. In silence a slow drift of 0.25 a second remains.
  particleTravel += (a.level * 2.2f + 0.25f + a.beatPulse * 1.5f) * dt;
  spin += (a.level * 0.35f + 0.06f + a.beatPulse * 0.3f) * dt;
  updatePalette(in);

  // The number of overlay particles: a density of 0.5 gives 700, and a mode without the overlay or
  // a switched-off setting gives 0.
  const int overlayCount =
      s.particles && findModeInfo(s.mode).particleOverlay ? static_cast<int>(s.particle_density * 1400.0f) : 0;
  fillFrameBlock(in, w, h, overlayCount, left, right, stereo);

  // These units keep their audio and cover textures for the mode's shaders; the passes after the
  // mode bind their own inputs on units 3 to 6.
  bindTextureUnit(0, spectrumTexture.get());
  bindTextureUnit(1, waveformTexture.get());
  bindTextureUnit(2, historyTexture.get());
  bindTextureUnit(8, stereoSpectrumTexture.get());
  bindTextureUnit(9, stereoWaveformTexture.get());
  bindTextureUnit(11, coverTexture != 0 ? coverTexture : blackTexture.get());
  glBindVertexArray(emptyVertexArray.get());
  // A known starting state for the mode, whatever the last frame or other drawing left behind.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);

  // Cleared while bound for the mode's draw: the software rasteriser then
  // clears each tile as it starts it instead of in a pass of its own.
  glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget.framebuffer.get());
  glViewport(0, 0, w, h);
  {
    const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, clear);
  }

  // Cover transition: none, the particle form, or the dissolve.
  const bool noTransition = row && row->transition == CoverTransition::None;
  const bool particleForm = row && row->transition == CoverTransition::ParticleForm;
  if (in.coverChanged && s.cover_transition && in.coverTexture != 0 && !noTransition) {
    coverDissolve.start(in.coverTexture, in.coverAspect);
    // The particle form reads the copy made by the dissolve and not the cover itself, so it starts
    // only when there is a copy.
    if (particleForm && coverDissolve.copy) {
      GLint cw = 0, ch = 0;
      bindScratchTexture(coverDissolve.copy.get());
      // The frame input brings only the aspect, so the size in pixels is asked from the texture.
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &cw);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &ch);
      particleSystem.coverTexture = coverDissolve.copy.get();
      particleSystem.coverAspect = coverDissolve.aspect;
      particleSystem.coverSize = std::max(cw, ch);
      particleSystem.coverTime = 0.0f;
      particleSystem.coverChanged = true;
    }
  }
  // A dissolve counts as over at 6.5 s. Setting the time there ends one still running from the
  // mode before, and its programs are then no longer requested below.
  if (coverDissolve.time < 6.5f && noTransition) coverDissolve.time = 6.5f;
  // The programs of the running mode, of the mode left last (a change back
  // finds them ready) and of a running dissolve are linked, the others parked.
  const std::uint64_t uses =
      modeUse(s.mode) | modeUse(previousMode) | (coverDissolve.time < 6.5f ? kCoverTransitionUse : 0);
  // Walking the store is needed only when the set changes. A previousMode of -1 adds no bit.
  if (uses != programUses) {
    useOwnedPrograms(this, uses);
    programUses = uses;
  }

  if (passDone) passDone("Szene leeren");
  drawMode(s, a, in.view, overlayCount, in.time, dt);

  if (coverDissolve.time < 6.5f) {
    // For the particle form only the time advances here; the particle system was given the cover
    // above.
    if (!noTransition && !particleForm) coverDissolve.update(a, dt, h);
    glBindVertexArray(emptyVertexArray.get());
    coverDissolve.time += dt;
  }
  coverDissolve.releaseStoreWhenDone();
  if (passDone) passDone("Modus");

  // Voice layer, added into the scene.
  if (frameBlock.voice[3] > 0.002f) {
    glDisable(GL_DEPTH_TEST);
    // Added onto what the mode has drawn, without clearing it. Blending goes off again below
    // because the afterglow writes its result outright.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    bindTextureUnit(6, voiceBandTexture.get());
    const GLuint voice = linkedOnDemand(voiceProgram.get());
    // An unknown mode gets the shader's default shape.
    glProgramUniform1i(voice, uniformLocation(voice, 0), row ? row->voiceShape : -1);
    drawFullscreen(voice);
    glDisable(GL_BLEND);
  }

  // A bloom of strength 0 adds nothing: no chain at all.
  const bool bloom = s.bloom && s.bloom_strength > 0.0f;
  const float fade = smoothstep01(modeFade);
  const float beatFx = s.beat_effects ? 1.0f : 0.0f;
  // The mode's own trail times the user's setting. At 0.001 or less the afterglow returns the
  // scene target itself and forgets its previous picture.
  const float trail = findModeInfo(s.mode).trail * s.trails;
  // With compute shaders and an even size the afterglow and the bloom's
  // halvings (as many as halve exactly, up to four) are one pass.
  const int folded = bloom && afterglowHalfProgram ? exactHalvings(w, h) : 0;
  // image is either the scene or one of the afterglow pair, so what follows must read it and not
  // sceneTarget. The number of levels already made goes on to applyBloom, which starts after them.
  OffscreenTarget& image = folded > 0 ? applyAfterglowAndHalvings(sceneTarget, trail, dt, folded)
                                      : applyAfterglow(sceneTarget, trail, dt);
  if (passDone) passDone("Nachleuchten");
  // Strength and fade go into the chain here, so that the baked composite finds them in level 0.
  if (bloom) applyBloom(image, s.bloom_strength * fade, beatFx, folded);

  // Composite at window size. With the bloom, its level 0 holds the
  // background, the streak, the strength and the fade already.
  glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
  // The passes so far ran at the internal size; this step brings the picture to the size of the
  // window.
  glViewport(0, 0, width, height);
  bindTextureUnit(3, image.texture.get());
  bindTextureUnit(4, bloom ? bloomLevels[0].texture.get() : blackTexture.get());
  bindTextureUnit(5, blackTexture.get());
  // Without a cover behind the scene the program without the backdrop runs.
  const bool backdrop = frameBlock.coverInfo[0] * frameBlock.coverInfo[2] > 0.001f;
  const GLuint composite =
      linkedOnDemand(bloom ? (backdrop ? compositeBakedBackdropProgram.get() : compositeBakedProgram.get())
                           : (backdrop ? compositeBackdropProgram.get() : compositeProgram.get()));
  // Not every variant needs all of these. A number without a location gives -1, and OpenGL ignores
  // a value set there.
  glProgramUniform1f(composite, uniformLocation(composite, 0), bloom ? s.bloom_strength : 0.0f);
  glProgramUniform1f(composite, uniformLocation(composite, 1), fade);
  glProgramUniform1f(composite, uniformLocation(composite, 2), beatFx);
  glProgramUniform1f(composite, uniformLocation(composite, 3), std::clamp(in.brightness, 0.0f, 1.0f));
  drawFullscreen(composite);
  if (passDone) passDone("Komposit");

  // The result is fetched by readTimers in a later frame. With four slots, four frames can be
  // under way before one goes unmeasured.
  if (timerRunning) {
    glEndQuery(GL_TIME_ELAPSED);
    timerPending[static_cast<std::size_t>(timerSlot)] = true;
    timerSlot = (timerSlot + 1) % 4;
    timerRunning = false;
  }
}

// [SECTION] Read-back

std::vector<std::uint8_t> readFramebufferPixels(int width, int height) {
  // A size of zero or less gives an empty result without touching OpenGL.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(width, 0)) *
                                   static_cast<std::size_t>(std::max(height, 0)) * 4);
  if (pixels.empty()) return pixels;
  // Reads the window's framebuffer and leaves it bound, so the caller must bind its own again.
  // OpenGL delivers the bottom row first.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Makes the picture opaque whatever alpha the composite left: in an image of two pixels bytes 3
  // and 7 become 255.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return pixels;
}

}  // namespace quor
