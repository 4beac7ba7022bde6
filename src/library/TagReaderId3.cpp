// The ID3 and MPEG side of the tag reader and the text, number, genre, year
// and gain rules every reader shares.
//
// [SECTION] Genre table
// [SECTION] Text decoding
// [SECTION] Numbers, years, genres, gains
// [SECTION] ID3v2 frame walk
// [SECTION] ID3v2 and ID3v1 records
// [SECTION] ID3 picture
// [SECTION] MPEG duration
#include "library/TagReader.h"

#include "app/base/TextUtil.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <zlib.h>

namespace quor {

// [SECTION] Genre table

const std::array<std::string_view, 148> id3GenreNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "Alt. Rock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta Rap",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychedelic",
    "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast-Fusion", "Bebop",
    "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro-House", "Dance Hall",
    "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Afro-Punk", "Polsk Punk",
    "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop",
};

// [SECTION] Text decoding

namespace {

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Bytes upToZero(Bytes b) {
  const auto* z = static_cast<const uint8_t*>(std::memchr(b.data(), 0, b.size()));
  return z ? b.first(static_cast<size_t>(z - b.data())) : b;
}

std::string_view asText(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

std::string trimBlanks(std::string_view text) { return std::string(trimAsciiBlanks(text)); }

std::string latin1ToUtf8(Bytes bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t c : bytes) appendUtf8(out, c);
  return out;
}

std::string decodeUtf16Text(Bytes bytes, bool bigEndian) {
  size_t i = 0;
  if (bytes.size() >= 2) {
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) { bigEndian = false; i = 2; }
    else if (bytes[0] == 0xFE && bytes[1] == 0xFF) { bigEndian = true; i = 2; }
  }
  auto unitAt = [&](size_t k) -> uint32_t {
    return bigEndian ? (uint32_t(bytes[k]) << 8 | bytes[k + 1]) : (uint32_t(bytes[k + 1]) << 8 | bytes[k]);
  };
  std::string out;
  while (i + 2 <= bytes.size()) {
    uint32_t u = unitAt(i);
    i += 2;
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 2 <= bytes.size()) {
      const uint32_t lo = unitAt(i);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    // A surrogate left alone has no UTF-8 form: the replacement character.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    appendUtf8(out, u);
  }
  return out;
}

std::string decodeId3Text(Bytes bytes) {
  if (bytes.empty()) return {};
  const Bytes rest = bytes.subspan(1);
  switch (bytes[0]) {
    case 1: return trimBlanks(decodeUtf16Text(rest, false));
    case 2: return trimBlanks(decodeUtf16Text(rest, true));
    // Bytes that are no UTF-8 in a text declared so are damage, not
    // another encoding.
    case 3: return trimBlanks(replaceInvalidUtf8(asText(upToZero(rest))));
    default: return trimBlanks(latin1ToUtf8(upToZero(rest)));
  }
}

// [SECTION] Numbers, years, genres, gains

void parseNumberPair(std::string_view text, int32_t& first, int32_t& second) {
  auto number = [](std::string_view side) {
    const std::string t = trimBlanks(side);
    int32_t n = 0;
    for (char c : t) {
      if (c < '0' || c > '9') break;
      n = n * 10 + (c - '0');
      if (n > 9999) break;  // the digit that passes 9999 still counts
    }
    return n;
  };
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    first = number(text);
    return;
  }
  first = number(text.substr(0, slash));
  second = number(text.substr(slash + 1));
}

namespace {

bool allDigits(std::string_view s, size_t len) {
  return (len == 0 ? !s.empty() : s.size() == len) && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string joinedRecordingTime(std::string_view year, std::string_view date, std::string_view time) {
  if (!allDigits(year, 0)) return {};
  std::string out(year);
  if (allDigits(date, 4)) {
    out.append("-").append(date.substr(2, 2)).append("-").append(date.substr(0, 2));
    if (allDigits(time, 4))
      out.append("T").append(time.substr(0, 2)).append(":").append(time.substr(2, 2)).append(":00");
  }
  return out;
}

std::string extractYear(std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      if (++run == 4) return std::string(text.substr(i - 3, 4));
    } else {
      run = 0;
    }
  }
  return {};
}

std::string decodeGenre(std::string_view raw) {
  std::string text = trimBlanks(raw);
  if (!text.empty() && text[0] == '(') {
    if (const size_t close = text.find(')'); close != std::string::npos) {
      if (close + 1 < text.size()) return trimBlanks(std::string_view(text).substr(close + 1));
      text = text.substr(1, close - 1);
      if (text.empty()) return {};
    }
  }
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    int code = 0;
    for (char c : text) code = std::min(code * 10 + (c - '0'), 1000);
    return code < 148 ? std::string(id3GenreNames[size_t(code)]) : std::string();
  }
  return text;
}

std::optional<float> parseGainValue(std::string_view raw) {
  std::string text = trimBlanks(raw);
  std::string_view v = text;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  const size_t end = v.find_first_not_of("+-.0123456789");
  v = v.substr(0, end);
  float f = 0;
  if (v.empty() || !parseFloat(v, f)) return std::nullopt;
  return f;
}

