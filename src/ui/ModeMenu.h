// The catalogue by category, as the mode menu and the mode keys walk it.
#pragma once

#include "render/ModeCatalogue.h"

namespace quor {

// The rows of one category: they are contiguous in the catalogue.
struct ModeRows {
  int first = 0;  // catalogue row of the first mode
  int count = 0;  // 0: the category has no modes
  bool empty() const { return count == 0; }
  const ModeInfo& operator[](int i) const { return modeCatalogue[first + i]; }
};

ModeRows modesInCategory(int category);

// The first mode of the next category (dir +1) or the previous one (-1) that
// has modes, wrapping over the eight; the mode itself when no other has any.
ModeId adjacentCategoryMode(ModeId mode, int dir);

}  // namespace quor
