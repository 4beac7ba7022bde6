// Compile-time checks of the mode tables: a wrong row fails the build rather
// than a menu or a settings file at run time.
#include "render/ModeCatalogue.h"

namespace quor {
namespace {

constexpr bool idsAreAPermutation() {
  bool seen[kModeCount] = {};
  for (const ModeInfo& m : modeCatalogue) {
    if (m.id < 0 || m.id >= kModeCount || seen[m.id]) return false;
    seen[m.id] = true;
  }
  return true;
}

constexpr bool categoriesContiguousInOrder() {
  int cat = 0;
  bool used[kModeCategoryCount] = {};
  for (const ModeInfo& m : modeCatalogue) {
    if (m.category < cat || m.category > cat + 1 || m.category >= kModeCategoryCount) return false;
    cat = m.category;
    used[cat] = true;
  }
  for (bool u : used)
    if (!u) return false;
  return modeCatalogue[0].category == 0;
}

// A shader mode names its shader, no other mode one; every voice shape is a
// mode's number.
constexpr bool drawersAndShapesFit() {
  for (const ModeInfo& m : modeCatalogue) {
    if ((m.drawer == ModeDrawer::Shader) != (m.shaderFile != nullptr)) return false;
    if (m.voiceShape < 0 || m.voiceShape >= kModeCount) return false;
  }
  return true;
}

static_assert(idsAreAPermutation(), "mode ids must be 0 to kModeCount - 1, each once");
static_assert(drawersAndShapesFit(), "a shader for each shader mode only, voice shapes among the mode numbers");
static_assert(categoriesContiguousInOrder(), "categories must be contiguous and in id order");
static_assert(nextModeId(44) == 0 && previousModeId(0) == 44);
static_assert(nextModeId(999) == 1 && previousModeId(999) == 44);

}  // namespace
}  // namespace quor
