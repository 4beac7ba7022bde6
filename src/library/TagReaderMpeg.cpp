// Whether a file holds MPEG audio behind its ID3v2 tag: frame headers that
// follow one another at the lengths they give. The tag writer puts an ID3
// tag in front only of such a file; anything else named .mp3 (another
// container, another codec, a text) would be spoiled by it.
#include "library/TagReader.h"

#include <cstring>

namespace quor {

namespace {

// How far behind the tag the first frame may lie (padding or junk that
// players skip), and how much more is read for the frames that follow it.
constexpr size_t kSearchSpan = 256 * 1024;
constexpr size_t kChainSpan = 32 * 1024;
// The longest free-format frame looked for (Layer II at 640 kbit/s and 8 kHz
// would be about 11.5 KB; real ones are far shorter).
constexpr size_t kMaxFreeFrame = 12 * 1024;
// Frames in a row that make a stream; fewer do when they end the file.
constexpr int kChainFrames = 3;

struct MpegHeader {
  int version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int layer = 0;    // the header's bits: 3 Layer I, 2 Layer II, 1 Layer III
  int bitrateIndex = 0;
  int rateIndex = 0;
  bool padding = false;
};

std::optional<MpegHeader> headerAt(Bytes b, size_t i) {
  if (i + 4 > b.size() || b[i] != 0xFF || (b[i + 1] & 0xE0) != 0xE0) return std::nullopt;
  MpegHeader h;
  h.version = (b[i + 1] >> 3) & 3;
  h.layer = (b[i + 1] >> 1) & 3;
  h.bitrateIndex = b[i + 2] >> 4;
  h.rateIndex = (b[i + 2] >> 2) & 3;
  h.padding = (b[i + 2] & 2) != 0;
  if (h.version == 1 || h.layer == 0 || h.bitrateIndex == 15 || h.rateIndex == 3) return std::nullopt;
  return h;
}

// Frames of one stream keep their version, layer and sample rate, and a
// free-format stream stays free-format.
bool sameStream(const MpegHeader& a, const MpegHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.rateIndex == b.rateIndex &&
         (a.bitrateIndex == 0) == (b.bitrateIndex == 0);
}

// The padding slot: 4 bytes in Layer I, 1 byte otherwise.
size_t slotOf(const MpegHeader& h) { return h.layer == 3 ? 4 : 1; }

// The frame's length in bytes from its bitrate; 0 for free format.
size_t frameLength(const MpegHeader& h) {
  static const int kbps[5][16] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 Layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 Layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 Layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2/2.5 Layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};         // MPEG-2/2.5 Layer II, III
  static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  const bool mpeg1 = h.version == 3;
  const int table = mpeg1 ? 3 - h.layer : h.layer == 3 ? 3 : 4;
  const int64_t bps = int64_t(kbps[table][h.bitrateIndex]) * 1000;
  const int64_t rate = rates[mpeg1 ? 0 : h.version == 2 ? 1 : 2][h.rateIndex];
  if (bps == 0) return 0;
  if (h.layer == 3) return size_t((12 * bps / rate + (h.padding ? 1 : 0)) * 4);
  const int64_t coefficient = h.layer == 1 && !mpeg1 ? 72 : 144;
  return size_t(coefficient * bps / rate + (h.padding ? 1 : 0));
}

bool startsWith(Bytes b, size_t at, const char* text, size_t n) {
  return at + n <= b.size() && std::memcmp(b.data() + at, text, n) == 0;
}

// Where the audio of an MP3 may end: the end of the file, or a tag that
// follows the audio there (ID3v1, APE, Lyrics3, an appended ID3v2 tag).
bool audioEndsAt(Bytes b, size_t at, bool windowIsFileEnd) {
  if (at == b.size()) return windowIsFileEnd;
  return startsWith(b, at, "TAG", 3) || startsWith(b, at, "APETAGEX", 8) || startsWith(b, at, "LYRICSBEGIN", 11) ||
         startsWith(b, at, "ID3", 3);
}

// Frames in a row from i, each at the length the one before gives: a free
// format frame's length is taken from its first successor (the next sync
// word of the same stream) and must then hold for the frames after it, as
// only the padding slot changes.
bool chainFrom(Bytes b, size_t i, bool windowIsFileEnd) {
  const std::optional<MpegHeader> first = headerAt(b, i);
  if (!first) return false;
  auto follow = [&](size_t base) {
    // base: the free-format length without padding, 0 with a bitrate.
    size_t at = i;
    MpegHeader h = *first;
    for (int n = 1;; ++n) {
      const size_t length = base > 0 ? base + (h.padding ? slotOf(h) : 0) : frameLength(h);
      if (length < 4) return false;
      at += length;
      if (audioEndsAt(b, at, windowIsFileEnd)) return true;
      const std::optional<MpegHeader> next = headerAt(b, at);
      if (!next || !sameStream(*first, *next)) return false;
      if (n + 1 >= kChainFrames) return true;
      h = *next;
    }
  };
  if (first->bitrateIndex != 0) return follow(0);
  const size_t slot = first->padding ? slotOf(*first) : 0;
  for (size_t j = i + 4; j < b.size() && j <= i + kMaxFreeFrame; ++j) {
    const std::optional<MpegHeader> next = headerAt(b, j);
    if (next && sameStream(*first, *next) && j - i > slot + 4 && follow(j - i - slot)) return true;
  }
  return false;
}

// Containers that carry MPEG audio inside (whole frames in a row among
// their own structures) or other formats the first bytes name.
bool otherFormatAt(Bytes b, size_t at) {
  static const uint8_t ebml[4] = {0x1A, 0x45, 0xDF, 0xA3};       // Matroska, WebM
  static const uint8_t pack[4] = {0x00, 0x00, 0x01, 0xBA};       // MPEG program stream
  static const uint8_t asf[8] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
  auto bytesAt = [&](size_t p, const uint8_t* sig, size_t n) {
    return p + n <= b.size() && std::memcmp(b.data() + p, sig, n) == 0;
  };
  // An MPEG transport stream: a sync byte every 188 bytes (192 with the
  // 4-byte time code of M2TS).
  auto transport = [&](size_t first, size_t step) {
    for (int k = 0; k < 3; ++k)
      if (first + step * size_t(k) >= b.size() || b[first + step * size_t(k)] != 0x47) return false;
    return true;
  };
  return bytesAt(at, ebml, 4) || bytesAt(at, pack, 4) || bytesAt(at, asf, 8) || startsWith(b, at, "FORM", 4) ||
         startsWith(b, at, "RIFF", 4) || startsWith(b, at, "OggS", 4) || startsWith(b, at + 4, "ftyp", 4) ||
         startsWith(b, at, "fLaC", 4) || transport(at, 188) || transport(at + 4, 192);
}

}  // namespace

