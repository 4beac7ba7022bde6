// The embedded table: exactly the expected names, every blob byte for byte
// its file, and the exact-match lookup.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "render/EmbeddedResources.h"

namespace quor {
namespace {

const char* const kShaderNames[] = {
    "shaders/apollonian.frag",
    "shaders/aurora.frag",
    "shaders/bars.frag",
    "shaders/bars.vert",
    "shaders/bezier.vert",
    "shaders/bloom_down.frag",
    "shaders/bloom_petal.frag",
    "shaders/bloom_petal.vert",
    "shaders/bloom_points.frag",
    "shaders/bloom_points.vert",
    "shaders/bloom_streak.frag",
    "shaders/bloom_up.frag",
    "shaders/campfire.frag",
    "shaders/clouds.frag",
    "shaders/common.glsl",
    "shaders/composite.frag",
    "shaders/composite.vert",
    "shaders/cover_dim.frag",
    "shaders/cover_dissolve.comp",
    "shaders/cover_particle.frag",
    "shaders/cover_particle.vert",
    "shaders/disco.frag",
    "shaders/ferrofluid.frag",
    "shaders/fluid_advect.frag",
    "shaders/fluid_curl.frag",
    "shaders/fluid_cymatics.frag",
    "shaders/fluid_display.frag",
    "shaders/fluid_divergence.frag",
    "shaders/fluid_gradient.frag",
    "shaders/fluid_pressure.frag",
    "shaders/fluid_sparks.comp",
    "shaders/fluid_splat.frag",
    "shaders/fluid_vorticity.frag",
    "shaders/fullscreen.vert",
    "shaders/galaxy.frag",
    "shaders/galaxy.vert",
    "shaders/hifi.frag",
    "shaders/hopf.vert",
    "shaders/horizon_sky.frag",
    "shaders/horizon_sky.vert",
    "shaders/jarvis.frag",
    "shaders/julia4d.frag",
    "shaders/kaleidoscope.frag",
    "shaders/landscape.frag",
    "shaders/landscape.vert",
    "shaders/lavalamp.frag",
    "shaders/mandelbox_flight.frag",
    "shaders/mandelbulb.frag",
    "shaders/medusa.frag",
    "shaders/medusa_bell.frag",
    "shaders/medusa_bell.vert",
    "shaders/medusa_snow.frag",
    "shaders/medusa_snow.vert",
    "shaders/medusa_strand.frag",
    "shaders/medusa_strand.vert",
    "shaders/menger_flight.frag",
    "shaders/morph_draw.frag",
    "shaders/morph_draw.vert",
    "shaders/nebula.frag",
    "shaders/particle_draw.frag",
    "shaders/particle_draw.vert",
    "shaders/particle_sim.glsl",
    "shaders/particles.frag",
    "shaders/particles.vert",
    "shaders/particles_attractor.comp",
    "shaders/particles_fireworks.comp",
    "shaders/particles_flame.comp",
    "shaders/particles_flow.comp",
    "shaders/particles_gamma.comp",
    "shaders/particles_meteors.comp",
    "shaders/particles_morph.comp",
    "shaders/particles_noise.comp",
    "shaders/particles_pulsar.comp",
    "shaders/particles_swarm.comp",
    "shaders/particles_vortex.comp",
    "shaders/physarum_deposit.frag",
    "shaders/physarum_deposit.vert",
    "shaders/physarum_diffuse.frag",
    "shaders/physarum_display.frag",
    "shaders/physarum_sim.comp",
    "shaders/planetarium.frag",
    "shaders/plasma.frag",
    "shaders/plasmaball.frag",
    "shaders/quor.frag",
    "shaders/quor.vert",
    "shaders/rainpond.frag",
    "shaders/ribbon.frag",
    "shaders/ribbons.vert",
    "shaders/singularity_lens.frag",
    "shaders/singularity_points.frag",
    "shaders/singularity_points.vert",
    "shaders/singularity_sheet.frag",
    "shaders/singularity_sheet.vert",
    "shaders/singularity_sky.frag",
    "shaders/sunflower.frag",
    "shaders/sunflower.vert",
    "shaders/terrain.frag",
    "shaders/terrain.vert",
    "shaders/trail.frag",
    "shaders/tunnel_lines.frag",
    "shaders/tunnel_lines.vert",
    "shaders/turing_display.frag",
    "shaders/turing_step.frag",
    "shaders/voice.frag",
    "shaders/voxel_draw.frag",
    "shaders/voxel_draw.vert",
    "shaders/voxel_flight.comp",
    "shaders/voxel_sky.frag",
    "shaders/water.frag",
    "shaders/wave.frag",
    "shaders/wave.vert",
    "shaders/xy.frag",
    "shaders/xy.vert",
    "shaders/xy_grid.frag",
};

std::set<std::string> expectedNames() {
  std::set<std::string> names(std::begin(kShaderNames), std::end(kShaderNames));
  for (int id = 0; id < 52; ++id) {
    char thumb[32];
    std::snprintf(thumb, sizeof thumb, "thumbs/%02d.jpg", id);
    names.insert(thumb);
  }
  names.insert({"images/logo.png", "images/coffee.jpg", "docs/CHANGELOG.md", "phone/index.html", "fonts/ui.ttf",
                "fonts/mono.ttf"});
  return names;
}

std::string sourceFileOf(const std::string& name) {
  const std::string root = QUOR_SOURCE_DIR;
  if (name == "fonts/ui.ttf") return QUOR_UI_FONT;
  if (name == "fonts/mono.ttf") return QUOR_MONO_FONT;
  if (name.rfind("shaders/", 0) == 0) return root + "/" + name;
  return root + "/assets/" + name;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedResources, TableHoldsExactlyTheExpectedNames) {
  std::vector<std::string> names;
  for (const EmbeddedResource& row : embeddedResources()) {
    EXPECT_EQ(row.nameLength, std::strlen(row.name)) << row.name;
    names.emplace_back(row.name, row.nameLength);
  }
  EXPECT_EQ(names.size(), 172u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "duplicate names";
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expectedNames());
}

TEST(EmbeddedResources, EveryBlobEqualsItsFile) {
  for (const EmbeddedResource& row : embeddedResources()) {
    const std::string name(row.name, row.nameLength);
    const std::string file = readFile(sourceFileOf(name));
    ASSERT_FALSE(file.empty()) << name << " <- " << sourceFileOf(name);
    EXPECT_EQ(row.size, file.size()) << name;
    EXPECT_TRUE(row.text() == file) << name << " differs from " << sourceFileOf(name);
  }
}

TEST(EmbeddedResources, LookupIsExactAndCaseSensitive) {
  const EmbeddedResource* common = findResource("shaders/common.glsl");
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(std::string_view(common->name, common->nameLength), "shaders/common.glsl");
  EXPECT_GT(common->size, 0u);
  for (const char* miss : {"Shaders/common.glsl", "shaders/common.gls", "shaders/common.glsl ", "", "shaders/"}) {
    EXPECT_EQ(findResource(miss), nullptr) << '"' << miss << '"';
  }
  EXPECT_NE(findResource("thumbs/51.jpg"), nullptr);
  EXPECT_EQ(findResource("thumbs/52.jpg"), nullptr);
}

}  // namespace
}  // namespace quor
