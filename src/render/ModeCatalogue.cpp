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

constexpr ModeId kFirstId = modeCatalogue[0].id;
constexpr ModeId kLastId = modeCatalogue[kModeCount - 1].id;

static_assert(idsAreAPermutation(),
              "mode ids must be 0 to kModeCount - 1, each once: give a new mode the next free id and raise kModeCount "
              "in app/base/ModeCount.h with it");
static_assert(drawersAndShapesFit(),
              "a shader mode names its shader and no other mode one, and every voice shape is a mode's id: fix the "
              "row's shaderFile, drawer or voiceShape");
static_assert(categoriesContiguousInOrder(),
              "the rows of a category must stand together, the categories in id order, each with a mode: put the "
              "row among its category's rows");
static_assert(nextModeId(kLastId) == kFirstId && previousModeId(kFirstId) == kLastId,
              "next and previous must wrap between the last and the first row: see modeIdAtRow");
static_assert(nextModeId(-1) == modeCatalogue[1].id && previousModeId(-1) == kLastId,
              "an unknown id must count as the first row: see modeRowOf");

}  // namespace
}  // namespace quor
