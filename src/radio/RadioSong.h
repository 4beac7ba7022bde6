// The song being heard on a radio station, as far as the stream's
// time-shift buffer still holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quor {

struct RadioSongSnapshot {
  std::vector<uint8_t> bytes;  // the stream bytes of the title (MP3 frames as received)
  std::string title;           // as the stream's metadata names it
  bool startComplete = false;  // the title's beginning is in the buffer
  bool stillRunning = false;   // the title has not ended yet
};

}  // namespace quor
