// Renderer::drawMode: the nine inline modes drawn with the renderer's fixed
// programs, the star-flight overlay, the hand-over to the sub-renderer of the
// mode's catalogue row and the single-shader modes. Every inline draw takes
// its positions from gl_VertexID and gl_InstanceID; the CPU picks counts and
// a few uniforms.
#include <algorithm>
#include <cmath>

#include "render/ProgramStore.h"
#include "render/Registries.h"
#include "render/Renderer.h"

namespace quor {

void Renderer::drawMode(const Settings& settings, const AnalysisFrame& analysis, const ViewAngles& view,
                        int overlayCount, float time, float dt) {
  const ModeId id = settings.mode;
  const int w = sceneTarget.width, h = sceneTarget.height;
  const float aspect = static_cast<float>(w) / static_cast<float>(std::max(h, 1));
  const GLuint sceneFb = sceneTarget.framebuffer.get();
  const float density = settings.particle_density;
  const SubRenderer* part = subRendererFor(modeDrawer(id));
  const ModeFrame frame{id, analysis, view, density, time, dt, aspect, w, h, sceneFb};

  if (id == 3) {
    // Below the horizon the sky shows its ground colour where the terrain
    // leaves a gap: that is the scene's clear colour, and the sky is cut at
    // the horizon (see horizon_sky.vert). Then the terrain's opaque rows from
    // the farthest to the nearest, so no depth buffer is needed.
    const float* b = frameBlock.colorB;
    const float* c = frameBlock.colorC;
    const GLfloat ground[4] = {0.05f * (b[0] * 0.4f + c[0] * 0.6f), 0.05f * (b[1] * 0.4f + c[1] * 0.6f),
                               0.05f * (b[2] * 0.4f + c[2] * 0.6f), 1.0f};
    glClearBufferfv(GL_COLOR, 0, ground);
    glDisable(GL_BLEND);
    glEnable(GL_CLIP_DISTANCE0);
    drawFullscreen(horizonSkyProgram.get());
    glDisable(GL_CLIP_DISTANCE0);
    glUseProgram(terrainProgram.get());
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 194, 63);
    return;
  }
  if (part && !part->blended) {
    part->draw(*this, frame);
    return;
  }

  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  if (overlayCount > 0) {
    const GLuint overlay = linkedOnDemand(overlayProgram.get());
    // The largest half point: particles.vert's points are 3.2 x at most 12
    // pixels across, times the view's zoom.
    const int margin = static_cast<int>(std::ceil(1.6f * 12.0f * std::max(frameBlock.view[2], 0.0f))) + 1;
    glProgramUniform1f(overlay, uniformLocation(overlay, 0), static_cast<float>(margin));
    glUseProgram(overlay);
    glViewport(-margin, -margin, w + 2 * margin, h + 2 * margin);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glDrawArrays(GL_POINTS, 0, overlayCount);
    glDisable(GL_PROGRAM_POINT_SIZE);
    glViewport(0, 0, w, h);
  }
  if (part) {
    part->draw(*this, frame);
    glDisable(GL_BLEND);
    return;
  }
  const int bands = static_cast<int>(analysis.bands.size());
  const int samples = static_cast<int>(analysis.waveform.size());
  switch (id) {
    case 0: {  // Neon-Spektrum
      const int slots = settings.mirror_bars ? 2 * bands : bands;
      if (slots > 0) {
        glUseProgram(barsProgram.get());
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 2 * slots);
      }
      break;
    }
    case 2:  // Welle
      if (samples > 1) {
        glUseProgram(waveProgram.get());
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 2 * samples, 3);
      }
      break;
    case 39: {  // Oszilloskop-Kunst
      float peak = 0.02f;
      for (float v : analysis.waveform) peak = std::max(peak, std::fabs(v));
      const float target = std::clamp(0.9f / peak, 1.0f, 12.0f);
      // Falls fast when the signal gets louder, rises slowly.
      if (xyGain > target) xyGain += (target - xyGain) * 0.3f;
      else xyGain += (target - xyGain) * std::min(1.5f * dt, 1.0f);
      drawFullscreen(xyGridProgram.get());
      glProgramUniform1f(xyProgram.get(), uniformLocation(xyProgram.get(), 0), xyGain);
      glUseProgram(xyProgram.get());
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, std::max(samples, 2) - 1);
      break;
    }
    case 5:  // Galaxie
      glUseProgram(galaxyProgram.get());
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<int>((0.6f * density + 0.4f) * 16000.0f));
      break;
    case 26: {  // Hopf-Faserung
      hopfPhase += (0.3f * analysis.level + 0.05f + 0.4f * analysis.beatPulse) * dt;
      const GLuint p = hopfProgram.get();
      const int fibres = 18 + static_cast<int>(18.0f * density);
      glProgramUniform1i(p, uniformLocation(p, 0), fibres);
      glProgramUniform1i(p, uniformLocation(p, 1), 160);
      glProgramUniform1f(p, uniformLocation(p, 2), hopfPhase);
      glUseProgram(p);
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 322, 7 * fibres);
      break;
    }
    case 27: {  // Lichtbänder
      const GLuint p = ribbonsProgram.get();
      const int ribbons = 16 + static_cast<int>(20.0f * density);
      glProgramUniform1i(p, uniformLocation(p, 0), 220);
      glProgramUniform1i(p, uniformLocation(p, 1), ribbons);
      glUseProgram(p);
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 440, ribbons);
      break;
    }
    case 32: {  // Bézier-Kurven
      const GLuint p = bezierProgram.get();
      const int curves = 4 + static_cast<int>(6.0f * density);
      glProgramUniform1i(p, uniformLocation(p, 0), curves);
      glProgramUniform1i(p, uniformLocation(p, 1), 96);
      glProgramUniform1i(p, uniformLocation(p, 2), 10);
      glUseProgram(p);
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 194, 20 * curves);
      break;
    }
    case 47: {  // Sonnenblume
      const GLuint p = sunflowerProgram.get();
      const int seeds = 1200 + static_cast<int>(2400.0f * density);
      glProgramUniform1i(p, uniformLocation(p, 0), seeds);
      glProgramUniform1i(p, uniformLocation(p, 1), 34);
      glUseProgram(p);
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, seeds + 34);
      break;
    }
    default:  // a shader mode
      if (id >= 0 && id < kModeCount && modePrograms[static_cast<std::size_t>(id)]) {
        const GLuint p = modePrograms[static_cast<std::size_t>(id)].get();
        if (id == 46) {
          kaleidoscope.update(dt, analysis.beat, analysis.drop);
          float u[4];
          kaleidoscope.uniform(coverTexture != 0, u);
          glProgramUniform4fv(p, uniformLocation(p, 0), 1, u);
        }
        drawFullscreen(p);
      }
      break;
  }
  glDisable(GL_BLEND);
}

}  // namespace quor
