// Building ID3v2.4 tags for files this program writes.
#pragma once

#include "library/TrackTags.h"

#include <cstdint>
#include <vector>

namespace quor {

// A fresh ID3v2.4 tag (no old tag to carry over, no cover) whose UTF-8 text
// frames carry the record's non-empty fields: title, artist, album, album
// artist, date, genre, track ("n" or "n/total") and disc.
std::vector<uint8_t> buildId3v24Tag(const TrackTags& tags);

}  // namespace quor
