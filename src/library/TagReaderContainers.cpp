// The FLAC, Ogg (Vorbis and Opus) and MP4 side of the tag reader.
//
// [SECTION] Byte helpers
// [SECTION] Vorbis comments and FLAC pictures
// [SECTION] FLAC metadata walk
// [SECTION] Ogg packets, tags and duration
// [SECTION] MP4 boxes
#include "library/TagReader.h"

#include "app/base/TextUtil.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quor {

// [SECTION] Byte helpers

namespace {

// These readers check no bounds: the caller must have made sure that two, four or eight bytes lie
// at p. They build the number byte by byte, so neither the host's byte order nor the alignment of
// p matters. Vorbis comments and Ogg pages use the little-endian one, FLAC blocks and MP4 boxes
// the big-endian ones.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A view into b, not a copy: it is valid only as long as the bytes behind b are.
std::string_view asText(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

std::string asciiUpper(std::string_view v) {
  std::string s(v);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Testing at <= b.size() first keeps the unsigned subtraction from wrapping, so any offset may be
// passed, also one past the end.
bool startsWith(Bytes b, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return at <= b.size() && b.size() - at >= n && std::memcmp(b.data() + at, text, n) == 0;
}

}  // namespace

// [SECTION] Vorbis comments and FLAC pictures

void parseVorbisComment(Bytes b, TrackTags& tags, std::string* pictureTarget) {
  // The smallest block is two empty length fields, vendor and count. Taking those 8 bytes off
  // before comparing the vendor length guarantees that the count after the vendor text can be
  // read.
  if (b.size() < 8) return;
  const uint64_t vendor = le32(b.data());
  if (vendor > b.size() - 8) return;
  size_t pos = 4 + static_cast<size_t>(vendor);
  uint32_t count = le32(b.data() + pos);
  pos += 4;
  // Of two comments of one single-value field the first counts, as other
  // readers show it: the names of each such field, with its index in seen.
  static constexpr std::pair<std::string_view, int> kSingle[] = {
      {"TITLE", 0},      {"ARTIST", 1},      {"ALBUM", 2},       {"ALBUMARTIST", 3}, {"ALBUM ARTIST", 3},
      {"GENRE", 4},      {"TRACKNUMBER", 5}, {"TRACKTOTAL", 6},  {"TOTALTRACKS", 6}, {"DISCNUMBER", 7},
      {"DISCTOTAL", 8},  {"TOTALDISCS", 8}};
  // Indexed by the second member of kSingle, so ALBUMARTIST and ALBUM ARTIST share one slot and
  // whichever comes first shuts out the other. It has more slots than there are indexes, since
  // several names share one.
  bool seen[std::size(kSingle)] = {};
  // The count comes from the file and may be far too high. The two length checks end the loop when
  // the bytes run out, and the fields set until then stay. They also keep pos <= b.size(), on
  // which each subtraction here relies.
  for (; count > 0; --count) {
    if (b.size() - pos < 4) break;
    const uint64_t len = le32(b.data() + pos);
    pos += 4;
    if (len > b.size() - pos) break;
    const std::string_view comment = asText(b.subspan(pos, static_cast<size_t>(len)));
    pos += static_cast<size_t>(len);
    const size_t eq = comment.find('=');
    // A comment without '=' is skipped and does not end the walk, as pos already stands behind it.
    if (comment.empty() || eq == std::string_view::npos) continue;
    const std::string key = asciiUpper(comment.substr(0, eq));
    const std::string_view raw = comment.substr(eq + 1);
    if (key == "METADATA_BLOCK_PICTURE") {
      tags.hasCover = true;
      // The text is handed over still in base64 and only for the first picture that is not empty.
      // Callers that want no more than hasCover pass no target and save the copy.
      if (pictureTarget && pictureTarget->empty()) *pictureTarget = std::string(raw);
      continue;
    }
    const auto* single = std::find_if(std::begin(kSingle), std::end(kSingle),
                                      [&](const auto& name) { return key == name.first; });
    if (single != std::end(kSingle)) {
      if (seen[single->second]) continue;
      // The field is marked before its value is looked at, so an empty first TITLE still shuts out
      // a later one.
      seen[single->second] = true;
    }
    const std::string value = sanitizeUtf8(raw);
    if (key == "TITLE") tags.title = value;
    else if (key == "ARTIST") tags.artist = value;
    else if (key == "ALBUM") tags.album = value;
    else if (key == "ALBUMARTIST" || key == "ALBUM ARTIST") tags.albumArtist = value;
    else if (key == "DATE" || key == "YEAR") {
      // Years are not in kSingle: the first DATE or YEAR with four digits in a row counts.
      // "DATE=unknown" leaves the field empty for a later "YEAR=2004".
      if (tags.year.empty()) tags.year = extractYear(value);
    } else if (key == "GENRE") tags.genre = decodeGenre(value);
    else if (key == "TRACKNUMBER") parseNumberPair(value, tags.track, tags.trackTotal);
    else if (key == "TRACKTOTAL" || key == "TOTALTRACKS") parseNumberPair(value, tags.trackTotal, tags.trackTotal);
    else if (key == "DISCNUMBER") parseNumberPair(value, tags.disc, tags.discTotal);
    else if (key == "DISCTOTAL" || key == "TOTALDISCS") parseNumberPair(value, tags.discTotal, tags.discTotal);
    else applyGainTag(key, value, tags);
  }
  // Without trimming: blanks around a Vorbis text are kept, unlike those of ID3 and MP4 texts.
  cleanTagTexts(tags, false);
}

std::optional<FlacPicture> parseFlacPicture(Bytes p) {
  // 32 bytes are the eight 4-byte fields of a picture with empty MIME type, description and data.
  if (p.size() < 32) return std::nullopt;
  FlacPicture pic;
  pic.type = be32(p.data());
  size_t pos = 4;
  // Steps over one text with its 4-byte length in front. It moves pos only to places inside p, so
  // p.size() - pos cannot wrap for the checks that follow.
  auto skipLength = [&]() {
    if (p.size() - pos < 4) return false;
    const uint64_t n = be32(p.data() + pos);
    pos += 4;
    if (n > p.size() - pos) return false;
    pos += static_cast<size_t>(n);
    return true;
  };
  if (!skipLength() || !skipLength()) return std::nullopt;  // MIME type, description
  if (p.size() - pos < 20) return std::nullopt;             // width, height, depth, colours, length
  pos += 16;
  const uint64_t n = be32(p.data() + pos);
  pos += 4;
  // A picture that claims more bytes than the block holds is refused whole and not returned cut
  // short.
  if (n > p.size() - pos) return std::nullopt;
  pic.data.assign(p.begin() + static_cast<std::ptrdiff_t>(pos), p.begin() + static_cast<std::ptrdiff_t>(pos + n));
  return pic;
}

// [SECTION] FLAC metadata walk

namespace {

// Calls fn(type, payload) for each block that ends inside head; false from fn
// ends the walk.
// Returns false when the walk ran out of bytes.
template <class Fn>
bool walkFlacBlocks(Bytes head, Fn&& fn) {
  if (head.size() < 8 || !startsWith(head, 0, "fLaC")) return head.size() < 8;
  size_t pos = 4;
  while (head.size() - pos >= 4) {
    const uint8_t h = head[pos];
    // The first header byte holds the last-block flag in its top bit and the type in the other
    // seven; the length is the 24-bit big-endian number behind it, without these 4 bytes.
    const size_t len = size_t(head[pos + 1]) << 16 | size_t(head[pos + 2]) << 8 | head[pos + 3];
    pos += 4;
    if (len > head.size() - pos) return false;
    // The block is handed over before its last-block flag is tested, as the last block carries
    // content like the others.
    if (!fn(h & 0x7F, head.subspan(pos, len))) return true;
    pos += len;
    if (h & 0x80) return true;
  }
  return false;
}

}  // namespace

// Only blocks that lie whole inside head count. The callback returns true for each type, so the
// walk goes on to the last block and picks up comments and pictures in whatever order they come.
TrackTags parseFlacHead(Bytes head, bool* complete) {
  TrackTags tags;
  const bool done = walkFlacBlocks(head, [&](int type, Bytes p) {
    if (type == 0 && p.size() >= 18) {
      // The sample rate is 20 bits wide and ends in the upper half of p[12]: bytes 0A C4 42 give
      // 0x0AC44, 44100 Hz. The total sample count is 36 bits, the low half of p[13] and the four
      // bytes from p[14], hence the 18 bytes asked for above. A rate of 0 must not reach the
      // division.
      const uint32_t rate = uint32_t(p[10]) << 12 | uint32_t(p[11]) << 4 | p[12] >> 4;
      const uint64_t total = uint64_t(p[13] & 0x0F) << 32 | be32(&p[14]);
      if (rate > 0) tags.duration = double(total) / rate;
    } else if (type == 4) {
      parseVorbisComment(p, tags);
    } else if (type == 6) {
      tags.hasCover = true;
    }
    return true;
  });
  if (complete) *complete = done;
  return tags;
}

TrackTags readFlacFile(const TagFile& file, uint64_t at) {
  TrackTags tags;
  // The first 512 KiB hold nearly every head whole; blocks behind them are
  // read one by one, a picture block only by its header.
  const std::vector<uint8_t> window = readStreamRange(file, int64_t(at), 512 * 1024);
  if (window.size() < 8 || std::memcmp(window.data(), "fLaC", 4) != 0) return tags;
  // Block positions count from `at`, not from the start of the file, so the end does too. With the
  // file size unknown, the walk is held to the window.
  const uint64_t end = file.size() >= 0 && uint64_t(file.size()) >= at ? uint64_t(file.size()) - at : window.size();
  std::vector<uint8_t> scratch;
  // Gives a view into the window when the whole range lies there, else reads it into scratch. The
  // next call may overwrite scratch, so a result must be used up before get is called again; the
  // loop therefore copies the flag, type and length out of hb first. An empty result for a nonzero
  // count means that the bytes could not all be read.
  auto get = [&](uint64_t offset, size_t count) -> Bytes {
    if (offset + count <= window.size()) return Bytes(window).subspan(size_t(offset), count);
    scratch = readStreamRange(file, int64_t(at + offset), count);
    return scratch.size() == count ? Bytes(scratch) : Bytes();
  };
  uint64_t pos = 4;
  // The limit of 1000 blocks bounds the number of reads a file full of tiny or empty blocks can
  // cause.
  for (int n = 0; n < 1000 && end - pos >= 4; ++n) {
    const Bytes hb = get(pos, 4);
    if (hb.empty()) break;
    const uint8_t h = hb[0];
    const size_t len = size_t(hb[1]) << 16 | size_t(hb[2]) << 8 | hb[3];
    pos += 4;
    if (len > end - pos) break;
    const int type = h & 0x7F;
    if (type == 0 && len >= 18) {
      const Bytes p = get(pos, len);
      if (p.empty()) break;
      const uint32_t rate = uint32_t(p[10]) << 12 | uint32_t(p[11]) << 4 | p[12] >> 4;
      const uint64_t total = uint64_t(p[13] & 0x0F) << 32 | be32(&p[14]);
      if (rate > 0) tags.duration = double(total) / rate;
    } else if (type == 4) {
      const Bytes p = get(pos, len);
      if (p.size() != len) break;
      parseVorbisComment(p, tags);
    } else if (type == 6) {
      tags.hasCover = true;
    }
    // A picture or other block is passed over by its length alone, so its content costs no read
    // when it lies behind the window.
    pos += len;
    if (h & 0x80) break;
  }
  return tags;
}

uint64_t flacBehindId3(const TagFile& file) {
  const std::vector<uint8_t> start = readStreamRange(file, 0, 10);
  if (start.size() < 10 || std::memcmp(start.data(), "ID3", 3) != 0) return 0;
  // The size in the tag header leaves out the 10 header bytes and, when flag 0x10 announces one,
  // the 10-byte footer. Size bytes 00 00 02 01 mean 2 * 128 + 1 = 257, so the FLAC data is looked
  // for at 267, or at 277 with a footer. Since tagEnd is at least 10, a result of 0 can stand for
  // "none".
  const uint64_t tagEnd = 10 + uint64_t(syncsafe(&start[6])) + ((start[5] & 0x10) ? 10 : 0);
  const std::vector<uint8_t> magic = readStreamRange(file, int64_t(tagEnd), 4);
  return magic.size() == 4 && std::memcmp(magic.data(), "fLaC", 4) == 0 ? tagEnd : 0;
}

std::vector<uint8_t> findFlacPicture(Bytes head) {
  std::vector<uint8_t> first;
  walkFlacBlocks(head, [&](int type, Bytes p) {
    if (type != 6) return true;
    std::optional<FlacPicture> pic = parseFlacPicture(p);
    if (!pic) return true;
    if (pic->type == 3) {
      first = std::move(pic->data);
      return false;
    }
    // Kept only in case no front cover follows; the walk has to go on, as a type 3 picture may
    // come in a later block. A damaged picture block is passed over.
    if (first.empty()) first = std::move(pic->data);
    return true;
  });
  return first;
}

// [SECTION] Ogg packets, tags and duration

std::vector<std::vector<uint8_t>> readOggPackets(Bytes b, std::optional<uint32_t>* serialOut) {
  // Joins the first two packets of the file's first stream, which hold the codec header and the
  // comments. A packet may run over many pages, so `building` outlives the page loop; pages of
  // other streams are stepped over by their lengths. Fewer than two packets come back when the
  // bytes end or a page does not start with "OggS".
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> building;
  std::optional<uint32_t> serial;
  size_t pos = 0;
  bool overrun = false;
  while (packets.size() < 2) {
    if (!startsWith(b, pos, "OggS") || b.size() - pos < 27) break;
    const size_t nseg = b[pos + 26];
    if (b.size() - pos - 27 < nseg) break;
    const uint32_t pageSerial = le32(&b[pos + 14]);
    if (!serial) serial = pageSerial;
    const uint8_t* lacing = &b[pos + 27];
    size_t data = pos + 27 + nseg;
    const bool ours = pageSerial == *serial;
    for (size_t s = 0; s < nseg && packets.size() < 2; ++s) {
      const size_t len = lacing[s];
      if (b.size() - data < len) { overrun = true; break; }
      if (ours) {
        building.insert(building.end(), b.begin() + std::ptrdiff_t(data), b.begin() + std::ptrdiff_t(data + len));
        // A segment of 255 bytes says that the packet goes on, a shorter one ends it: 600 bytes
        // are stored as 255, 255, 90, and 510 bytes as 255, 255, 0. The clear() gives the
        // moved-from vector a known empty state for the next packet.
        if (len < 255) packets.push_back(std::move(building)), building.clear();
      }
      data += len;
    }
    if (overrun) break;
    pos = data;
  }
  // When the bytes end inside a page no serial is reported, although one was seen. Overrun can
  // only happen before the second packet is complete, so parseOggFile has returned by then.
  if (serialOut) *serialOut = overrun ? std::nullopt : serial;
  return packets;
}

namespace {

constexpr size_t kNoPage = ~size_t(0);

// The last "OggS" that starts before `before` (whose 27-byte header fits,
// as the caller's bound ensures), or kNoPage.
size_t previousPage(Bytes tail, size_t before) {
  while (before > 0) {
    const void* hit = ::memrchr(tail.data(), 'O', before);
    if (!hit) return kNoPage;
    const size_t i = size_t(static_cast<const uint8_t*>(hit) - tail.data());
    if (std::memcmp(&tail[i], "OggS", 4) == 0) return i;
    // The next search covers only the bytes before this 'O', so each round moves towards the start
    // and the loop ends.
    before = i;
  }
  return kNoPage;
}

}  // namespace

TrackTags parseOggFile(Bytes head, Bytes tail) {
  std::optional<uint32_t> serial;
  const auto packets = readOggPackets(head, &serial);
  if (packets.size() < 2) return {};
  const Bytes first = packets[0], second = packets[1];
  TrackTags tags;
  uint32_t rate = 0;
  uint64_t preSkip = 0;
  if (first.size() >= 16 && first[0] == 1 && startsWith(first, 1, "vorbis")) {
    // The sample rate follows the packet type, the name, a 4-byte version and the channel count: 1
    // + 6 + 4 + 1 = 12.
    rate = le32(&first[12]);
    if (second.size() > 7 && second[0] == 3 && startsWith(second, 1, "vorbis"))
      parseVorbisComment(second.subspan(7), tags);
  } else if (first.size() >= 19 && startsWith(first, 0, "OpusHead")) {
    preSkip = uint16_t(first[10] | first[11] << 8);
    // Opus granule positions count at 48 kHz whatever rate the source had, so the rate in the
    // header is not used.
    rate = 48000;
    if (second.size() > 8 && startsWith(second, 0, "OpusTags")) parseVorbisComment(second.subspan(8), tags);
  } else {
    return {};
  }
  if (!serial || tail.size() < 27) return tags;
  // Starts one past the last offset where a 27-byte page header still fits, so the serial and
  // granule reads stay inside tail. The loop goes backwards, and the first page that passes both
  // tests gives the duration.
  for (size_t i = tail.size() - 27 + 1; (i = previousPage(tail, i)) != kNoPage;) {
    if (le32(&tail[i + 14]) != *serial) continue;
    int64_t granule = 0;
    for (int k = 7; k >= 0; --k) granule = granule << 8 | tail[i + 6 + size_t(k)];
    // -1 marks a page on which no packet ends; it has no position, so an earlier page is asked.
    if (granule == -1) continue;
    // The pre-skip samples are decoded but not played. With a pre-skip of 312, granule 480312
    // gives 480000 / 48000 = 10 seconds. For Vorbis preSkip stays 0.
    if (rate > 0 && granule > int64_t(preSkip)) tags.duration = double(granule - int64_t(preSkip)) / rate;
    break;
  }
  return tags;
}

bool lastOggPageIn(Bytes tail, std::optional<uint32_t> serial) {
  if (tail.size() < 27) return false;
  for (size_t i = tail.size() - 27 + 1; (i = previousPage(tail, i)) != kNoPage;) {
    // Skips the same pages as the duration loop of parseOggFile, so that a tail accepted here for
    // the right serial holds a page that loop will stop at.
    if (serial && le32(&tail[i + 14]) != *serial) continue;
    bool allOnes = true;
    for (int k = 0; k < 8; ++k) allOnes = allOnes && tail[i + 6 + size_t(k)] == 0xFF;
    if (!allOnes) return true;
  }
  return false;
}

std::vector<uint8_t> findOggCover(Bytes head) {
  const auto packets = readOggPackets(head);
  if (packets.size() < 2) return {};
  const Bytes second = packets[1];
  Bytes comment;
  if (second.size() >= 8 && second[0] == 3 && startsWith(second, 1, "vorbis")) comment = second.subspan(7);
  else if (second.size() >= 9 && startsWith(second, 0, "OpusTags")) comment = second.subspan(8);
  else return {};
  TrackTags scratch;
  std::string picture;
  // Run only for the picture text; the other fields land in scratch and are dropped. The first
  // picture is taken whatever its type, as parseVorbisComment hands over just one.
  parseVorbisComment(comment, scratch, &picture);
  if (picture.empty()) return {};
  std::optional<FlacPicture> pic = parseFlacPicture(*base64Decode(picture, Base64Text::Mime));
  return pic ? std::move(pic->data) : std::vector<uint8_t>{};
}

// [SECTION] MP4 boxes

namespace {

// Both members point into the bytes that were walked; a Box owns nothing and must not outlive
// them.
struct Box {
  std::string_view type;
  Bytes payload;
};

// The child boxes of a container payload, up to the first bad one.
std::vector<Box> childBoxes(Bytes b) {
  std::vector<Box> boxes;
  size_t pos = 0;
  while (b.size() - pos >= 8) {
    uint64_t size = be32(&b[pos]);
    size_t header = 8;
    // Size 1 means that the real size is the 64-bit number after the type, size 0 that the box
    // reaches to the end of its container. Both are turned into a plain size before the check
    // below.
    if (size == 1) {
      if (b.size() - pos < 16) break;
      size = be64(&b[pos + 8]);
      header = 16;
    } else if (size == 0) {
      size = b.size() - pos;
    }
    // The size includes the header, so one smaller than the header is bad; refusing it also makes
    // each round move forward. A box of size 24 with an 8-byte header has 16 bytes of payload.
    if (size < header || size > b.size() - pos) break;
    boxes.push_back({asText(b.subspan(pos + 4, 4)), b.subspan(pos + header, static_cast<size_t>(size) - header)});
    pos += static_cast<size_t>(size);
  }
  return boxes;
}

}  // namespace

// Walks the top-level boxes by their headers, so audio data in front of moov is not read. It
// returns the payload of moov without its header. An empty result covers each failure: no ftyp at
// the start, unknown file size, a bad box, no moov within 64 boxes, or one larger than limit.
std::vector<uint8_t> readMp4File(const TagFile& file, uint64_t limit) {
  const std::vector<uint8_t> start = readStreamRange(file, 0, 12);
  if (start.size() < 12 || std::memcmp(&start[4], "ftyp", 4) != 0) return {};
  const int64_t fileSize = file.size();
  if (fileSize < 0) return {};
  uint64_t pos = 0;
  for (int n = 0; n < 64 && pos < uint64_t(fileSize); ++n) {
    const std::vector<uint8_t> h = readStreamRange(file, int64_t(pos), 16);
    // Sixteen bytes are asked for in case the size is a 64-bit one, but a small last box may leave
    // only 8, which do for the short form.
    if (h.size() < 8) return {};
    uint64_t size = be32(h.data());
    uint64_t header = 8;
    if (size == 1) {
      if (h.size() < 16) return {};
      size = be64(&h[8]);
      header = 16;
    } else if (size == 0) {
      size = uint64_t(fileSize) - pos;
    }
    if (size < header || size > uint64_t(fileSize) - pos) return {};
    if (std::memcmp(&h[4], "moov", 4) == 0) {
      if (size - header > limit) return {};
      return readStreamRange(file, int64_t(pos + header), static_cast<size_t>(size - header));
    }
    pos += size;
  }
  return {};
}

void readMp4Duration(Bytes moov, TrackTags& tags) {
  for (const Box& box : childBoxes(moov)) {
    if (box.type != "mvhd" || box.payload.size() < 20) continue;
    const Bytes p = box.payload;
    uint32_t scale;
    uint64_t duration;
    // Version 1 stores the creation and modification times in 8 bytes each instead of 4, which
    // moves the timescale from offset 12 to 20 and widens the duration to 64 bits. A duration of
    // 245500 at a timescale of 1000 is 245.5 seconds.
    if (p[0] == 1 && p.size() >= 32) {
      scale = be32(&p[20]);
      duration = be64(&p[24]);
    } else {
      scale = be32(&p[12]);
      duration = be32(&p[16]);
    }
    if (scale > 0) tags.duration = double(duration) / scale;
  }
}

Bytes findIlstInMeta(std::string_view type, Bytes payload) {
  if (type != "meta" || payload.size() < 4) return {};
  Bytes found;
  // The 4 bytes skipped are the version and flags of meta, which come before its child boxes. Of
  // several ilst boxes the last one wins.
  for (const Box& box : childBoxes(payload.subspan(4)))
    if (box.type == "ilst") found = box.payload;
  return found;
}

Bytes findMp4Ilst(Bytes moov) {
  Bytes found;
  for (const Box& udta : childBoxes(moov)) {
    if (udta.type != "udta" || udta.payload.size() < 8) continue;
    for (const Box& meta : childBoxes(udta.payload))
      if (const Bytes ilst = findIlstInMeta(meta.type, meta.payload); ilst.data()) found = ilst;
  }
  return found;
}

std::optional<Bytes> findMp4Data(Bytes item) {
  for (const Box& box : childBoxes(item))
    if (box.type == "data" && box.payload.size() > 8) return box.payload.subspan(8);
  return std::nullopt;
}

std::string readMp4Freeform(Bytes item) {
  std::string name;
  for (const Box& box : childBoxes(item))
    if (box.type == "name" && box.payload.size() >= 4) name = std::string(asText(box.payload.subspan(4)));
  return name;
}

void parseMp4Item(TrackTags& tags, std::string_view type, Bytes payload) {
  const std::optional<Bytes> value = findMp4Data(payload);
  if (!value) return;
  // A lambda, so that only items shown as text are decoded; cover bytes and number pairs do not
  // pass through it.
  auto text = [&] { return trimBlanks(sanitizeUtf8(asText(*value))); };
  // Where the letter after \xA9 is itself a hex digit (A, a, d), the literals below are split in
  // two; in one piece the escape would swallow that letter.
  if (type == "\xA9nam") tags.title = text();
  else if (type == "\xA9" "ART") tags.artist = text();
  else if (type == "aART") tags.albumArtist = text();
  else if (type == "\xA9" "alb") tags.album = text();
  else if (type == "\xA9" "day") tags.year = extractYear(text());
  else if (type == "\xA9gen") tags.genre = decodeGenre(text());
  else if (type == "gnre") {
    // gnre counts from 1, one more than the ID3 code: 18 gives id3GenreNames[17], "Rock". It only
    // fills an empty genre, so a text genre read before it is kept, and one read after it replaces
    // it.
    if (tags.genre.empty() && value->size() >= 2) {
      const uint16_t n = be16(value->data());
      if (n >= 1 && n <= 148) tags.genre = std::string(id3GenreNames[n - 1]);
    }
  } else if (type == "trkn" || type == "disk") {
    // Two unused bytes, then the number and the total in two bytes each: 00 00 00 03 00 0C is
    // track 3 of 12.
    if (value->size() >= 6) {
      const bool track = type == "trkn";
      (track ? tags.track : tags.disc) = be16(&(*value)[2]);
      (track ? tags.trackTotal : tags.discTotal) = be16(&(*value)[4]);
    }
  } else if (type == "covr") {
    tags.hasCover = true;
  } else if (type == "----") {
    // The name box tells what such an item holds. It is put in upper case because applyGainTag
    // compares exact upper-case names and ignores the others.
    applyGainTag(asciiUpper(readMp4Freeform(payload)), text(), tags);
  }
  cleanTagTexts(tags, true);
}

// Takes the first covr item that has a value and of that only its first picture. Without one,
// target stays as the caller passed it.
void findMp4Cover(Bytes ilst, std::vector<uint8_t>& target) {
  for (const Box& item : childBoxes(ilst)) {
    if (item.type != "covr") continue;
    if (const std::optional<Bytes> v = findMp4Data(item.payload)) {
      target.assign(v->begin(), v->end());
      return;
    }
  }
}

}  // namespace quor
