#include "nowplaying/LyricsManager.h"

#include "library/Library.h"

namespace quor {

void KaraokeIndex::sync(const Library& library, bool enabled, bool online) {
  const uint64_t generation = library.generation();
  if (generation == seenGeneration_ && enabled == seenEnabled_ && online == seenOnline_) return;
  seenGeneration_ = generation;
  seenEnabled_ = enabled;
  seenOnline_ = online;
  // The karaoke checks themselves are not built yet: nothing is queued.
}

}  // namespace quor