void applyGainTag(std::string_view name, std::string_view value, TrackTags& tags) {
  const bool track = name == "REPLAYGAIN_TRACK_GAIN", album = name == "REPLAYGAIN_ALBUM_GAIN";
  if (track || album) {
    const std::optional<float> g = parseGainValue(value);
    if (g && *g >= -60.f && *g <= 60.f) (track ? tags.trackGain : tags.albumGain) = *g;
    return;
  }
  const bool r128Track = name == "R128_TRACK_GAIN", r128Album = name == "R128_ALBUM_GAIN";
  if (!r128Track && !r128Album) return;
  std::optional<float>& target = r128Track ? tags.trackGain : tags.albumGain;
  if (target) return;
  const std::string t = trimBlanks(value);
  size_t i = 0;
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) i = 1;
  int64_t n = 0;
  size_t digits = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
    n = n * 10 + (t[i] - '0');
    if (n > int64_t(INT32_MAX) + 1) return;
  }
  if (digits == 0) return;
  if (negative) n = -n;
  if (n > INT32_MAX || n < INT32_MIN) return;
  target = static_cast<float>(double(n) / 256.0 + 5.0);
}

void cleanTagTexts(TrackTags& tags, bool trim) {
  for (std::string* text : {&tags.title, &tags.artist, &tags.album, &tags.albumArtist, &tags.genre}) {
    std::string clean = withoutControlChars(*text);
    *text = trim ? trimBlanks(clean) : std::move(clean);
  }
}

// [SECTION] ID3v2 frame walk

uint32_t syncsafe(const uint8_t* p) {
  return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

void putSyncsafe(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t((v >> 21) & 0x7F));
  out.push_back(uint8_t((v >> 14) & 0x7F));
  out.push_back(uint8_t((v >> 7) & 0x7F));
  out.push_back(uint8_t(v & 0x7F));
}

namespace {

// The bytes of a tag from its first byte: all in memory, or the first ones
// in memory and the rest read from the file on demand.
struct Id3Source {
  Bytes mem;
  const TagFile* file = nullptr;
  uint64_t end = 0;  // the tag's bytes that exist
  std::vector<uint8_t> scratch;
  // Large pictures of mem point into it instead of being copied.
  bool sharePictures = false;

