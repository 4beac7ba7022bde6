// The tag reader against the common taggers (read back by mutagen and
// ffprobe) and against byte-built files for the cases no tool writes.
#include "library/TagReader.h"

#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "TagFixtures.h"
#include "app/base/TextUtil.h"
#include "library/TagWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace quor {
namespace {
namespace fs = std::filesystem;
using test::tagFixture;
using B = std::vector<uint8_t>;

// [SECTION] Byte builders

B bytesOf(std::string_view s) { return B(s.begin(), s.end()); }
void put(B& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
void put(B& b, const B& more) { b.insert(b.end(), more.begin(), more.end()); }
void be32(B& b, uint32_t v) { for (int k = 3; k >= 0; --k) b.push_back(uint8_t(v >> (8 * k))); }
void le32(B& b, uint32_t v) { for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k))); }
void le16(B& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
B operator+(B a, const B& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
void syncsafe32(B& b, uint32_t v) { for (int k = 3; k >= 0; --k) b.push_back(uint8_t((v >> (7 * k)) & 0x7F)); }

// An ID3v2 frame of version 3 (plain size) or 4 (syncsafe size), or 2.
B frame(int version, std::string_view id, const B& data) {
  B f;
  put(f, id);
  if (version == 2) {
    for (int k = 2; k >= 0; --k) f.push_back(uint8_t(data.size() >> (8 * k)));
  } else {
    if (version == 4) syncsafe32(f, uint32_t(data.size()));
    else be32(f, uint32_t(data.size()));
    f.push_back(0);
    f.push_back(0);
  }
  put(f, data);
  return f;
}
B text(uint8_t enc, std::string_view s) { B b{enc}; put(b, s); return b; }
B id3(int version, const B& frames, size_t padding = 0) {
  B t = {'I', 'D', '3', uint8_t(version), 0, 0};
  syncsafe32(t, uint32_t(frames.size() + padding));
  put(t, frames);
  t.resize(t.size() + padding, 0);
  return t;
}
fs::path writeFile(const std::string& name, const B& bytes) { return test::writeFixtureBytes(name, bytes); }
// The bytes compressed with zlib.
B deflated(const B& content) {
  uLongf size = compressBound(uLong(content.size()));
  B z(size);
  EXPECT_EQ(compress(z.data(), &size, content.data(), uLong(content.size())), Z_OK);
  z.resize(size);
  return z;
}
// A v2.3 frame compressed with zlib (the decompressed size first).
B packedV23Frame(std::string_view id, const B& content) {
  B body;
  be32(body, uint32_t(content.size()));
  put(body, deflated(content));
  B f = frame(3, id, body);
  f[9] = 0x80;
  return f;
}

// A 128 kbit/s MPEG-1 Layer III frame header (44.1 kHz, joint stereo).
B mpegFrame(size_t bytes = 417) {
  B f = {0xFF, 0xFB, 0x90, 0x40};
  f.resize(bytes, 0);
  return f;
}

std::vector<std::pair<std::string, fs::path>> byteBuiltPeerFiles() {
  const B audio = mpegFrame() + mpegFrame() + mpegFrame();
  B v1(128, 0);
  std::memcpy(v1.data(), "TAG", 3);
  std::memcpy(&v1[33], "V1 Artist", 9);
  v1[127] = 255;
  B unsync = id3(3, frame(3, "TIT2", B{0, 0xFF, 0x00, 0xE0, 'x'}));
  unsync[5] = 0x80;  // tag unsynchronisation: mutagen drops the zero after 0xFF
  return {
      {"bytes-year.mp3", writeFile("bytes-year.mp3", id3(4, frame(4, "TDRC", text(0, "unknown")) +
                                                            frame(4, "TYER", text(0, "1999"))) + audio)},
      {"bytes-v1fill.mp3", writeFile("bytes-v1fill.mp3", id3(4, frame(4, "TIT2", text(0, "T")) +
                                                                frame(4, "TPE1", text(0, "  "))) + audio + v1)},
      {"bytes-unsync.mp3", writeFile("bytes-unsync.mp3", unsync + audio)},
  };
}

// [SECTION] Peers

// expect: our value where it is fixed; empty for durations, which are then
// checked against ffprobe.
struct Difference { const char* fixture; const char* field; const char* expect; const char* why; };
// Where this reader differs from mutagen on purpose.
const Difference kKeptDifferences[] = {
    {"lame-cbr.mp3", "duration", "", "mutagen drops the encoder delay and padding of MP3"},
    {"lame-vbr.mp3", "duration", "", "as above"},
    {"lame-v1.mp3", "duration", "", "as above"},
    {"lame-v2.mp3", "duration", "", "as above"},
    {"id3v2-23.mp3", "duration", "", "as above"},
    {"eyed3-23.mp3", "duration", "", "as above"},
    {"eyed3-24.mp3", "duration", "", "as above"},
    {"aac.m4a", "duration", "", "the movie header's time, mutagen counts the AAC priming samples too"},
    {"gain.m4a", "duration", "", "as above"},
    {"tagged.flac", "genre", "Pop", "a Vorbis GENRE of (13) is named like an ID3 code; mutagen keeps the text"},
    {"r128.flac", "genre", "Pop", "as above"},
    {"bytes-year.mp3", "year", "1999", "the first frame that yields four digits wins (a TDRC without digits first)"},
    {"bytes-v1fill.mp3", "artist", "V1 Artist", "a blank ID3v2 text is filled from ID3v1; mutagen keeps the blank frame"},
    {"bytes-v1fill.mp3", "duration", "", "mutagen counts the ID3v1 tail as audio in its bitrate estimate"},
};

const Difference* keptDifference(const std::string& fixture, const std::string& field) {
  for (const Difference& d : kKeptDifferences)
    if (fixture == d.fixture && field == d.field) return &d;
  return nullptr;
}

std::string gainText(const std::optional<float>& g) {
  if (!g) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", double(*g));
  return buf;
}

// Files no tool writes, for the kept differences: built byte by byte.
std::vector<std::pair<std::string, fs::path>> byteBuiltPeerFiles();

TEST(TagReader, AgreesWithMutagenOnToolWrittenFiles) {
  std::vector<fs::path> files;
  std::vector<std::string> names = test::tagFixtureNames();
  for (const std::string& name : names) {
    files.push_back(tagFixture(name));
    ASSERT_FALSE(files.back().empty()) << "fixture tool failed for " << name;
  }
  for (const auto& [name, file] : byteBuiltPeerFiles()) {
    names.push_back(name);
    files.push_back(file);
  }
  const auto expected = test::mutagenTags(files);
  ASSERT_EQ(expected.size(), files.size()) << "mutagen did not read the fixtures";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = names[i];
    SCOPED_TRACE(name);
    const TrackTags t = readTags(files[i]);
    auto e = expected[i];
    auto num = [&](const char* f) { return std::atof(e[f].c_str()); };
    for (auto [field, ours] : {std::pair{"title", &t.title}, {"artist", &t.artist}, {"album", &t.album},
                               {"albumArtist", &t.albumArtist}, {"year", &t.year}, {"genre", &t.genre}}) {
      if (const Difference* d = keptDifference(name, field)) {
        EXPECT_EQ(*ours, d->expect) << field;
        EXPECT_NE(*ours, e[field]) << field << ": no longer differs from mutagen";
      } else {
        EXPECT_EQ(*ours, e[field]) << field;
      }
    }
    EXPECT_EQ(t.track, num("track"));
    EXPECT_EQ(t.trackTotal, num("trackTotal"));
    EXPECT_EQ(t.disc, num("disc"));
    EXPECT_EQ(t.discTotal, num("discTotal"));
    EXPECT_EQ(t.hasCover, num("hasCover") != 0);
    for (auto [field, ours] : {std::pair{"trackGain", t.trackGain}, std::pair{"albumGain", t.albumGain}}) {
      const std::string theirs = e[field].empty() ? "" : gainText(float(num(field)));
      EXPECT_EQ(gainText(ours), theirs) << field;
    }
    if (keptDifference(name, "duration")) {
      const double probe = test::ffprobeDuration(files[i]);
      ASSERT_GT(probe, 0);
      EXPECT_NEAR(t.duration, probe, 1152.0 / 44100) << "against ffprobe";
      EXPECT_GT(std::abs(t.duration - num("duration")), 1e-4) << "no longer differs from mutagen";
    } else {
      EXPECT_NEAR(t.duration, num("duration"), 0.002);
    }
    if (name == "lame-notag-cbr.mp3") {
      const double probe = test::ffprobeDuration(files[i]);
      EXPECT_NEAR(t.duration, probe, probe * 0.01) << "constant-bitrate estimate against ffprobe";
    }
  }
}

// The fixtures really carry what the comparison above is about.
TEST(TagReader, FixturesCarryTheirTags) {
  struct Row { const char* name; std::function<bool(const TrackTags&)> ok; };
  const Row rows[] = {
      {"lame-cbr.mp3", [](const TrackTags& t) { return t.title == "Lame Title" && t.track == 3 && t.trackTotal == 12; }},
      {"lame-v1.mp3", [](const TrackTags& t) { return t.album == "Lame Album" && t.year == "2003" && t.genre == "Rock"; }},
      {"lame-v2.mp3", [](const TrackTags& t) { return t.hasCover && t.artist == "Lame Artist"; }},
      {"id3v2-23.mp3", [](const TrackTags& t) { return t.genre == "Rock" && t.year == "1999" && t.trackTotal == 9; }},
      {"eyed3-23.mp3", [](const TrackTags& t) { return t.trackGain && t.albumGain && t.hasCover && t.discTotal == 3; }},
      {"eyed3-24.mp3", [](const TrackTags& t) { return t.trackGain && *t.albumGain == 2.5f && t.albumArtist != ""; }},
      {"metaflac.flac", [](const TrackTags& t) { return t.title == " Spaced" && t.year == "1975" && t.disc == 2; }},
      {"tagged.ogg", [](const TrackTags& t) { return t.track == 5 && t.genre == "Jazz" && t.year == "2020"; }},
      {"r128.opus", [](const TrackTags& t) { return t.trackGain == 0.f && t.albumGain == 7.f && t.hasCover; }},
      {"gain.m4a", [](const TrackTags& t) { return t.albumGain && t.trackGain && t.track == 5 && t.disc == 1; }},
      {"alac.m4a", [](const TrackTags& t) { return t.year == "2021" && t.albumArtist == "Mp4 AA" && t.hasCover; }},
  };
  for (const Row& r : rows) EXPECT_TRUE(r.ok(readTags(tagFixture(r.name)))) << r.name;
}

// The picture mutagen holds that this reader must pick: the front cover, else
// the first picture.
B mutagenCover(const fs::path& file) {
  static const char* const script = R"(
import sys, base64
from mutagen import File
from mutagen.flac import Picture
f = File(sys.argv[1])
pics = []
if hasattr(f, 'pictures'):
    pics = [(p.type, p.data) for p in f.pictures]
elif f.tags is not None and hasattr(f.tags, 'getall'):
    pics = [(p.type, p.data) for p in f.tags.getall('APIC')]
elif f.tags is not None and 'covr' in f.tags:
    pics = [(3, bytes(f.tags['covr'][0]))]
elif f.tags is not None:
    for v in f.tags.get('metadata_block_picture', [])[:1]:
        p = Picture(base64.b64decode(v))
        pics = [(3, p.data)]
front = [d for t, d in pics if t == 3]
sys.stdout.write((front or [d for t, d in pics] or [b''])[0].hex())
)";
  bool ok = false;
  const std::string hex = test::toolOutput({"/usr/bin/python3", "-c", script, file.string()}, &ok);
  EXPECT_TRUE(ok);
  B out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(TagReader, CoverBytesEqualThePeers) {
  for (const char* name : {"lame-v2.mp3", "eyed3-23.mp3", "eyed3-24.mp3", "tagged.flac", "metaflac.flac",
                           "tagged.opus", "aac.m4a", "alac.m4a"}) {
    SCOPED_TRACE(name);
    const fs::path f = tagFixture(name);
    ASSERT_FALSE(f.empty());
    const B expected = mutagenCover(f);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(findCover(f), expected);
  }
  // metaflac exports the first picture; the file with one picture must match it.
  bool ok = false;
  const std::string exported =
      test::toolOutput({"metaflac", "--export-picture-to=-", tagFixture("tagged.flac").string()}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(findCover(tagFixture("tagged.flac")), bytesOf(exported));
}

// [SECTION] Shared rules

TEST(TagReader, GenreNumberAndGainRules) {
  const std::pair<const char*, const char*> genres[] = {
      {"(13)", "Pop"}, {"13", "Pop"}, {"(13)Indie Pop", "Indie Pop"}, {"(255)", ""}, {"200", ""},
      {"Dance", "Dance"}, {"(17)Indie Rock", "Indie Rock"}, {"(RX)", "RX"}, {"()", ""}, {" 17 ", "Rock"},
      {"147", "Synthpop"}, {"148", ""}, {"0007", "Hip-Hop"}, {"99999999999999999999", ""}};
  for (auto [in, out] : genres) EXPECT_EQ(decodeGenre(in), out) << in;
  EXPECT_EQ(id3GenreNames[62], "Pop/Funk");
  EXPECT_EQ(id3GenreNames[78], "Rock & Roll");
  EXPECT_EQ(id3GenreNames[127], "Drum & Bass");
  EXPECT_EQ(id3GenreNames[146], "JPop");

  struct Pair { const char* in; int32_t a, b; };
  const Pair pairs[] = {{"3/12", 3, 12}, {" 7 ", 7, -1}, {"x/5", 0, 5}, {"123456", 12345, -1}, {"4 / 10", 4, 10},
                        {"", 0, -1}};
  for (const Pair& p : pairs) {
    int32_t a = -1, b = -1;
    parseNumberPair(p.in, a, b);
    EXPECT_EQ(a, p.a) << p.in;
    EXPECT_EQ(b, p.b) << p.in;
  }
  for (auto [in, out] : {std::pair{"2019-04-01", "2019"}, {"ca. 1975", "1975"}, {"99", ""}, {"12 3456", "3456"}})
    EXPECT_EQ(extractYear(in), out) << in;

  struct Gain { const char* name; const char* value; std::optional<float> track; };
  const Gain gains[] = {{"REPLAYGAIN_TRACK_GAIN", "-6.54 dB", -6.54f}, {"REPLAYGAIN_TRACK_GAIN", "+61 dB", {}},
                        {"REPLAYGAIN_TRACK_GAIN", " +3.5", 3.5f},       {"REPLAYGAIN_TRACK_GAIN", "abc", {}},
                        {"R128_TRACK_GAIN", "-1280", 0.f},             {"R128_TRACK_GAIN", "+256", {}},
                        {"R128_TRACK_GAIN", "256x", 6.f},              {"R128_TRACK_GAIN", "9999999999", {}},
                        {"replaygain_track_gain", "-1", {}}};
  for (const Gain& g : gains) {
    TrackTags t;
    applyGainTag(g.name, g.value, t);
    EXPECT_EQ(t.trackGain.has_value(), g.track.has_value()) << g.name << " " << g.value;
    if (t.trackGain && g.track) {
      EXPECT_NEAR(*t.trackGain, *g.track, 1e-5);
    }
  }
  // ReplayGain wins over R128 whatever the order.
  TrackTags a, b;
  applyGainTag("REPLAYGAIN_TRACK_GAIN", "-3", a);
  applyGainTag("R128_TRACK_GAIN", "-1280", a);
  applyGainTag("R128_TRACK_GAIN", "-1280", b);
  applyGainTag("REPLAYGAIN_TRACK_GAIN", "-3", b);
  EXPECT_FLOAT_EQ(*a.trackGain, -3.f);
  EXPECT_FLOAT_EQ(*b.trackGain, -3.f);
}

TEST(TagReader, TextEncodings) {
  struct Row { B frame; const char* expect; };
  const B emojiLe = {1, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 'a', 0};  // U+1F600 then "a"
  const Row rows[] = {
      {{1, 0xFE, 0xFF, 0, 'A', 0, 'b'}, "Ab"},          // mark says big-endian
      {{1, 'A', 0, 'b', 0}, "Ab"},                      // no mark: little-endian
      {{2, 0, 'A', 0, 'b'}, "Ab"},                      // UTF-16BE
      {emojiLe, "\xF0\x9F\x98\x80" "a"},
      {{1, 0xFF, 0xFE, 0x3D, 0xD8, 'x', 0}, "\xEF\xBF\xBD" "x"},  // lone surrogate: U+FFFD
      {{2, 0xDC, 0x00, 0, 'y'}, "\xEF\xBF\xBD" "y"},                // lone low surrogate too
      {{3, 'c', 'a', 'f', 0xE9}, "caf\xEF\xBF\xBD"},   // no UTF-8 under the UTF-8 mark: U+FFFD
      {{3, 0xC3, 0xA4, 0xFF, 'b', 0xE2, 0x82}, "\xC3\xA4\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {{3, 'o', 'k', 0, 'x'}, "ok"},                    // first of several values
      {{0, ' ', 0xE4, ' ', '\t'}, "\xC3\xA4"},          // ISO-8859-1, trimmed
      {{}, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(decodeId3Text(r.frame), r.expect);
}

// [SECTION] ID3 and MPEG edge cases

TEST(TagReader, Id3FrameEdgeCases) {
  struct Row { const char* what; B tag; std::string TrackTags::*field; const char* expect; };
  const Row rows[] = {
      {"TYER before TDRC", id3(3, frame(3, "TYER", text(0, "1999")) + frame(3, "TDRC", text(0, "2001-05-05"))),
       &TrackTags::year, "1999"},
      {"TDRC without digits first", id3(4, frame(4, "TDRC", text(0, "unknown")) + frame(4, "TYER", text(0, "1999"))),
       &TrackTags::year, "1999"},
      {"v2.2 names", id3(2, frame(2, "TT2", text(0, "Old")) + frame(2, "TP1", text(0, "Art"))), &TrackTags::title,
       "Old"},
      {"v2.4 syncsafe size", id3(4, frame(4, "TIT2", text(3, std::string(200, 'x')))), &TrackTags::title,
       nullptr},
      {"first frame wins", id3(3, frame(3, "TIT2", text(0, "A")) + frame(3, "TIT2", text(0, "B"))),
       &TrackTags::title, "A"},
      {"first of each field", id3(4, frame(4, "TPE1", text(3, "A")) + frame(4, "TALB", text(3, "X")) +
                                         frame(4, "TPE1", text(3, "B")) + frame(4, "TALB", text(3, "Y"))),
       &TrackTags::artist, "A"},
      {"first even when empty", id3(3, frame(3, "TALB", text(0, "")) + frame(3, "TALB", text(0, "Z"))),
       &TrackTags::album, ""},
      {"first album artist", id3(2, frame(2, "TP2", text(0, "P")) + frame(2, "TP2", text(0, "Q"))),
       &TrackTags::albumArtist, "P"},
      {"first genre", id3(3, frame(3, "TCON", text(0, "(13)")) + frame(3, "TCON", text(0, "Jazz"))),
       &TrackTags::genre, "Pop"},
      {"padding ends the walk", id3(3, frame(3, "TIT2", text(0, "A")), 64), &TrackTags::title, "A"},
      {"oversized frame stops", id3(3, frame(3, "TALB", text(0, "Al")) + B{'T', 'I', 'T', '2', 0, 0, 1, 0, 0, 0}),
       &TrackTags::album, "Al"},
      {"genre code", id3(3, frame(3, "TCON", text(0, "(13)"))), &TrackTags::genre, "Pop"},
  };
  for (const Row& r : rows) {
    const TrackTags t = parseId3v2(r.tag);
    EXPECT_EQ(t.*r.field, r.expect ? std::string(r.expect) : std::string(200, 'x')) << r.what;
  }
  // An extended header of version 3 is skipped by its plain size plus 4.
  B ext = {'I', 'D', '3', 3, 0, 0x40};
  B body;
  be32(body, 6);
  body.resize(10, 0);
  put(body, frame(3, "TIT2", text(0, "Ext")));
  syncsafe32(ext, uint32_t(body.size()));
  put(ext, body);
  EXPECT_EQ(parseId3v2(ext).title, "Ext");

  // TXXX gains: lower-case description; UTF-16 description and value.
  B txxxUtf16 = {1, 0xFF, 0xFE};
  for (char c : std::string("replaygain_album_gain")) txxxUtf16.insert(txxxUtf16.end(), {uint8_t(c), 0});
  txxxUtf16.insert(txxxUtf16.end(), {0, 0, 0xFF, 0xFE, '-', 0, '2', 0});
  const TrackTags g = parseId3v2(id3(3, frame(3, "TXXX", text(0, std::string("replaygain_track_gain\0-7.12 dB", 30))) +
                                            frame(3, "TXXX", txxxUtf16) + frame(3, "TXXX", B{0, 'x'})));
  ASSERT_TRUE(g.trackGain && g.albumGain);
  EXPECT_NEAR(*g.trackGain, -7.12, 1e-5);
  EXPECT_NEAR(*g.albumGain, -2.0, 1e-5);
}

TEST(TagReader, Mp3FilesBuiltByteByByte) {
  // ID3v1 alone, v1.1 track; ID3v2 title wins over it.
  B v1(128, 0);
  std::memcpy(v1.data(), "TAG", 3);
  std::memcpy(&v1[3], "V1 Title", 8);
  std::memcpy(&v1[33], "V1 Artist", 9);
  std::memcpy(&v1[63], "V1 Album", 8);
  std::memcpy(&v1[93], "1987", 4);
  v1[126] = 9;
  v1[127] = 17;
  B plain = mpegFrame() + mpegFrame();
  const TrackTags only = readTags(writeFile("v1only.mp3", plain + v1));
  EXPECT_EQ(only.title, "V1 Title");
  EXPECT_EQ(only.artist, "V1 Artist");
  EXPECT_EQ(only.year, "1987");
  EXPECT_EQ(only.genre, "Rock");
  EXPECT_EQ(only.track, 9);
  const TrackTags both = readTags(writeFile("v1v2.mp3", id3(3, frame(3, "TIT2", text(0, "V2"))) + plain + v1));
  EXPECT_EQ(both.title, "V2");
  EXPECT_EQ(both.artist, "V1 Artist");

  // v2.3 frames compressed with zlib (the decompressed size first): the
  // title and the cover read inflated, from the file and from its tag.
  B cover = {0, 'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, 3, 0, 0xFF, 0xD8};
  cover.resize(5000, 0x5A);
  const B packedTag = id3(3, packedV23Frame("TIT2", text(0, "Gepackt")) + packedV23Frame("APIC", cover));
  const fs::path packedFile = writeFile("packed.mp3", packedTag + plain);
  EXPECT_EQ(readTags(packedFile).title, "Gepackt");
  EXPECT_TRUE(readTags(packedFile).hasCover);
  EXPECT_EQ(findId3Picture(packedTag), B(cover.begin() + 14, cover.end()));

  // CBR estimate: 4,000,128 bytes with ID3v1, no ID3v2, 128 kbit/s: 250 s.
  B cbr = mpegFrame(4000000);
  put(cbr, v1);
  EXPECT_NEAR(readTags(writeFile("cbr.mp3", cbr)).duration, 250.0, 1e-9);

  // Xing with 10000 frames at 44.1 kHz; VBRI with 5000.
  B xing = mpegFrame();
  std::memcpy(&xing[4 + 32], "Xing", 4);
  xing[4 + 32 + 7] = 1;
  xing[4 + 32 + 8] = 0; xing[4 + 32 + 9] = 0; xing[4 + 32 + 10] = 0x27; xing[4 + 32 + 11] = 0x10;
  EXPECT_NEAR(readTags(writeFile("xing.mp3", xing)).duration, 10000 * 1152 / 44100.0, 1e-9);
  B vbri = mpegFrame();
  std::memcpy(&vbri[36], "VBRI", 4);
  vbri[52] = 0x13; vbri[53] = 0x88;
  EXPECT_NEAR(readTags(writeFile("vbri.mp3", vbri)).duration, 5000 * 1152 / 44100.0, 1e-9);

  // 2 MiB tag whose 1 MiB APIC comes first: the walk goes on past the
  // picture by its frame header, so the text behind it counts.
  B apic = {0, 'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, 3, 0};
  apic.resize(1 << 20, 0xAB);
  const B big = id3(4, frame(4, "APIC", apic) + frame(4, "TIT2", text(0, "Late")), (2 << 20) - (1 << 20) - 40);
  const TrackTags late = readTags(writeFile("big.mp3", big + plain + v1));
  EXPECT_EQ(late.title, "Late");
  EXPECT_TRUE(late.hasCover);
  // The cover lookup reads up to 8 MiB and finds that picture.
  EXPECT_EQ(findCover(writeFile("big.mp3", big + plain)).size(), apic.size() - 14);

  // A v2.2 PIC: type at byte 4, then the description.
  const B pic = {0, 'P', 'N', 'G', 3, 'd', 0, 0x89, 'P', 'N', 'G'};
  const fs::path v22 = writeFile("v22.mp3", id3(2, frame(2, "PIC", pic) + frame(2, "TT2", text(0, "T22"))) + plain);
  EXPECT_TRUE(readTags(v22).hasCover);
  EXPECT_EQ(findCover(v22), (B{0x89, 'P', 'N', 'G'}));
}

// [SECTION] Compressed frames

// An MP3 from make_compressed_tag.py with these options.
fs::path compressedTag(const std::string& name, const std::vector<std::string>& options) {
  const fs::path file = writeFile(name, {});
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(QUOR_SOURCE_DIR) + "/tests/library/make_compressed_tag.py",
                                   file.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  EXPECT_TRUE(test::runTool(argv)) << name;
  return file;
}

// The picture's index, its last four bytes.
std::string pictureIndex(const B& picture) {
  return picture.size() < 4 ? std::string() : std::string(picture.end() - 4, picture.end());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A tag of 60 compressed pictures that each inflate to 31 MiB (1.9 MB on
// disk), of 7,000 compressed 1 MiB texts: every reading inflates only what
// it shows, never more than one budget per tag, and what it does not
// inflate stays in the writer's walk as it was.
TEST(TagReader, CompressedFramesInflateOnlyWhatTheReadingShows) {
  constexpr size_t kPicture = 31u << 20;
  const fs::path lastFront = compressedTag("bomb-front.mp3", {"--pictures", "60", "--front", "59"});
  const fs::path noFront = compressedTag("bomb.mp3", {"--pictures", "60"});
  const fs::path v24 = compressedTag("bomb-24.mp3", {"--version", "4", "--pictures", "60", "--front", "30"});
  const fs::path texts = compressedTag("texts.mp3", {"--texts", "7000"});
  ASSERT_LT(fs::file_size(noFront), 2u << 20);
  const uint64_t budget = kId3FieldInflateBudget + kId3TextInflateBudget + kId3OtherInflateBudget;
  auto inflatedBy = [](const std::function<void()>& read) {
    const uint64_t before = id3BytesInflated();
    read();
    return id3BytesInflated() - before;
  };

  // The cover lookup: the heads of the pictures for their types, then the
  // one picture it returns.
  const struct {
    fs::path file;
    const char* index;
  } covers[] = {{lastFront, "0059"}, {noFront, "0000"}, {v24, "0030"}};
  for (const auto& c : covers) {
    B cover;
    const uint64_t n = inflatedBy([&] { cover = findCover(c.file); });
    EXPECT_EQ(cover.size(), kPicture) << c.file;
    EXPECT_EQ(pictureIndex(cover), c.index) << c.file;
    EXPECT_TRUE(cover.size() >= 3 && cover[0] == 0xFF && cover[1] == 0xD8) << c.file;
    EXPECT_GE(n, kPicture);
    EXPECT_LE(n, kId3OtherInflateBudget) << c.file;
  }
  // The texts: the two shown frames behind the pictures, no picture, in
  // either version.
  for (const fs::path& f : {lastFront, v24}) {
    TrackTags t;
    const uint64_t n = inflatedBy([&] { t = readTags(f); });
    EXPECT_EQ(t.title, "Hinter den Bildern") << f;
    EXPECT_EQ(t.artist, "Packer") << f;
    EXPECT_TRUE(t.hasCover);
    EXPECT_LT(n, 1024u) << f;
  }
  // 7,000 MiB of gain texts: their part of the budget, then nothing; the
  // title and artist behind them are still read.
  TrackTags t;
  EXPECT_LE(inflatedBy([&] { t = readTags(texts); }), kId3TextInflateBudget + 64);
  ASSERT_TRUE(t.trackGain);
  EXPECT_NEAR(*t.trackGain, -1.0, 1e-6);
  EXPECT_EQ(t.title, "Hinter den Bildern");
  EXPECT_EQ(t.artist, "Packer");
  // 40 compressed titles of 512 KiB each: only the first, the one shown,
  // is inflated; in the writer's walk the others stay as stored.
  B titles;
  for (int i = 0; i < 40; ++i) {
    B content = text(3, "Titel " + std::to_string(i) + " ");
    content.resize(512 * 1024, 'x');
    put(titles, packedV23Frame("TIT2", content));
  }
  const B manyTitles = id3(3, titles);
  const fs::path many = writeFile("titles.mp3", manyTitles + mpegFrame() + mpegFrame());
  for (const auto& read : std::vector<std::function<TrackTags()>>{
           [&] { return readTags(many); }, [&] { return parseId3v2(manyTitles); },
           [&] { return id3WalkTags(*walkId3Frames(manyTitles)); }}) {
    TrackTags m;
    EXPECT_EQ(inflatedBy([&] { m = read(); }), 512u * 1024);
    EXPECT_EQ(m.title.substr(0, 8), "Titel 0 ");
  }

  // The writer's walk holds every frame: inflated within the budget, the
  // rest packed as stored, nothing lost.
  for (const fs::path& f : {noFront, texts}) {
    const B head = test::readFileBytes(f);
    std::optional<Id3Walk> walk;
    EXPECT_LE(inflatedBy([&] { walk = walkId3Frames(head); }), budget) << f;
    ASSERT_TRUE(walk);
    size_t packed = 0;
    for (const Id3Frame& frame : walk->frames) {
      EXPECT_TRUE(frame.carried) << frame.id;
      EXPECT_FALSE(frame.data.empty()) << frame.id;
      if (!frame.readable) {
        ++packed;
        EXPECT_EQ(frame.flags[1] & 0x09, 0x09) << "compressed, with its data-length indicator";
      }
    }
    EXPECT_EQ(walk->frames.size(), f == texts ? 7002u : 62u);
    EXPECT_GT(packed, 0u);
  }

}

// The memory of a process that looks the cover of such a tag up and reads
// its texts, as the program does when the track plays.
TEST(TagReader, APictureBombKeepsTheReaderSmall) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory is no measure";
  constexpr size_t kPicture = 31u << 20;
  const fs::path lastFront = compressedTag("bomb-front.mp3", {"--pictures", "60", "--front", "59"});
  const fs::path noFront = compressedTag("bomb.mp3", {"--pictures", "60"});
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const size_t sizes = findCover(noFront).size() + findCover(lastFront).size();
    const TrackTags read = readTags(noFront);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const long kib = sizes == 2 * kPicture && read.title == "Hinter den Bildern" ? usage.ru_maxrss : -1;
    (void)!::write(out[1], &kib, sizeof kib);
    ::_exit(0);
  }
  ::close(out[1]);
  long kib = 0;
  EXPECT_EQ(::read(out[0], &kib, sizeof kib), ssize_t(sizeof kib));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_GT(kib, 0) << "the child did not read the file";
  EXPECT_LT(kib, 600L * 1024) << "KiB at most in the reading process";
}

// v2.4 frames compressed with zlib (the data-length indicator first, a
// group byte before it) read as the v2.3 ones do, and the writer keeps them
// as their content.
TEST(TagReader, CompressedV24FramesReadAsV23Ones) {
  auto packed = [](std::string_view id, const B& content, bool grouped) {
    B body;
    if (grouped) body.push_back(7);
    syncsafe32(body, uint32_t(content.size()));
    put(body, deflated(content));
    B f = frame(4, id, body);
    f[9] = grouped ? 0x49 : 0x09;
    return f;
  };
  const B tag = id3(4, packed("TIT2", text(3, "Gepackt vier"), false) + packed("TPE1", text(0, "Gruppe"), true) +
                           frame(4, "TALB", text(3, "Offen")),
                    128);
  const fs::path f = writeFile("packed24.mp3", tag + mpegFrame() + mpegFrame());
  for (const TrackTags& t : {readTags(f), parseId3v2(tag)}) {
    EXPECT_EQ(t.title, "Gepackt vier");
    EXPECT_EQ(t.artist, "Gruppe");
    EXPECT_EQ(t.album, "Offen");
  }
  const std::optional<Id3Walk> walk = walkId3Frames(tag);
  ASSERT_TRUE(walk);
  ASSERT_EQ(walk->frames.size(), 3u);
  EXPECT_EQ(walk->frames[0].flags[1], 0x00) << "inflated: no compression, no length indicator";
  EXPECT_TRUE(walk->frames[0].extra.empty());
  EXPECT_EQ(walk->frames[1].flags[1], 0x40) << "the group stays";
  EXPECT_EQ(walk->frames[1].extra, B{7});
  EXPECT_EQ(walk->frames[1].data, text(0, "Gruppe"));
  // An edit of the album keeps the packed title and artist, as their content.
  TrackTags t = readTags(f);
  t.album = "Neu";
  ASSERT_EQ(writeTags(f, t, {}, ""), "");
  const TrackTags after = readTags(f);
  EXPECT_EQ(after.title, "Gepackt vier");
  EXPECT_EQ(after.artist, "Gruppe");
  EXPECT_EQ(after.album, "Neu");
}

TEST(TagReader, UnreadableAndOddFiles) {
  const fs::path dir = test::makeScratchDir("tag-odd");
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(readTags(dir / "missing.mp3"), TrackTags{});
  EXPECT_EQ(readTags(writeFile("empty.mp3", {})), TrackTags{});
  EXPECT_EQ(readTags(writeFile("three.mp3", {'I', 'D', '3'})), TrackTags{});
  // A FIFO named like a song neither hangs the reader nor the cover lookup.
  const fs::path fifo = dir / "x.mp3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(readTags(fifo), TrackTags{});
  EXPECT_TRUE(findCover(fifo).empty());
  // Tag size fields far beyond the file.
  B liar = {'I', 'D', '3', 4, 0, 0x10, 0x7F, 0x7F, 0x7F, 0x7F};
  put(liar, frame(4, "TIT2", text(0, "ok")));
  EXPECT_EQ(readTags(writeFile("liar.mp3", liar)).title, "ok");
  fs::remove_all(dir);
}

TEST(TagReader, WavChunks) {
  auto wav = [](bool fmtFirst, uint32_t listSize) {
    B w = bytesOf("RIFF");
    le32(w, 0);
    put(w, "WAVE");
    B fmt = bytesOf("fmt ");
    le32(fmt, 16);
    le16(fmt, 1); le16(fmt, 2); le32(fmt, 44100); le32(fmt, 176400); le16(fmt, 4); le16(fmt, 16);
    B list = bytesOf("LIST");
    le32(list, listSize);
    list.resize(list.size() + listSize + (listSize & 1), 'x');
    B data = bytesOf("data");
    le32(data, 176400 * 2);
    if (fmtFirst) put(w, fmt);
    put(w, list);
    put(w, data);
    if (!fmtFirst) put(w, fmt);
    return w;
  };
  EXPECT_NEAR(readTags(writeFile("odd.wav", wav(true, 7))).duration, 2.0, 1e-12);
  EXPECT_EQ(readTags(writeFile("late-fmt.wav", wav(false, 8))).duration, 0.0);
}

// [SECTION] FLAC, Ogg and MP4 edge cases

B flacBlock(int type, const B& payload, bool last = false) {
  B b = {uint8_t(type | (last ? 0x80 : 0)), uint8_t(payload.size() >> 16), uint8_t(payload.size() >> 8),
         uint8_t(payload.size())};
  put(b, payload);
  return b;
}
B vorbisComment(const std::vector<std::string>& comments) {
  B b;
  le32(b, 4);
  put(b, "test");
  le32(b, uint32_t(comments.size()));
  for (const std::string& c : comments) {
    le32(b, uint32_t(c.size()));
    put(b, c);
  }
  return b;
}
B flacPicture(uint32_t type, const B& data) {
  B p;
  be32(p, type);
  be32(p, 10);
  put(p, "image/jpeg");
  be32(p, 0);
  be32(p, 1); be32(p, 1); be32(p, 24); be32(p, 0);
  be32(p, uint32_t(data.size()));
  put(p, data);
  return p;
}
B streamInfo(uint32_t rate, uint64_t samples) {
  B s(18, 0);
  s[10] = uint8_t(rate >> 12);
  s[11] = uint8_t(rate >> 4);
  s[12] = uint8_t((rate & 0xF) << 4 | 0x02);
  s[13] = uint8_t(0xF0 | (samples >> 32));
  for (int k = 0; k < 4; ++k) s[size_t(14 + k)] = uint8_t(samples >> (24 - 8 * k));
  return s;
}

TEST(TagReader, FlacBlocks) {
  B f = bytesOf("fLaC");
  put(f, flacBlock(0, streamInfo(44100, 441000)));
  put(f, flacBlock(6, flacPicture(0, {1, 1})));
  put(f, flacBlock(6, flacPicture(3, {3, 3, 3})));
  put(f, flacBlock(4, vorbisComment({"title=Song", "TRACKNUMBER=4", "TRACKTOTAL=10", "ARTIST= Lead", "junk",
                                     "DATE=x", "YEAR=2004", "GENRE=(17)"})));
  put(f, flacBlock(1, B(100, 0), true));
  const fs::path file = writeFile("blocks.flac", f);
  const TrackTags t = readTags(file);
  EXPECT_EQ(t.title, "Song");
  EXPECT_EQ(t.artist, " Lead");
  EXPECT_EQ(t.track, 4);
  EXPECT_EQ(t.trackTotal, 10);
  EXPECT_EQ(t.year, "2004");
  EXPECT_EQ(t.genre, "Rock");
  EXPECT_TRUE(t.hasCover);
  EXPECT_NEAR(t.duration, 10.0, 1e-12);
  EXPECT_EQ(findCover(file), (B{3, 3, 3}));

  B two = bytesOf("fLaC");
  put(two, flacBlock(0, streamInfo(48000, 48000)));
  put(two, flacBlock(6, flacPicture(0, {7})));
  put(two, flacBlock(6, flacPicture(0, {8}), true));
  EXPECT_EQ(findCover(writeFile("two.flac", two)), (B{7}));

  // A picture whose data length runs past the block is no picture.
  B lie = flacPicture(3, {9, 9});
  lie[lie.size() - 3] = 0x40;
  EXPECT_FALSE(parseFlacPicture(lie).has_value());
  // Comments behind a block that does not end inside the first 512 KiB.
  B cut = bytesOf("fLaC");
  put(cut, flacBlock(0, streamInfo(44100, 44100)));
  put(cut, flacBlock(6, flacPicture(3, B(600 * 1024, 1))));
  put(cut, flacBlock(4, vorbisComment({"TITLE=Late"}), true));
  const TrackTags c = readTags(writeFile("cut.flac", cut));
  EXPECT_EQ(c.title, "Late") << "blocks behind the first 512 KiB are read by their headers";
  EXPECT_TRUE(c.hasCover);
  EXPECT_NEAR(c.duration, 1.0, 1e-12);
  // Vorbis comment counts beyond the bytes.
  B vc;
  le32(vc, 0);
  le32(vc, 0xFFFFFFFF);
  le32(vc, 0xFFFFFF00);
  TrackTags none;
  parseVorbisComment(vc, none);
  EXPECT_EQ(none, TrackTags{});
}

// Ogg pages: one packet per page, granule given.
B oggPage(uint32_t serial, int64_t granule, const B& packet) {
  B p = bytesOf("OggS");
  p.push_back(0);
  p.push_back(0);
  for (int k = 0; k < 8; ++k) p.push_back(uint8_t(uint64_t(granule) >> (8 * k)));
  le32(p, serial);
  le32(p, 0);
  le32(p, 0);
  std::vector<uint8_t> lacing;
  size_t left = packet.size();
  while (left >= 255) lacing.push_back(255), left -= 255;
  lacing.push_back(uint8_t(left));
  p.push_back(uint8_t(lacing.size()));
  put(p, lacing);
  put(p, packet);
  return p;
}

TEST(TagReader, OggStreams) {
  B vorbisId = {1};
  put(vorbisId, "vorbis");
  le32(vorbisId, 0);
  vorbisId.push_back(2);
  le32(vorbisId, 44100);
  vorbisId.resize(30, 0);
  B vorbisTags = {3};
  put(vorbisTags, "vorbis");
  put(vorbisTags, vorbisComment({"TITLE=Vorbis", "R128_TRACK_GAIN=-1280"}));
  B ogg = oggPage(7, 0, vorbisId) + oggPage(99, 0, B(10, 0)) + oggPage(7, 0, vorbisTags) + oggPage(7, 441000, B(50, 0)) +
          oggPage(7, -1, B(5, 0));
  const TrackTags v = readTags(writeFile("v.ogg", ogg));
  EXPECT_EQ(v.title, "Vorbis");
  EXPECT_NEAR(v.duration, 10.0, 1e-12);
  EXPECT_NEAR(*v.trackGain, 0.0, 1e-6);

  // Opus: pre-skip 312, last granule 48000 * 10 + 312, a picture in Base64 with line breaks.
  B head = bytesOf("OpusHead");
  head.push_back(1);
  head.push_back(2);
  le16(head, 312);
  le32(head, 48000);
  head.resize(19, 0);
  const B jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  const B block = flacPicture(0, jpeg);
  static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (size_t i = 0; i < block.size(); i += 3) {
    uint32_t n = uint32_t(block[i]) << 16 | (i + 1 < block.size() ? block[i + 1] << 8 : 0) |
                 (i + 2 < block.size() ? block[i + 2] : 0);
    for (size_t k = 0; k < 4; ++k)
      b64 += (i + k - 1 < block.size() || k < 2) ? alphabet[(n >> (18 - 6 * k)) & 63] : '=';
    if (i % 12 == 9) b64 += "\r\n";
  }
  B tags = bytesOf("OpusTags");
  put(tags, vorbisComment({"TITLE=Opus", "METADATA_BLOCK_PICTURE=" + b64}));
  // The comment packet spans pages: lacing 255 runs continue into the next page.
  B opus = oggPage(5, 0, head) + oggPage(5, 0, tags) + oggPage(5, 48000 * 10 + 312, B(20, 0));
  const fs::path of = writeFile("o.opus", opus);
  const TrackTags o = readTags(of);
  EXPECT_EQ(o.title, "Opus");
  EXPECT_TRUE(o.hasCover);
  EXPECT_NEAR(o.duration, 10.0, 1e-12);
  EXPECT_EQ(findCover(of), jpeg);
  EXPECT_EQ(base64Decode("AQID\nBA==", Base64Text::Mime), (B{1, 2, 3, 4}));

  // A page cut inside its segments: no packets, no serial.
  B cutPage = oggPage(5, 0, head);
  cutPage.resize(cutPage.size() - 3);
  std::optional<uint32_t> serial = 1;
  EXPECT_TRUE(readOggPackets(cutPage, &serial).empty());
  EXPECT_FALSE(serial.has_value());
}

TEST(TagReader, MultiplexedOggTakesItsFirstStream) {
  // Two Vorbis streams: the first 3 s at 8 kHz with few, large pages; the
  // second 4 s of noise in small pages, so that the last KiB of the file hold
  // only pages of the second stream. The duration is the first stream's, as
  // mutagen reads it.
  const fs::path dir = test::writeFixtureBytes("mux-a.wav", {}).parent_path();
  const std::string a = (dir / "mux-a.wav").string(), b = (dir / "mux-b.wav").string();
  const std::string ogg = (dir / "mux.ogg").string();
  ASSERT_TRUE(test::runTool({"sox", "-n", "-r", "8000", "-c", "1", a, "synth", "3", "sine", "440"}));
  ASSERT_TRUE(test::runTool({"sox", "-n", "-r", "48000", "-c", "2", b, "synth", "4", "whitenoise"}));
  ASSERT_TRUE(test::runTool({"ffmpeg", "-loglevel", "error", "-y", "-i", a, "-i", b, "-map", "0:a", "-map", "1:a",
                             "-c:a", "libvorbis", "-q:a:0", "0", "-q:a:1", "4", "-page_duration", "100000", ogg}));
  bool ok = false;
  const std::string length = test::toolOutput(
      {"/usr/bin/python3", "-c", "import mutagen,sys; print(mutagen.File(sys.argv[1]).info.length)", ogg}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_NEAR(std::stod(length), 3.0, 0.01);
  EXPECT_NEAR(readTags(ogg).duration, std::stod(length), 1e-6);
}

B box(std::string_view type, const B& payload) {
  B b;
  be32(b, uint32_t(payload.size() + 8));
  put(b, type);
  put(b, payload);
  return b;
}
B dataBox(const B& value) {
  B p = {0, 0, 0, 1, 0, 0, 0, 0};
  put(p, value);
  return box("data", p);
}

// Every text a tag shows on one line, whatever the format and encoding:
// the characters that steer the screen's lines are gone, line breaks are
// blanks.
TEST(TagReader, ShownTextsCarryNoControlOrLayoutCharacters) {
  // UTF-8 texts with the controls of every kind; the same as UTF-16.
  const std::string title = "\xE2\x80\xAE" "Die\nBand\x1B[2J", artist = "A\xE2\x80\xA8" "B\xC2\x85" "C\tD",
                    album = "\xEF\xBB\xBF" "Alb\xE2\x81\xA6" "um\xE2\x81\xA9\x01",
                    genre = "Rock\xE2\x80\xAA\xE2\x80\xA9Pop\xC2\x9B";
  const char* const want[] = {"Die Band[2J", "A BC D", "Album", "Rock Pop"};
  auto utf16 = [](std::string_view utf8) {
    B out = {1, 0xFF, 0xFE};
    for (size_t i = 0; i < utf8.size();) {
      const auto c = uint8_t(utf8[i]);
      uint32_t cp = c;
      size_t len = 1;
      if (c >= 0xE0) { cp = (c & 0x0F) << 12 | (uint8_t(utf8[i + 1]) & 0x3F) << 6 | (uint8_t(utf8[i + 2]) & 0x3F); len = 3; }
      else if (c >= 0xC0) { cp = (c & 0x1F) << 6 | (uint8_t(utf8[i + 1]) & 0x3F); len = 2; }
      out.push_back(uint8_t(cp));
      out.push_back(uint8_t(cp >> 8));
      i += len;
    }
    return out;
  };
  const B mpeg = mpegFrame() + mpegFrame();
  auto id3Tags = [&](int version, const std::function<B(const std::string&)>& encode) {
    return id3(version, frame(version, "TIT2", encode(title)) + frame(version, "TPE1", encode(artist)) +
                            frame(version, "TALB", encode(album)) + frame(version, "TPE2", encode(artist)) +
                            frame(version, "TCON", encode(genre))) + mpeg;
  };
  // ISO-8859-1 holds C0 and C1 controls only.
  const B latin1 = id3(3, frame(3, "TIT2", B{0, 0x9B, 'D', 'i', 'e', 0x0A, 'B', 'a', 'n', 'd', 0x1B, '[', '2', 'J'}) +
                              frame(3, "TPE1", B{0, 'A', 0x0A, 'B', 0x85, 'C', 0x09, 'D'}) +
                              frame(3, "TALB", B{0, 0x01, 'A', 'l', 'b', 'u', 'm', 0x7F, 0x0D}) +
                              frame(3, "TCON", B{0, 'R', 'o', 'c', 'k', 0x8F, 0x0D, 0x0A, 'P', 'o', 'p'})) + mpeg;
  B v1(128, 0);
  std::memcpy(v1.data(), "TAG", 3);
  std::memcpy(&v1[3], "Die\nBand\x1B[2J", 12);
  std::memcpy(&v1[33], "A\nB\x85" "C\tD", 7);
  std::memcpy(&v1[63], "\x9B" "Album\x01", 7);
  v1[127] = 17;
  B flac = bytesOf("fLaC");
  put(flac, flacBlock(0, streamInfo(44100, 44100)));
  put(flac, flacBlock(4, vorbisComment({"TITLE=" + title, "ARTIST=" + artist, "ALBUM=" + album,
                                        "ALBUMARTIST=" + artist, "GENRE=" + genre}), true));
  const B ilst = box("\xA9nam", dataBox(bytesOf(title))) + box("\xA9" "ART", dataBox(bytesOf(artist))) +
                 box("\xA9" "alb", dataBox(bytesOf(album))) + box("\xA9gen", dataBox(bytesOf(genre)));
  B meta = {0, 0, 0, 0};
  put(meta, box("hdlr", B(25, 0)) + box("ilst", ilst));
  B mp4 = box("ftyp", bytesOf("M4A \0\0\0\0"));
  put(mp4, box("moov", box("udta", box("meta", meta))));
  const struct {
    const char* name;
    B bytes;
    bool albumArtist;
    size_t fields = 4;  // an ID3v1 genre is a code
  } files[] = {
      {"utf8.mp3", id3Tags(4, [](const std::string& t) { return text(3, t); }), true},
      {"utf16.mp3", id3Tags(3, utf16), true},
      {"latin1.mp3", latin1, false},
      {"v1.mp3", mpeg + v1, false, 3},
      {"clean.flac", flac, true},
      {"clean.m4a", mp4, false},
  };
  for (const auto& f : files) {
    const TrackTags t = readTags(writeFile(f.name, f.bytes));
    const std::string* got[] = {&t.title, &t.artist, &t.album, &t.genre};
    for (size_t k = 0; k < f.fields; ++k) EXPECT_EQ(*got[k], want[k]) << f.name << " field " << k;
    if (f.albumArtist) {
      EXPECT_EQ(t.albumArtist, want[1]) << f.name;
    }
  }
}

// What the reader cleaned for the screen is the file's own text still: an
// edit of another field leaves those frames, comments and the ID3v1 tag as
// they were, byte for byte.
TEST(TagReader, CleanedTextsStayInTheFileOnAnEditOfAnotherField) {
  const std::string title = "\xE2\x80\xAE" "Zeile\neins\x1B", artist = "Wer\xE2\x80\xA8" "sonst";
  B v1(128, 0);
  std::memcpy(v1.data(), "TAG", 3);
  std::memcpy(&v1[3], "Alt\nTitel", 9);
  v1[127] = 255;
  const B oldTag = id3(4, frame(4, "TIT2", text(3, title)) + frame(4, "TPE1", text(3, artist)) +
                              frame(4, "TALB", text(3, "Album")), 256);
  const fs::path mp3 = writeFile("kept.mp3", oldTag + mpegFrame() + mpegFrame() + v1);
  TrackTags t = readTags(mp3);
  EXPECT_EQ(t.title, "Zeile eins");
  t.album = "Neues Album";
  ASSERT_EQ(writeTags(mp3, t, {}, ""), "");
  const B now = test::readFileBytes(mp3);
  const std::optional<Id3Walk> walk = walkId3Frames(now);
  ASSERT_TRUE(walk);
  std::map<std::string, B> frames;
  for (const Id3Frame& f : walk->frames) frames[f.id] = f.data;
  EXPECT_EQ(frames["TIT2"], text(3, title));
  EXPECT_EQ(frames["TPE1"], text(3, artist));
  EXPECT_EQ(frames["TALB"], text(3, "Neues Album"));
  EXPECT_EQ(B(now.end() - 128, now.end() - 128 + 33), B(v1.begin(), v1.begin() + 33)) << "the ID3v1 title";

  B flac = bytesOf("fLaC");
  put(flac, flacBlock(0, streamInfo(44100, 44100)));
  put(flac, flacBlock(4, vorbisComment({"TITLE=" + title, "ARTIST=" + artist, "ALBUM=Album"})));
  put(flac, flacBlock(1, B(512, 0), true));
  const fs::path f = writeFile("kept.flac", flac + B(64, 0));
  TrackTags ft = readTags(f);
  EXPECT_EQ(ft.artist, "Wer sonst");
  ft.album = "Neues Album";
  ASSERT_EQ(writeTags(f, ft, {}, ""), "");
  const B written = test::readFileBytes(f);
  const std::string head(written.begin(), written.end());
  EXPECT_NE(head.find("TITLE=" + title), std::string::npos);
  EXPECT_NE(head.find("ARTIST=" + artist), std::string::npos);
  EXPECT_NE(head.find("ALBUM=Neues Album"), std::string::npos);
}

// Of two values of one single-value field the first is shown, in a file's
// ID3 tag as in its FLAC comments, as other readers show them.
TEST(TagReader, TheFirstOfTwoValuesCounts) {
  const B twice = id3(4, frame(4, "TIT2", text(3, "Erster")) + frame(4, "TRCK", text(3, "3/9")) +
                             frame(4, "TPOS", text(3, "1/2")) + frame(4, "TIT2", text(3, "Zweiter")) +
                             frame(4, "TRCK", text(3, "4/8")) + frame(4, "TPOS", text(3, "2/3")));
  const TrackTags m = readTags(writeFile("twice.mp3", twice + mpegFrame() + mpegFrame()));
  EXPECT_EQ(m.title, "Erster");
  EXPECT_EQ(m.track, 3);
  EXPECT_EQ(m.trackTotal, 9);
  EXPECT_EQ(m.disc, 1);
  EXPECT_EQ(m.discTotal, 2);
  B flac = bytesOf("fLaC");
  put(flac, flacBlock(0, streamInfo(44100, 44100)));
  put(flac, flacBlock(4, vorbisComment({"=ohne Namen", "ARTIST=Erste", "artist=Zweite", "TITLE=Eins", "ALBUM ARTIST=A",
                                        "ALBUMARTIST=B", "GENRE=Jazz", "GENRE=Pop", "TRACKNUMBER=2",
                                        "TRACKNUMBER=5", "TOTALTRACKS=7", "TRACKTOTAL=8", "TITLE=Zwei",
                                        "ALBUM=X", "ALBUM=Y", "DISCNUMBER=1", "DISCNUMBER=2"}),
                         true));
  const TrackTags f = readTags(writeFile("twice.flac", flac));
  EXPECT_EQ(f.artist, "Erste");
  EXPECT_EQ(f.title, "Eins");
  EXPECT_EQ(f.albumArtist, "A");
  EXPECT_EQ(f.genre, "Jazz");
  EXPECT_EQ(f.album, "X");
  EXPECT_EQ(f.track, 2);
  EXPECT_EQ(f.trackTotal, 7);
  EXPECT_EQ(f.disc, 1);
}

TEST(TagReader, Mp4Items) {
  B mvhd(20, 0);
  mvhd[15] = 100;  // time scale 100
  mvhd[18] = 0x03; mvhd[19] = 0xE8;  // duration 1000
  B freeform = box("mean", bytesOf(std::string("\0\0\0\0com.apple.iTunes", 20))) +
               box("name", bytesOf(std::string("\0\0\0\0replaygain_album_gain", 25))) + dataBox(bytesOf("-3.20 dB"));
  const B ilst = box("trkn", dataBox({0, 0, 0, 5, 0, 12, 0, 0})) + box("gnre", dataBox({0, 18})) +
                 box("\xA9nam", dataBox(bytesOf(" Name "))) + box("----", freeform) +
                 box("covr", dataBox({0x89, 'P', 'N', 'G'})) + box("\xA9gen", dataBox(bytesOf("Later")));
  B meta = {0, 0, 0, 0};
  put(meta, box("hdlr", B(25, 0)) + box("ilst", ilst));
  const B moov = box("mvhd", mvhd) + box("udta", box("meta", meta));
  B file = box("ftyp", bytesOf("M4A \0\0\0\0"));
  put(file, box("free", B(100, 0)));
  put(file, box("moov", moov));
  put(file, box("mdat", B(64, 0)));
  const fs::path f = writeFile("items.m4a", file);
  const TrackTags t = readTags(f);
  EXPECT_EQ(t.track, 5);
  EXPECT_EQ(t.trackTotal, 12);
  EXPECT_EQ(t.genre, "Later");
  EXPECT_EQ(t.title, "Name");
  ASSERT_TRUE(t.albumGain);
  EXPECT_NEAR(*t.albumGain, -3.2, 1e-5);
  EXPECT_TRUE(t.hasCover);
  EXPECT_NEAR(t.duration, 10.0, 1e-12);
  EXPECT_EQ(findCover(f), (B{0x89, 'P', 'N', 'G'}));
  TrackTags g;
  parseMp4Item(g, "gnre", dataBox({0, 18}));
  EXPECT_EQ(g.genre, "Rock");

  // A box size far past the end gives nothing.
  B bad = box("ftyp", bytesOf("M4A \0\0\0\0"));
  be32(bad, 0x7FFFFFFF);
  put(bad, "moov");
  EXPECT_EQ(readTags(writeFile("bad.m4a", bad)), TrackTags{});
}

TEST(TagReader, FolderCovers) {
  const fs::path dir = test::makeScratchDir("tag-covers");
  ASSERT_FALSE(dir.empty());
  // A JPEG or PNG by its first bytes, filled up to `size`.
  auto image = [](size_t size, uint8_t fill, bool png = false) {
    B b = png ? B{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} : B{0xFF, 0xD8, 0xFF};
    b.resize(std::max(size, b.size()), fill);
    return b;
  };
  auto write = [&](const fs::path& name, const B& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  const fs::path song = writeFile("plain.mp3", mpegFrame());
  fs::copy_file(song, dir / "song.mp3");
  const B folderPng = image(12, 'F', true);
  write("Folder.png", folderPng);
  write("cover.jpg", {});
  EXPECT_EQ(findCover(dir / "song.mp3"), folderPng) << "empty cover.jpg is passed over";
  write("cover.jpg", image(9u << 20, 'c'));
  EXPECT_EQ(findCover(dir / "song.mp3"), folderPng) << "9 MiB cover.jpg is passed over";
  const B cover = image(5, 'c');
  write("cover.jpg", cover);
  EXPECT_EQ(findCover(dir / "song.mp3"), cover);
  EXPECT_EQ(findCover(dir / "not-there.flac"), cover);
  fs::remove(dir / "cover.jpg");
  fs::create_directory(dir / "cover.jpeg");
  const B frontPng = image(9, 'p', true);
  write("front.png", frontPng);
  EXPECT_EQ(findCover(dir / "song.mp3"), frontPng) << "front before Folder; a directory is no image";
  fs::remove(dir / "front.png");

  // Only an image is a cover, and a link is followed only while it stays in
  // the track's folder: anything else named like a cover is passed over.
  const fs::path outside = dir / "elsewhere";
  fs::create_directories(outside);
  write("elsewhere/id_ed25519", bytesOf("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
  write("elsewhere/photo.jpg", image(7, 'o'));
  fs::create_directories(dir / "album" / "scans");
  const B scan = image(6, 's');
  write("album/scans/front.jpg", scan);
  write("album/notes.txt", bytesOf("not a picture"));
  fs::copy_file(song, dir / "album" / "song.mp3");
  const struct {
    const char* target;  // what album/cover.jpg links to; empty: a text file of that name
    bool shown;
  } links[] = {
      {"../elsewhere/id_ed25519", false},
      {"../elsewhere/photo.jpg", false},
      {"", false},
      {"notes.txt", false},
      {"scans/front.jpg", true},
      {"scans/../scans/front.jpg", true},
      {"gone.jpg", false},
  };
  for (const auto& c : links) {
    fs::remove(dir / "album" / "cover.jpg");
    if (*c.target) fs::create_symlink(c.target, dir / "album" / "cover.jpg");
    else write("album/cover.jpg", bytesOf("PRIVATE KEY"));
    EXPECT_EQ(findCover(dir / "album" / "song.mp3"), c.shown ? scan : B()) << c.target;
  }
  fs::remove(dir / "album" / "cover.jpg");
  fs::create_symlink(fs::absolute(outside / "photo.jpg"), dir / "album" / "cover.jpg");
  EXPECT_EQ(findCover(dir / "album" / "song.mp3"), B()) << "an absolute link out";
  // A linked album folder: its own files are inside it, the link's folder counts.
  fs::create_directory_symlink("album", dir / "linked");
  fs::remove(dir / "album" / "cover.jpg");
  fs::create_symlink("scans/front.jpg", dir / "album" / "cover.jpg");
  EXPECT_EQ(findCover(dir / "linked" / "song.mp3"), scan);
  // Passed over, the next name is taken.
  fs::remove(dir / "album" / "cover.jpg");
  fs::create_symlink("../elsewhere/photo.jpg", dir / "album" / "cover.jpg");
  const B folderJpg = image(4, 'f');
  write("album/folder.jpg", folderJpg);
  EXPECT_EQ(findCover(dir / "album" / "song.mp3"), folderJpg);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quor