bool mpegAudioFollows(const TagFile& file, uint64_t at) {
  if (!file.isOpen() || file.size() < 0) return false;
  const uint64_t size = uint64_t(file.size());
  // Further ID3v2 tags in a row (some taggers add one in front of another).
  for (int n = 0; n < 8 && at + 10 <= size; ++n) {
    const std::vector<uint8_t> h = readStreamRange(file, int64_t(at), 10);
    if (h.size() < 10 || std::memcmp(h.data(), "ID3", 3) != 0) break;
    at += 10 + uint64_t(syncsafe(&h[6])) + ((h[5] & 0x10) ? 10 : 0);
  }
  if (at >= size) return false;
  const std::vector<uint8_t> window = readStreamRange(file, int64_t(at), kSearchSpan + kChainSpan);
  const Bytes b(window);
  if (otherFormatAt(b, 0)) return false;
  const bool windowIsFileEnd = at + window.size() >= size;
  for (size_t i = 0; i < b.size() && i < kSearchSpan; ++i)
    if (b[i] == 0xFF && chainFrom(b, i, windowIsFileEnd)) return true;
  return false;
}

bool isPlainText(const std::filesystem::path& path) {
  const TagFile file(path);
  if (!file.isOpen() || file.size() <= 0) return false;
  const std::vector<uint8_t> start = readStreamRange(file, 0, 4096);
  if (start.empty()) return false;
  for (size_t i = 0; i < start.size();) {
    const uint8_t c = start[i];
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 0x7F) return false;
      ++i;
      continue;
    }
    // A UTF-8 sequence; one cut off by the end of the piece read counts.
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0) return false;
    for (size_t k = 1; k < n && i + k < start.size(); ++k)
      if ((start[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return !mpegAudioFollows(file, 0);
}

}  // namespace quor
