/*
 * Collects the text frames in a buffer first, because the tag header in front of them must state
 * their total size.
 */
#include "library/Id3Tag.h"

#include <string>

namespace quor {

namespace {

// Seven bits per byte, high bit clear, most significant first: 300 becomes 0, 0, 2, 44. Bits above
// the lowest 28 are dropped.
void putSyncsafe(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>((v >> 21) & 0x7F));
  out.push_back(static_cast<uint8_t>((v >> 14) & 0x7F));
  out.push_back(static_cast<uint8_t>((v >> 7) & 0x7F));
  out.push_back(static_cast<uint8_t>(v & 0x7F));
}

void putTextFrame(std::vector<uint8_t>& out, const char* id, const std::string& text) {
  if (text.empty()) return;
  out.insert(out.end(), id, id + 4);
  // The size counts the encoding byte but not the ten-byte frame header: "Abc" gives 4.
  putSyncsafe(out, static_cast<uint32_t>(text.size() + 1));
  out.push_back(0);
  out.push_back(0);
  out.push_back(3);  // UTF-8
  out.insert(out.end(), text.begin(), text.end());
}

std::string numberPair(int n, int total) {
  // An empty result makes putTextFrame skip the frame, so a total without a number is not written.
  if (n <= 0) return {};
  return total > 0 ? std::to_string(n) + "/" + std::to_string(total) : std::to_string(n);
}

}  // namespace

std::vector<uint8_t> buildId3v24Tag(const TrackTags& tags) {
  std::vector<uint8_t> frames;
  putTextFrame(frames, "TIT2", tags.title);
  putTextFrame(frames, "TPE1", tags.artist);
  putTextFrame(frames, "TALB", tags.album);
  putTextFrame(frames, "TPE2", tags.albumArtist);
  putTextFrame(frames, "TDRC", tags.year);
  putTextFrame(frames, "TCON", tags.genre);
  putTextFrame(frames, "TRCK", numberPair(tags.track, tags.trackTotal));
  putTextFrame(frames, "TPOS", numberPair(tags.disc, tags.discTotal));
  std::vector<uint8_t> out = {'I', 'D', '3', 4, 0, 0};
  putSyncsafe(out, static_cast<uint32_t>(frames.size()));
  out.insert(out.end(), frames.begin(), frames.end());
  return out;
}

}  // namespace quor
