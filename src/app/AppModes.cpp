/*
 * Answers questions about mode ids by forwarding to the mode catalogue.
 */
#include "app/AppModes.h"

#include "render/ModeCatalogue.h"

namespace quor {

std::string benchmarkModeName(int id) { return findModeInfo(id).name; }

int nextModeAfter(int id) { return nextModeId(id); }

}  // namespace quor