  // count bytes at offset, or an empty span when they are not all there.
  Bytes get(uint64_t offset, size_t count) {
    if (offset > end || end - offset < count) return {};
    if (offset + count <= mem.size()) return mem.subspan(size_t(offset), count);
    if (!file) return {};
    scratch = readStreamRange(*file, int64_t(offset), count);
    return scratch.size() == count ? Bytes(scratch) : Bytes();
  }
};

constexpr uint64_t kTextFrameLimit = 1u << 20;
constexpr size_t kSharedPictureSize = 64 * 1024;

std::vector<uint8_t> undoUnsync(Bytes b) {
  std::vector<uint8_t> out;
  out.reserve(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    out.push_back(b[i]);
    if (b[i] == 0xFF && i + 1 < b.size() && b[i + 1] == 0) ++i;
  }
  return out;
}

bool validFrameId(const uint8_t* h, size_t len) {
  for (size_t k = 0; k < len; ++k)
    if (!((h[k] >= 'A' && h[k] <= 'Z') || (h[k] >= '0' && h[k] <= '9'))) return false;
  return true;
}

// Some writers put plain 32-bit frame sizes into v2.4 tags. Unless the
// syncsafe reading leads cleanly through the tag (to padding or its end),
// the plain one wins when it finds more frames, or as many and ends cleanly,
// as other readers decide.
bool plainV24Sizes(Id3Source& src, uint64_t from, uint64_t end) {
  auto walk = [&](bool plain, int& count) {
    uint64_t pos = from;
    count = 0;
    while (end - pos >= 10) {
      const Bytes h = src.get(pos, 10);
      if (h.empty()) return false;
      if (h[0] == 0) return true;
      if (!validFrameId(h.data(), 4)) return false;
      const uint64_t size = plain ? be32(&h[4]) : syncsafe(&h[4]);
      if (size > end - pos - 10) return false;
      ++count;
      pos += 10 + size;
    }
    return pos == end;
  };
  int syncCount = 0, plainCount = 0;
  // Syncsafe sizes that lead cleanly through the tag are what the format
  // says; this program's own tags always read so.
  if (walk(false, syncCount)) return false;
  const bool plainClean = walk(true, plainCount);
  return plainCount > syncCount || (plainCount == syncCount && plainClean);
}

// The v2.3 names of the v2.2 frames that have one: the standard's frames
// and the ones iTunes added (compilation, sort orders, movement, grouping),
// as other readers take them. The v2.3 frames that v2.4 renamed take their
// v2.4 form after this, as those of a v2.3 tag do. A v2.2 frame without a
// later name (CRM, or LNK, whose body names a v2.2 frame) is not carried.
std::string_view v22Name(std::string_view id) {
  static const std::pair<std::string_view, std::string_view> names[] = {
      {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"GEO", "GEOB"},
      {"GP1", "GRP1"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"MVI", "MVIN"}, {"MVN", "MVNM"},
      {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"},
      {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCP", "TCMP"}, {"TCR", "TCOP"},
      {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"},
      {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"},
      {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"},
      {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TS2", "TSO2"},
      {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSI", "TSIZ"}, {"TSP", "TSOP"}, {"TSS", "TSSE"}, {"TST", "TSOT"},
      {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"},
      {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"},
      {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"}};
  for (const auto& [from, to] : names)
    if (from == id) return to;
  return {};
}

// A v2.2 PIC body (encoding, 3-character format, type, ...) as an APIC body
// (encoding, MIME type, zero, type, ...).
std::vector<uint8_t> picToApic(Bytes pic) {
  if (pic.size() < 5) return {};
  std::string format(reinterpret_cast<const char*>(&pic[1]), 3);
  for (char& c : format)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const std::string mime = format == "jpg" ? "image/jpeg" : "image/" + format;
  std::vector<uint8_t> out;
  out.push_back(pic[0]);
  out.insert(out.end(), mime.begin(), mime.end());
  out.push_back(0);
  out.insert(out.end(), pic.begin() + 4, pic.end());
  return out;
}

constexpr size_t kInflateLimit = 32u << 20;
// Chapters inside chapters are followed this deep.
constexpr int kMaxFrameDepth = 4;

std::atomic<uint64_t> inflatedInProcess{0};

struct Inflated {
  std::vector<uint8_t> bytes;
  bool whole = false;  // the stream ended within them
};

// The first min(limit, pool) bytes of a zlib stream's content; whatever is
// inflated counts against the pool, whole or not, so that no tag can make
// a reader inflate more than its budget.
Inflated inflateWithin(Bytes packed, size_t limit, size_t& pool) {
  Inflated out;
  limit = std::min(limit, pool);
  z_stream z{};
  if (limit == 0 || packed.size() > UINT32_MAX || inflateInit(&z) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(packed.size());
  while (out.bytes.size() < limit) {
    const size_t had = out.bytes.size();
    const size_t step = std::min(std::max<size_t>(had, 65536), limit - had);
    out.bytes.resize(had + step);
    z.next_out = out.bytes.data() + had;
    z.avail_out = uInt(step);
    const int rc = inflate(&z, Z_NO_FLUSH);
    out.bytes.resize(had + step - z.avail_out);
    if (rc == Z_STREAM_END) out.whole = true;
    if (rc != Z_OK) break;
  }
  inflateEnd(&z);
  pool -= out.bytes.size();
  inflatedInProcess += out.bytes.size();
  return out;
}

// The content of a zlib stream, or nullopt when the stream is damaged, cut
// short, longer than limit bytes or than what is left of the pool.
std::optional<std::vector<uint8_t>> inflateFrame(Bytes packed, size_t limit, size_t& pool) {
  Inflated out = inflateWithin(packed, limit, pool);
  if (!out.whole) return std::nullopt;
  return std::move(out.bytes);
}

// The fields of one value the record shows, as frames: only the first of
// each that can be read counts (id3WalkTags), so only that one is inflated.
constexpr std::string_view kSingleFields[] = {"TIT2", "TPE1", "TALB", "TPE2", "TCON", "TRCK", "TPOS"};
// The other frames the record reads: the year (the first with four digits)
// and the gains.
bool manyValueText(std::string_view id) { return id == "TDRC" || id == "TYER" || id == "TXXX"; }

// What one walk of a tag reads and may inflate, within one budget per tag
// in three parts: the first frames of the single-value fields, the year and
// gain frames, and everything else. The parts keep the writer's whole walk
// and the reader's walk of the texts inflating the same text frames, in
// the same order, whatever pictures or chapters lie before them, and no
// flood of gain frames keeps the title from being read.
struct Inflation {
  Id3Need need = Id3Need::Everything;
  size_t fieldsLeft = kId3FieldInflateBudget;
  size_t textsLeft = kId3TextInflateBudget;
  size_t otherLeft = kId3OtherInflateBudget;
  bool fieldRead[std::size(kSingleFields)] = {};
};

std::optional<Id3Walk> walkSource(Id3Source& src, Inflation& inflation, int depth);
void toV24Form(Id3Frame& f, Inflation& inflation, int depth);

// Fills frame f from the stored body of a frame with the given flags. A
// compressed frame is inflated from pool when one is given, else it keeps
// its packed bytes.
void decodeFrame(Id3Frame& f, int version, uint8_t tagFlags, const uint8_t flags[2], Bytes body, size_t* pool,
                 Inflation& inflation, int depth, bool share = false) {
  const size_t inflateLimit = f.id[0] == 'T' ? kTextFrameLimit : kInflateLimit;
  if (version == 2) {
    const std::string_view later = v22Name(f.id);
    f.carried = !later.empty();
    if (f.id == "PIC") f.data = picToApic(body);
    else f.data.assign(body.begin(), body.end());
    if (!later.empty()) {
      f.id = std::string(later);
      toV24Form(f, inflation, depth);
    }
    return;
  }
  if (version == 4) {
    // Only unsynchronised bytes need a decoded copy; the others (a large
    // picture among them) are copied once, into the frame.
    std::vector<uint8_t> undone;
    if ((flags[1] & 0x02) || (tagFlags & 0x80)) undone = undoUnsync(body);
    const Bytes raw = undone.empty() ? body : Bytes(undone);
    const size_t extra = ((flags[1] & 0x40) ? 1 : 0) + ((flags[1] & 0x04) ? 1 : 0) + ((flags[1] & 0x01) ? 4 : 0);
    f.flags[0] = flags[0];
    f.flags[1] = uint8_t(flags[1] & ~0x02);
    if (extra > raw.size()) {
      f.readable = false;
      f.carried = false;
      return;
    }
    f.extra.assign(raw.begin(), raw.begin() + std::ptrdiff_t(extra));
    const Bytes stored = raw.subspan(extra);
    // A compressed frame is read as a v2.3 one is: inflated and kept
    // plainly, without its data-length indicator (the last extra bytes).
    std::optional<std::vector<uint8_t>> inflated;
    if ((flags[1] & 0x08) && !(flags[1] & 0x04) && pool) inflated = inflateFrame(stored, inflateLimit, *pool);
    if (inflated) {
      f.data = std::move(*inflated);
      if (flags[1] & 0x01) f.extra.resize(f.extra.size() - 4);
      f.flags[1] = uint8_t(f.flags[1] & ~(0x08 | 0x01));
      f.readable = true;
      return;
    }
    // A large picture stored as it is: shared rather than copied, when the
    // walk allows it (a cover of several MiB is then copied once, into the
    // new tag).
    if (share && undone.empty() && !(flags[1] & 0x0F) && f.id == "APIC" && stored.size() >= kSharedPictureSize)
      f.shared = stored;
    else
      f.data.assign(stored.begin(), stored.end());
    f.readable = !(flags[1] & 0x0C);
    return;
  }
  // Version 3 (and unknown ones read like it): the header's additions come
  // first, in the order of their flags: the decompressed size, the
  // encryption method, the group. In the v2.4 form the group and the method
  // come first, a compressed frame is inflated, and one that cannot be
  // (encrypted, damaged or too large) keeps its zlib bytes behind v2.4's
  // data-length indicator. A grouped frame gets no indicator: other readers
  // would take the group byte for its first byte.
  const bool compressed = flags[1] & 0x80, encrypted = flags[1] & 0x40, grouped = flags[1] & 0x20;
  const size_t extra = (compressed ? 4 : 0) + (encrypted ? 1 : 0) + (grouped ? 1 : 0);
  f.flags[0] = 0;
  f.flags[1] = 0;
  if (extra > body.size()) {
    f.readable = false;
    f.carried = false;
    return;
  }
  const uint32_t fullSize = compressed ? be32(body.data()) : 0;
  size_t at = compressed ? 4 : 0;
  const int method = encrypted ? body[at++] : -1;
  if (grouped) {
    f.flags[1] |= 0x40;
    f.extra.push_back(body[at++]);
  }
  if (method >= 0) {
    f.flags[1] |= 0x04;
    f.extra.push_back(uint8_t(method));
  }
  const Bytes stored = body.subspan(at);
  std::optional<std::vector<uint8_t>> inflated;
  if (compressed && !encrypted && pool) inflated = inflateFrame(stored, inflateLimit, *pool);
  if (compressed && !inflated) {
    f.flags[1] |= 0x08 | 0x01;
    putSyncsafe(f.extra, std::min<uint32_t>(fullSize, 0x0FFFFFFF));
  }
  if (inflated) f.data = std::move(*inflated);
  else f.data.assign(stored.begin(), stored.end());
  f.readable = !encrypted && (!compressed || inflated);
  if (f.readable) toV24Form(f, inflation, depth);
}

// Where the frames inside a CHAP or CTOC body start, or nullopt when the
// body is cut short: after the element ID, the four times and offsets of a
// chapter, or the flags and child IDs of a table of contents.
std::optional<size_t> embeddedFramesAt(std::string_view id, Bytes body) {
  auto afterZero = [&](size_t from) -> std::optional<size_t> {
    const auto* z = from < body.size() ? static_cast<const uint8_t*>(std::memchr(&body[from], 0, body.size() - from))
                                       : nullptr;
    if (!z) return std::nullopt;
    return size_t(z - body.data()) + 1;
  };
  std::optional<size_t> at = afterZero(0);
  if (!at) return std::nullopt;
  if (id == "CHAP") return body.size() - *at >= 16 ? std::optional<size_t>(*at + 16) : std::nullopt;
  if (body.size() - *at < 2) return std::nullopt;
  const int children = body[*at + 1];
  *at += 2;
  for (int k = 0; k < children && at; ++k) at = afterZero(*at);
  return at;
}

// The frames of a v2.3 chapter as v2.4 frames, converted as the frames of
// the tag itself are: the year, date and time joined into one recording
// time, and the frames of the v2.4 form.
std::vector<uint8_t> v24EmbeddedFrames(Bytes v23, Inflation& inflation, int depth) {
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  putSyncsafe(tag, uint32_t(v23.size()));
  tag.insert(tag.end(), v23.begin(), v23.end());
  Id3Source src;
  src.mem = tag;
  src.end = tag.size();
  const std::optional<Id3Walk> walk = walkSource(src, inflation, depth);
  std::vector<uint8_t> out;
  if (!walk) return out;
  bool hasRecordingTime = false;
  for (const Id3Frame& f : walk->frames) hasRecordingTime = hasRecordingTime || (f.id == "TDRC" && f.carried);
  std::string year, date, time;
  std::optional<size_t> timeSlot;
  auto text = [](const Id3Frame& f) { return f.readable ? decodeId3Text(f.data) : std::string(); };
  for (const Id3Frame& f : walk->frames) {
    if (!f.carried) continue;
    if (f.id == "TYER" || f.id == "TDAT" || f.id == "TIME" || f.id == "TRDA") {
      if (!hasRecordingTime && !timeSlot && f.id != "TRDA") timeSlot = out.size();
      if (f.id == "TYER" && year.empty()) year = text(f);
      if (f.id == "TDAT" && date.empty()) date = text(f);
      if (f.id == "TIME" && time.empty()) time = text(f);
      continue;
    }
    appendId3v24Frame(out, f);
  }
  if (timeSlot) {
    std::string joined = joinedRecordingTime(year, date, time);
    if (joined.empty()) joined = extractYear(year);
    if (!joined.empty()) {
      Id3Frame tdrc;
      tdrc.id = "TDRC";
      tdrc.data.push_back(3);
      // GCC 12 at -O3 sees the vector's growth path inlined here copy past
      // its one byte (-Warray-bounds, -Wstringop-overread): a false alarm.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
      tdrc.data.insert(tdrc.data.end(), joined.begin(), joined.end());
#pragma GCC diagnostic pop
      const std::vector<uint8_t> bytes = id3v24FrameBytes(tdrc);
      out.insert(out.begin() + std::ptrdiff_t(*timeSlot), bytes.begin(), bytes.end());
    }
  }
  return out;
}

// The v2.4 form of a readable v2.3 frame: the names v2.4 gave the original
// release year and the involved people (a list of texts there, without the
// v2.3 terminator after the last), and the frames inside chapters and tables
// of contents in v2.4 form. Frames v2.4 has no form for stay as they are.
void toV24Form(Id3Frame& f, Inflation& inflation, int depth) {
  if (f.id == "TORY") {
    f.id = "TDOR";
  } else if (f.id == "IPLS") {
    f.id = "TIPL";
    std::vector<uint8_t>& d = f.data;
    const bool wide = !d.empty() && (d[0] == 1 || d[0] == 2);
    const size_t end = wide ? 2 : 1;
    // UTF-16 units start after the encoding byte.
    if (d.size() > end && (!wide || d.size() % 2 == 1) &&
        std::all_of(d.end() - std::ptrdiff_t(end), d.end(), [](uint8_t b) { return b == 0; }))
      d.resize(d.size() - end);
  } else if ((f.id == "CHAP" || f.id == "CTOC") && depth < kMaxFrameDepth) {
    if (const std::optional<size_t> at = embeddedFramesAt(f.id, f.data)) {
      const std::vector<uint8_t> inner = v24EmbeddedFrames(Bytes(f.data).subspan(*at), inflation, depth + 1);
      f.data.resize(*at);
      f.data.insert(f.data.end(), inner.begin(), inner.end());
    }
  }
}

std::optional<Id3Walk> walkSource(Id3Source& src, Inflation& inflation, int depth) {
  const Bytes header = src.get(0, 10);
  if (header.size() < 10 || std::memcmp(header.data(), "ID3", 3) != 0) return std::nullopt;
  Id3Walk walk;
  walk.version = header[3];
  walk.flags = header[5];
  uint64_t end = 10 + std::min<uint64_t>(syncsafe(&header[6]), src.end - 10);
  // A v2.2/2.3 tag unsynchronised as a whole is read from its decoded copy.
  std::vector<uint8_t> decoded;
  Id3Source plain;
  Id3Source* s = &src;
  if ((walk.flags & 0x80) && walk.version < 4) {
    const Bytes raw = src.get(0, size_t(end));
    if (raw.empty()) return walk;
    decoded.assign(raw.begin(), raw.begin() + 10);
    const std::vector<uint8_t> body = undoUnsync(raw.subspan(10));
    decoded.insert(decoded.end(), body.begin(), body.end());
    plain.mem = decoded;
    plain.end = decoded.size();
    s = &plain;
    end = decoded.size();
  }
  uint64_t pos = 10;
  if ((walk.flags & 0x40) && walk.version > 2 && end - pos > 3) {
    const Bytes e = s->get(pos, 4);
    const uint64_t ext = e.empty() ? 0 : walk.version == 4 ? syncsafe(e.data()) : uint64_t(be32(e.data())) + 4;
    pos += std::min<uint64_t>(ext, end - pos);
  }
  const size_t headerLen = walk.version == 2 ? 6 : 10;
  const size_t idLen = walk.version == 2 ? 3 : 4;
  const bool plainSizes = walk.version == 4 && plainV24Sizes(*s, pos, end);
  std::vector<size_t> fromTory;
  while (end - pos >= headerLen) {
    const Bytes hb = s->get(pos, headerLen);
    if (hb.empty()) break;
    uint8_t h[10] = {};
    std::memcpy(h, hb.data(), headerLen);
    if (h[0] == 0) break;
    uint64_t size;
    if (walk.version == 2) size = uint32_t(h[3]) << 16 | uint32_t(h[4]) << 8 | h[5];
    else if (walk.version == 4 && !plainSizes) size = syncsafe(h + 4);
    else size = be32(h + 4);
    if (size > end - pos - headerLen) {
      // Some writers give the sizes of the unsynchronised bytes; the last
      // frame then claims more than the decoded tag holds. Other readers
      // take what there is.
      if (decoded.empty()) break;
      size = end - pos - headerLen;
    }
    Id3Frame f;
    f.id = std::string(reinterpret_cast<const char*>(h), idLen);
    // A frame whose name is no frame name is not kept: in a new tag it
    // would lead readers astray.
    const bool validId = validFrameId(h, idLen);
    const uint8_t flags[2] = {h[8], h[9]};
    // Reading the texts, only the text frames the record shows are read (a
    // picture is known by its header alone); looking for a picture, only
    // the pictures, inflated later one by one as the lookup needs them. A
    // text frame of more than 1 MiB counts as no value in every walk, so
    // that the reader and the writer (which holds the whole tag) agree on
    // every field.
    const bool text = h[0] == 'T';
    const bool tooLong = text && size > kTextFrameLimit;
    const std::string_view name = walk.version == 2 ? v22Name(f.id) : std::string_view(f.id);
    // Chapters' own frames (deeper walks) are no fields of the record.
    const auto* field = std::find(std::begin(kSingleFields), std::end(kSingleFields), name);
    const bool single = depth == 0 && field != std::end(kSingleFields);
    const bool many = depth == 0 && manyValueText(name);
    bool* fieldRead = single ? &inflation.fieldRead[field - std::begin(kSingleFields)] : nullptr;
    size_t* textPool = single ? (*fieldRead ? nullptr : &inflation.fieldsLeft) : many ? &inflation.textsLeft : nullptr;
    bool read = true;
    size_t* pool = nullptr;
    if (inflation.need == Id3Need::Everything) {
      if (!tooLong) pool = single || many ? textPool : &inflation.otherLeft;
    } else if (inflation.need == Id3Need::Texts) {
      read = (single || many) && !tooLong && (!fieldRead || !*fieldRead);
      pool = textPool;
    } else {
      read = name == "APIC";
    }
    if (read) {
      const Bytes body = s->get(pos + headerLen, size_t(size));
      // Only bytes of the caller's own may be shared: not a decoded copy,
      // not a piece read from the file.
      const bool share = src.sharePictures && s == &src && !src.file;
      if (body.size() == size)
        decodeFrame(f, walk.version, walk.flags, flags, body, pool, inflation, depth, share);
      else f.readable = false;
      if (fieldRead && f.readable && !tooLong) *fieldRead = true;
    } else {
      f.readable = false;
      f.carried = false;
      if (walk.version == 2) {
        if (const std::string_view later = v22Name(f.id); !later.empty()) f.id = std::string(later);
        // The v2.4 names, as a frame that is read gets them.
        if (f.id == "IPLS") f.id = "TIPL";
        if (f.id == "TORY") f.id = "TDOR";
      }
    }
    if (tooLong) f.readable = false;
    if (!validId) f.carried = false;
    if (walk.version == 3 && f.id == "TDOR" && std::memcmp(h, "TORY", 4) == 0) fromTory.push_back(walk.frames.size());
    walk.frames.push_back(std::move(f));
    pos += headerLen + size;
  }
  // A v2.3 tag that holds a TDOR of its own keeps that one; its TORY goes.
  const bool ownTdor = std::any_of(walk.frames.begin(), walk.frames.end(), [&](const Id3Frame& f) {
    return f.id == "TDOR" && f.carried &&
           std::find(fromTory.begin(), fromTory.end(), size_t(&f - walk.frames.data())) == fromTory.end();
  });
  if (ownTdor)
    for (size_t i : fromTory) walk.frames[i].carried = false;
  return walk;
}

}  // namespace

std::optional<Id3Walk> walkId3Frames(Bytes bytes, bool sharePictures, Id3Need need) {
  Id3Source src;
  src.mem = bytes;
  src.end = bytes.size();
  src.sharePictures = sharePictures;
  Inflation inflation;
  inflation.need = need;
  return walkSource(src, inflation, 0);
}

uint64_t id3BytesInflated() { return inflatedInProcess.load(); }

std::optional<Id3Walk> walkId3File(const TagFile& file, uint64_t tagEnd) {
  // The first 512 KiB at once: most tags lie inside them.
  const std::vector<uint8_t> window = readStreamRange(file, 0, size_t(std::min<uint64_t>(tagEnd, 512 * 1024)));
  Id3Source src;
  src.mem = window;
  src.file = &file;
  src.end = file.size() >= 0 ? std::min<uint64_t>(tagEnd, uint64_t(file.size())) : window.size();
  // A whole-tag unsynchronised tag must be decoded in one piece; bounded.
  if (window.size() >= 10 && (window[5] & 0x80) && window[3] < 4) src.end = std::min<uint64_t>(src.end, 64u << 20);
  Inflation inflation;
  inflation.need = Id3Need::Texts;
  return walkSource(src, inflation, 0);
}

void appendId3v24Frame(std::vector<uint8_t>& out, const Id3Frame& f, bool withContent) {
  const Bytes data = frameContent(f);
  const uint32_t size = uint32_t(f.extra.size() + data.size());
  out.insert(out.end(), f.id.begin(), f.id.end());
  putSyncsafe(out, size);
  out.push_back(f.flags[0]);
  out.push_back(f.flags[1]);
  out.insert(out.end(), f.extra.begin(), f.extra.end());
  if (withContent) out.insert(out.end(), data.begin(), data.end());
}

std::vector<uint8_t> id3v24FrameBytes(const Id3Frame& f) {
  std::vector<uint8_t> out;
  appendId3v24Frame(out, f);
  return out;
}

// [SECTION] ID3v2 and ID3v1 records

namespace {

// The end of a zero-terminated text starting at from inside frame: one zero
// byte, or for the UTF-16 encodings two zeros on a unit boundary (step 2
// counted from `from`). npos when there is none.
size_t findTerminator(Bytes frame, size_t from, bool wide) {
  if (!wide) {
    for (size_t i = from; i < frame.size(); ++i)
      if (frame[i] == 0) return i;
    return std::string::npos;
  }
  for (size_t i = from; i + 1 < frame.size(); i += 2)
    if (frame[i] == 0 && frame[i + 1] == 0) return i;
  return std::string::npos;
}

std::string withEncoding(uint8_t enc, Bytes b) {
  std::vector<uint8_t> v;
  v.reserve(b.size() + 1);
  v.push_back(enc);
  v.insert(v.end(), b.begin(), b.end());
  return decodeId3Text(v);
}

std::string asciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

TrackTags id3WalkTags(const Id3Walk& walk) {
  TrackTags tags;
  // Of two frames of one field the first counts, as other readers show it.
  bool seen[std::size(kSingleFields)] = {};
  for (const Id3Frame& f : walk.frames) {
    const std::string_view id = f.id;
    if (id == "APIC") tags.hasCover = true;
    if (!f.readable) continue;
    const auto* single = std::find(std::begin(kSingleFields), std::end(kSingleFields), id);
    if (single != std::end(kSingleFields)) {
      bool& had = seen[size_t(single - std::begin(kSingleFields))];
      if (had) continue;
      had = true;
    }
    if (id == "TIT2") tags.title = decodeId3Text(f.data);
    else if (id == "TPE1") tags.artist = decodeId3Text(f.data);
    else if (id == "TALB") tags.album = decodeId3Text(f.data);
    else if (id == "TPE2") tags.albumArtist = decodeId3Text(f.data);
    else if (id == "TDRC" || id == "TYER") {
      if (tags.year.empty()) tags.year = extractYear(decodeId3Text(f.data));
    } else if (id == "TCON") tags.genre = decodeGenre(decodeId3Text(f.data));
    else if (id == "TRCK") parseNumberPair(decodeId3Text(f.data), tags.track, tags.trackTotal);
    else if (id == "TPOS") parseNumberPair(decodeId3Text(f.data), tags.disc, tags.discTotal);
    else if (id == "TXXX" && f.data.size() >= 2) {
      const Bytes d = f.data;
      const uint8_t enc = d[0];
      const bool wide = enc == 1 || enc == 2;
      const size_t end = findTerminator(d, 1, wide);
      if (end == std::string::npos) continue;
      const std::string name = asciiUpper(withEncoding(enc, d.subspan(1, end - 1)));
      const std::string value = withEncoding(enc, d.subspan(end + (wide ? 2 : 1)));
      applyGainTag(name, value, tags);
    }
  }
  cleanTagTexts(tags, true);
  return tags;
}

TrackTags parseId3v2(Bytes bytes) {
  const std::optional<Id3Walk> walk = walkId3Frames(bytes, false, Id3Need::Texts);
  return walk ? id3WalkTags(*walk) : TrackTags{};
}

void fillFromId3v1(TrackTags& tags, Bytes tail) {
  if (tail.size() != 128 || std::memcmp(tail.data(), "TAG", 3) != 0) return;
  const TrackTags v1 = parseId3v1(tail);
  for (auto field : {&TrackTags::title, &TrackTags::artist, &TrackTags::album, &TrackTags::year, &TrackTags::genre})
    if ((tags.*field).empty()) tags.*field = v1.*field;
  if (tags.track == 0) tags.track = v1.track;
}

TrackTags parseId3v1(Bytes bytes) {
  TrackTags tags;
  if (bytes.size() < 128 || std::memcmp(bytes.data(), "TAG", 3) != 0) return tags;
  auto field = [&](size_t from, size_t len) { return trimBlanks(latin1ToUtf8(upToZero(bytes.subspan(from, len)))); };
  tags.title = field(3, 30);
  tags.artist = field(33, 30);
  tags.album = field(63, 30);
  tags.year = extractYear(asText(bytes.subspan(93, 4)));
  if (bytes[125] == 0 && bytes[126] != 0) tags.track = bytes[126];
  if (bytes[127] < 148) tags.genre = std::string(id3GenreNames[bytes[127]]);
  cleanTagTexts(tags, true);
  return tags;
}

// [SECTION] ID3 picture

namespace {

// The picture type of an APIC body and where its picture starts (possibly
// at the end of these bytes); nullopt when the head is not all there.
struct PictureHead {
  uint8_t type = 0;
  size_t start = 0;
};
std::optional<PictureHead> pictureHead(Bytes d) {
  if (d.size() < 4) return std::nullopt;
  const uint8_t enc = d[0];
  const size_t mimeEnd = findTerminator(d, 1, false);
  if (mimeEnd == std::string::npos) return std::nullopt;
  const size_t typePos = mimeEnd + 1;
  if (typePos >= d.size()) return std::nullopt;
  const bool wide = enc == 1 || enc == 2;
  const size_t descEnd = findTerminator(d, typePos + 1, wide);
  if (descEnd == std::string::npos) return std::nullopt;
  return PictureHead{d[typePos], descEnd + (wide ? 2 : 1)};
}

// How much of a compressed picture frame is inflated to learn its type.
constexpr size_t kPictureHeadPeek = 64 * 1024;

}  // namespace

std::vector<uint8_t> findId3Picture(Bytes bytes) {
  Id3Source src;
  src.mem = bytes;
  src.end = bytes.size();
  src.sharePictures = true;
  Inflation inflation;
  inflation.need = Id3Need::Pictures;
  const std::optional<Id3Walk> walk = walkSource(src, inflation, 0);
  if (!walk) return {};
  // Of the pictures only the one returned is inflated whole; of a
  // compressed one first only its head, for its type.
  struct Candidate {
    const Id3Frame* frame;
    size_t start;
    bool packed;
  };
  auto picture = [&](const Candidate& c) -> std::vector<uint8_t> {
    if (!c.packed) {
      const Bytes content = frameContent(*c.frame);
      return {content.begin() + std::ptrdiff_t(c.start), content.end()};
    }
    std::optional<std::vector<uint8_t>> whole = inflateFrame(c.frame->data, kInflateLimit, inflation.otherLeft);
    if (!whole || c.start >= whole->size()) return {};
    whole->erase(whole->begin(), whole->begin() + std::ptrdiff_t(c.start));
    return std::move(*whole);
  };
  std::vector<Candidate> others;
  for (const Id3Frame& f : walk->frames) {
    // A v2.2 PIC arrives here as an APIC with a MIME type.
    if (f.id != "APIC") continue;
    const bool packed = !f.readable && (f.flags[1] & 0x08) && !(f.flags[1] & 0x04);
    if (!f.readable && !packed) continue;
    Inflated peek;
    if (packed) peek = inflateWithin(f.data, kPictureHeadPeek, inflation.otherLeft);
    const Bytes head = packed ? Bytes(peek.bytes) : frameContent(f);
    const std::optional<PictureHead> h = pictureHead(head);
    // A picture needs bytes after its head.
    if (!h || (h->start >= head.size() && (!packed || peek.whole))) continue;
    const Candidate c{&f, h->start, packed};
    if (h->type == 3) {
      std::vector<uint8_t> front = picture(c);
      if (!front.empty()) return front;
      continue;
    }
    others.push_back(c);
  }
  for (const Candidate& c : others) {
    std::vector<uint8_t> first = picture(c);
    if (!first.empty()) return first;
  }
  return {};
}

// [SECTION] MPEG duration

double mp3Duration(Bytes w, uint64_t windowOffset, uint64_t fileSize, bool hasId3v1) {
  static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  static const int kbps1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kbps2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  for (size_t i = 0; i + 4 <= w.size(); ++i) {
    if (w[i] != 0xFF || w[i + 1] < 0xE0) continue;
    const int version = (w[i + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (w[i + 1] >> 1) & 3;
    const int bitrateIndex = w[i + 2] >> 4;
    const int rateIndex = (w[i + 2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) continue;
    const bool mpeg1 = version == 3;
    const int rate = rates[mpeg1 ? 0 : version == 2 ? 1 : 2][rateIndex];
    const int samplesPerFrame = mpeg1 ? 1152 : 576;
    const bool mono = (w[i + 3] >> 6) == 3;
    const size_t side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::optional<uint32_t> frames;
    const size_t x = i + 4 + side;
    if (x + 12 <= w.size() && (std::memcmp(&w[x], "Xing", 4) == 0 || std::memcmp(&w[x], "Info", 4) == 0) &&
        (w[x + 7] & 1)) {
      frames = be32(&w[x + 8]);
    } else if (i + 54 <= w.size() && std::memcmp(&w[i + 36], "VBRI", 4) == 0) {
      frames = be32(&w[i + 50]);
    }
    if (frames) return double(*frames) * samplesPerFrame / rate;
    int64_t audioEnd = static_cast<int64_t>(fileSize) - (hasId3v1 ? 128 : 0);
    if (audioEnd < 0) audioEnd = 0;
    const int64_t framePos = static_cast<int64_t>(windowOffset + i);
    const int kbps = (mpeg1 ? kbps1 : kbps2)[bitrateIndex];
    if (framePos < audioEnd && kbps > 0) return double(audioEnd - framePos) * 8.0 / (kbps * 1000.0);
    return 0.0;
  }
  return 0.0;
}

}  // namespace quor
