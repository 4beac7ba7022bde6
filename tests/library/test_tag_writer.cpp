// The tag writer and the backups on tool-made files, read back by mutagen,
// metaflac, eyeD3, mp3val and flac -t; the audio bytes compared before and
// after; restores checked with sha256sum.
#include "library/TagWriter.h"
#include "app/base/Log.h"

#include "library/TagReader.h"
#include "library/TagSave.h"

#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "TagFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace quor {
namespace {
namespace fs = std::filesystem;
using B = std::vector<uint8_t>;

struct Scratch {
  fs::path dir = test::makeScratchDir("tag-writer");
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path copy(const std::string& fixture, const std::string& as) const {
    const fs::path from = test::tagFixture(fixture);
    EXPECT_FALSE(from.empty()) << fixture;
    const fs::path to = dir / as;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
  }
  fs::path backups() const { return dir / "tag-backups"; }
};

B readAll(const fs::path& p) { return test::readFileBytes(p); }
void writeAll(const fs::path& p, const B& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
B operator+(B a, const B& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The audio of a file: after the tag head, before an ID3v1 tail.
B audioOf(const fs::path& p) {
  const TagRegion r = tagRegion(p);
  const B all = readAll(p);
  if (!r.valid) return {};
  return B(all.begin() + std::ptrdiff_t(r.headEnd), all.end() - (r.hasId3v1 ? 128 : 0));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::set<std::string> mutagenView(const fs::path& p) {
  bool ok = false;
  const std::string out = test::toolOutput(
      {"/usr/bin/python3", std::string(QUOR_SOURCE_DIR) + "/tests/library/mutagen_written.py", p.string()}, &ok);
  EXPECT_TRUE(ok) << "mutagen could not read " << p;
  const auto lines = linesOf(out);
  return {lines.begin(), lines.end()};
}

std::string sha256(const fs::path& p) { return test::toolOutput({"sha256sum", p.string()}).substr(0, 64); }

size_t filesIn(const fs::path& folder) {
  std::error_code ec;
  size_t n = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

TrackTags newTags() {
  TrackTags t;
  t.title = "Neuer Titel";
  t.artist = "Zuzadov";
  t.album = "Das Album";
  t.albumArtist = "Alle";
  t.year = "2024";
  t.genre = "Synthpop";
  t.track = 5;
  t.trackTotal = 9;
  t.disc = 1;
  t.discTotal = 2;
  return t;
}

B pngBytes(size_t size) {
  B b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  b.resize(size, 0x42);
  return b;
}

// [SECTION] MP3

TEST(TagWriter, Mp3ReadBackByThePeers) {
  Scratch s;
  for (const char* name : {"lame-cbr.mp3", "id3v2-23.mp3", "eyed3-23.mp3", "eyed3-24.mp3", "lame-v1.mp3",
                           "lame-notag-cbr.mp3", "lame-vbr.mp3"}) {
    SCOPED_TRACE(name);
    const fs::path f = s.copy(name, name);
    const B audioBefore = audioOf(f);
    ASSERT_FALSE(audioBefore.empty());
    const bool hadV1 = tagRegion(f).hasId3v1;
    ASSERT_EQ(writeTags(f, newTags(), {}, s.backups()), "");
    EXPECT_EQ(audioOf(f), audioBefore) << "the audio bytes are unchanged";
    const auto view = mutagenView(f);
    EXPECT_TRUE(view.count("version=2.4.0"));
    for (const char* frame : {"frame=TIT2=Neuer Titel", "frame=TPE1=Zuzadov", "frame=TALB=Das Album",
                              "frame=TPE2=Alle", "frame=TDRC=2024", "frame=TCON=Synthpop", "frame=TRCK=5/9",
                              "frame=TPOS=1/2"})
      EXPECT_TRUE(view.count(frame)) << frame;
    for (const std::string& line : view) EXPECT_EQ(line.rfind("frame=TYER", 0), std::string::npos) << line;
    if (std::string(name).rfind("eyed3", 0) == 0) {
      EXPECT_TRUE(view.count("frame=TXXX:REPLAYGAIN_TRACK_GAIN=-7.12 dB")) << "foreign frames stay";
      // mutagen keys pictures by description (both are empty here): count
      // the frames of the tag itself.
      const B head = readFileRange(f, 0, size_t(tagRegion(f).headEnd));
      const auto walk = walkId3Frames(head);
      ASSERT_TRUE(walk.has_value());
      EXPECT_EQ(std::count_if(walk->frames.begin(), walk->frames.end(), [](const Id3Frame& fr) { return fr.id == "APIC"; }), 2)
          << "pictures stay without replace";
      EXPECT_EQ(findCover(f), findCover(test::tagFixture(name))) << "the front cover is still the one shown";
    }
    EXPECT_TRUE(test::runTool({"mp3val", f.string()}));
    const std::string eyed3 = test::toolOutput({"eyeD3", "--no-color", "-v", f.string()});
    EXPECT_NE(eyed3.find("Neuer Titel"), std::string::npos);
    EXPECT_NE(eyed3.find("ID3 v2.4"), std::string::npos);
    const TrackTags back = readTags(f);
    EXPECT_EQ(back.title, "Neuer Titel");
    EXPECT_EQ(back.track, 5);
    if (hadV1) {
      // The ID3v1 tail follows: ISO-8859-1 text, the genre code of Synthpop.
      const B all = readAll(f);
      const B v1(all.end() - 128, all.end());
      EXPECT_EQ(std::string(v1.begin() + 33, v1.begin() + 40), "Zuzadov");
      EXPECT_EQ(v1[126], 5);
      EXPECT_EQ(v1[127], 147);
    }
  }
}

TEST(TagWriter, Mp3EdgeCases) {
  Scratch s;
  const fs::path backups = s.backups();
  // Formats: WAV and Ogg refused; .MP3 accepted; "ID3" without .mp3 accepted.
  EXPECT_EQ(writeTags(s.copy("list.wav", "a.wav"), newTags(), {}, backups),
            "In dieses Format kann Quorvant keine Tags schreiben (nur MP3 und FLAC).");
  EXPECT_EQ(writeTags(s.copy("tagged.ogg", "a.ogg"), newTags(), {}, backups),
            "In dieses Format kann Quorvant keine Tags schreiben (nur MP3 und FLAC).");
  // Named .mp3, but by content M4A, Ogg, Opus or WAV, as the reader sees
  // them: refused, the file byte for byte as it was.
  for (const char* other : {"aac.m4a", "tagged.ogg", "tagged.opus", "list.wav"}) {
    SCOPED_TRACE(other);
    const fs::path named = s.copy(other, std::string(other) + ".mp3");
    const B bytes = readAll(named);
    EXPECT_EQ(writeTags(named, newTags(), {}, backups),
              "In dieses Format kann Quorvant keine Tags schreiben (nur MP3 und FLAC).");
    EXPECT_EQ(readAll(named), bytes);
  }
  EXPECT_FALSE(fs::exists(backups)) << "nothing written, not even a backup";
  const fs::path upper = s.copy("lame-cbr.mp3", "UPPER.MP3");
  EXPECT_EQ(writeTags(upper, newTags(), {}, backups), "");
  const fs::path noExt = s.copy("eyed3-24.mp3", "song.bin");
  EXPECT_EQ(writeTags(noExt, newTags(), {}, backups), "");

  // The ID3v1 genre byte: the code of a genre of the list, else 255 (none),
  // never the old one.
  const fs::path v1 = s.copy("lame-v1.mp3", "v1.mp3");
  for (const auto& [genre, code] : {std::pair{"Rock", 17}, {"Chiptune", 255}, {"synthpop", 147}, {"", 255}}) {
    SCOPED_TRACE(genre);
    TrackTags t = readTags(v1);
    t.genre = genre;
    ASSERT_EQ(writeTags(v1, t, {}, backups), "");
    EXPECT_EQ(readAll(v1).back(), code);
  }

  // A 9 MiB cover with replace is refused before any backup.
  const fs::path big = s.copy("lame-cbr.mp3", "big.mp3");
  const size_t before = std::distance(fs::directory_iterator(backups), fs::directory_iterator());
  EXPECT_EQ(writeTags(big, newTags(), {pngBytes(9u << 20), true}, backups), "Das Cover ist zu groß (höchstens 8 MB).");
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(backups), fs::directory_iterator())), before);
  EXPECT_EQ(writeTags(big, newTags(), {pngBytes(9u << 20), false}, backups), "") << "ignored without replace";

  // No room: a copy with 4096 bytes of padding; the second write in place.
  const fs::path twice = s.copy("lame-notag-cbr.mp3", "twice.mp3");
  ASSERT_EQ(writeTags(twice, newTags(), {}, backups), "");
  struct stat first {};
  ::stat(twice.c_str(), &first);
  const TagRegion r = tagRegion(twice);
  EXPECT_EQ(r.headEnd, buildId3v24Tag({}, newTags(), {}).size() + 4096);
  TrackTags other = newTags();
  other.title = "Zweiter";
  ASSERT_EQ(writeTags(twice, other, {}, backups), "");
  struct stat second {};
  ::stat(twice.c_str(), &second);
  EXPECT_EQ(second.st_size, first.st_size);
  EXPECT_EQ(second.st_ino, first.st_ino) << "written in place";
  EXPECT_EQ(readTags(twice).title, "Zweiter");

  // replace on MP3 takes the place of the front cover and keeps the type 0
  // picture (more in CoverChangesReplaceOnlyTheFrontCovers).
  const fs::path rep = s.copy("eyed3-24.mp3", "replace.mp3");
  // mutagen keys pictures by description (both are empty here): the types
  // and sizes of the frames of the tag itself.
  auto pictures = [](const fs::path& f) {
    std::multiset<std::string> out;
    const auto walk = walkId3Frames(readFileRange(f, 0, size_t(tagRegion(f).headEnd)));
    EXPECT_TRUE(walk.has_value());
    for (const Id3Frame& fr : walk ? walk->frames : std::vector<Id3Frame>{}) {
      if (fr.id != "APIC") continue;
      const auto mimeEnd = std::find(fr.data.begin() + 1, fr.data.end(), 0);
      out.insert(std::to_string(int(*(mimeEnd + 1))));
    }
    return out;
  };
  ASSERT_EQ(pictures(rep), (std::multiset<std::string>{"0", "3"}));
  const B png = pngBytes(300);
  ASSERT_EQ(writeTags(rep, newTags(), {png, true}, backups), "");
  EXPECT_EQ(pictures(rep), (std::multiset<std::string>{"0", "3"}));
  EXPECT_EQ(findCover(rep), png);
  // Clearing the title removes TIT2; an empty replace removes the front cover.
  TrackTags cleared = newTags();
  cleared.title.clear();
  ASSERT_EQ(writeTags(rep, cleared, {{}, true}, backups), "");
  for (const std::string& line : mutagenView(rep)) EXPECT_EQ(line.rfind("frame=TIT2", 0), std::string::npos);
  EXPECT_EQ(pictures(rep), (std::multiset<std::string>{"0"}));
}

// A small ID3v2.4 tag holding a title.
B id3WithTitle(const std::string& title) {
  return buildId3v24Tag({}, [&] {
    TrackTags t;
    t.title = title;
    return t;
  }(), {});
}

// MPEG-1 Layer I frames made by hand (no encoder here writes them): 44.1 kHz
// mono at 32 kbit/s, 32 bytes a frame.
B layerOneFrames(int count) {
  B out;
  for (int n = 0; n < count; ++n) {
    B frame(32, uint8_t(n * 7 + 1));
    frame[0] = 0xFF;
    frame[1] = 0xFF;  // MPEG-1, Layer I, no CRC
    frame[2] = 0x10;  // 32 kbit/s, 44.1 kHz, no padding
    frame[3] = 0xC0;  // mono
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

TEST(TagWriter, OnlyMpegAudioTakesAnId3Tag) {
  Scratch s;
  const fs::path wav = s.dir / "src.wav", backups = s.backups();
  ASSERT_TRUE(test::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(), "synth", "0.5", "sine",
                             "440"}));
  auto ffmpeg = [&](const fs::path& out, std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out.string());
    return test::runTool(argv);
  };
  auto lame = [&](const fs::path& out, std::vector<std::string> args) {
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(wav.string());
    argv.push_back(out.string());
    return test::runTool(argv);
  };
  auto bytesFile = [&](const fs::path& out, const B& bytes) {
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return fs::exists(out);
  };
  const fs::path outside = s.dir / "outside";
  fs::create_directory(outside);
  ASSERT_TRUE(bytesFile(outside / "notes.txt", B{'k', 'e', 'i', 'n', 'e', ' ', 'M', 'u', 's', 'i', 'k', '\n'}));
  ASSERT_TRUE(lame(outside / "plain.mp3", {"-b", "128", "-t"}));
  const B plainMp3 = readAll(outside / "plain.mp3");
  struct Case {
    const char* name;
    bool written;
    std::function<bool(const fs::path&)> make;
  };
  const Case cases[] = {
      // Other content named .mp3: refused.
      {"aiff.mp3", false, [&](const fs::path& f) { return test::runTool({"sox", wav.string(), "-t", "aiff", f.string()}); }},
      {"matroska-with-mp3.mp3", false, [&](const fs::path& f) { return ffmpeg(f, {"-c:a", "libmp3lame", "-f", "matroska"}); }},
      {"transport-stream.mp3", false, [&](const fs::path& f) { return ffmpeg(f, {"-c:a", "mp2", "-f", "mpegts"}); }},
      {"program-stream.mp3", false, [&](const fs::path& f) { return ffmpeg(f, {"-c:a", "mp2", "-f", "vob"}); }},
      {"adts.mp3", false, [&](const fs::path& f) { return ffmpeg(f, {"-c:a", "aac", "-f", "adts"}); }},
      {"ac3.mp3", false, [&](const fs::path& f) { return ffmpeg(f, {"-c:a", "ac3", "-f", "ac3"}); }},
      {"text-link.mp3", false, [&](const fs::path& f) { return fs::exists(f) || (fs::create_symlink(outside / "notes.txt", f), true); }},
      {"aiff-behind-id3.mp3", false, [&](const fs::path& f) {
         const fs::path aiff = s.dir / "x.aiff";
         return test::runTool({"sox", wav.string(), aiff.string()}) && bytesFile(f, id3WithTitle("Alt") + readAll(aiff));
       }},
      {"only-id3.mp3", false, [&](const fs::path& f) { return bytesFile(f, id3WithTitle("Alt")); }},
      // Every kind of MPEG audio: written.
      {"free-format.mp3", true, [&](const fs::path& f) { return lame(f, {"--freeformat", "-b", "300"}); }},
      {"mpeg25-mono.mp3", true, [&](const fs::path& f) { return lame(f, {"-m", "m", "--resample", "8", "-b", "16"}); }},
      {"mpeg2.mp3", true, [&](const fs::path& f) { return lame(f, {"--resample", "22.05", "-b", "64"}); }},
      {"mono.mp3", true, [&](const fs::path& f) { return lame(f, {"-m", "m", "-b", "96"}); }},
      {"xing-vbr.mp3", true, [&](const fs::path& f) { return lame(f, {"-V", "2"}); }},
      {"layer2.mp3", true, [&](const fs::path& f) { return ffmpeg(f, {"-c:a", "mp2", "-f", "mp2"}); }},
      {"layer1.mp3", true, [&](const fs::path& f) { return bytesFile(f, layerOneFrames(40)); }},
      {"zeros-and-junk-after-the-tag.mp3", true, [&](const fs::path& f) {
         return bytesFile(f, id3WithTitle("Alt") + B(3000, 0) + B{'j', 'u', 'n', 'k', 0xFF, 0xFB} + plainMp3);
       }},
      {"two-tags-in-a-row.mp3", true, [&](const fs::path& f) {
         return bytesFile(f, id3WithTitle("Alt") + id3WithTitle(std::string(20000, 'Z')) + plainMp3);
       }},
      {"flac.mp3", true, [&](const fs::path& f) {
         return test::runTool({"flac", "--silent", "-f", "-o", f.string(), wav.string()});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path f = s.dir / c.name;
    ASSERT_TRUE(c.make(f));
    const B before = readAll(f), audio = audioOf(f);
    const size_t backupsBefore = filesIn(backups);
    const std::string e = writeTags(f, newTags(), {}, backups);
    if (!c.written) {
      EXPECT_EQ(e, "In dieses Format kann Quorvant keine Tags schreiben (nur MP3 und FLAC).");
      EXPECT_EQ(readAll(f), before) << "byte for byte as it was";
      EXPECT_EQ(filesIn(backups), backupsBefore) << "no backup made";
      continue;
    }
    ASSERT_EQ(e, "");
    EXPECT_EQ(audioOf(f), audio) << "the audio bytes are unchanged";
    EXPECT_EQ(readTags(f).title, "Neuer Titel");
    if (std::string(c.name) == "flac.mp3") {
      EXPECT_EQ(readAll(f).front(), 'f') << "still FLAC";
      EXPECT_TRUE(test::runTool({"flac", "-t", "-s", f.string()}));
    }
  }
  EXPECT_EQ(readAll(outside / "notes.txt").size(), 12u) << "the linked text is untouched";
}

B frame3(std::string_view id, const B& body, uint8_t flags2 = 0) {
  B f(id.begin(), id.end());
  for (int k = 3; k >= 0; --k) f.push_back(uint8_t(body.size() >> (8 * k)));
  f.push_back(0);
  f.push_back(flags2);
  f.insert(f.end(), body.begin(), body.end());
  return f;
}
// A v2.4 frame: its size syncsafe.
B frame4(std::string_view id, const B& body, uint8_t flags2 = 0) {
  B f(id.begin(), id.end());
  const size_t n = body.size();
  f.insert(f.end(), {uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)});
  f.push_back(0);
  f.push_back(flags2);
  return f + body;
}
B tagOf(int version, const B& frames, size_t padding) {
  B t = {'I', 'D', '3', uint8_t(version), 0, 0};
  const uint32_t size = uint32_t(frames.size() + padding);
  for (int k = 3; k >= 0; --k) t.push_back(uint8_t((size >> (7 * k)) & 0x7F));
  t.insert(t.end(), frames.begin(), frames.end());
  t.resize(t.size() + padding, 0);
  return t;
}

TEST(TagWriter, OldTagsByteByByte) {
  Scratch s;
  const B audio = test::readFileBytes(test::tagFixture("lame-notag-cbr.mp3"));
  ASSERT_FALSE(audio.empty());
  auto fileWith = [&](const std::string& name, const B& tag) {
    B all = tag;
    all.insert(all.end(), audio.begin(), audio.end());
    return test::writeFixtureBytes(name, all);
  };
  // Version 3: TXXX, COMM, TYER, a grouped frame and a compressed one.
  B txxx = {0};
  for (char c : std::string("REPLAYGAIN_TRACK_GAIN")) txxx.push_back(uint8_t(c));
  txxx.push_back(0);
  for (char c : std::string("-3.00 dB")) txxx.push_back(uint8_t(c));
  B comm = {0, 'd', 'e', 'u', 0, 'H', 'i'};
  B grouped = {0x07, 0, 'G', 'r', 'u', 'p', 'p', 'e'};  // group byte first
  const B v23 = tagOf(3, frame3("TXXX", txxx) + frame3("COMM", comm) + frame3("TYER", {0, '1', '9', '9', '9'}) +
                             frame3("TIT3", grouped, 0x20) + frame3("TIT1", {0, 0, 0, 9, 'x'}, 0x80) +
                             frame3("TIT2", {0, 'O', 'l', 'd'}),
                         2000);
  fs::copy_file(fileWith("v23-src.mp3", v23), s.dir / "v23.mp3");
  TrackTags t = newTags();
  t.year = "2001";
  ASSERT_EQ(writeTags(s.dir / "v23.mp3", t, {}, ""), "");
  const auto view = mutagenView(s.dir / "v23.mp3");
  EXPECT_TRUE(view.count("version=2.4.0"));
  EXPECT_TRUE(view.count("frame=TXXX:REPLAYGAIN_TRACK_GAIN=-3.00 dB"));
  EXPECT_TRUE(view.count("frame=COMM::deu=Hi"));
  EXPECT_TRUE(view.count("frame=TDRC=2001"));
  for (const std::string& line : view) EXPECT_EQ(line.rfind("frame=TYER", 0), std::string::npos);
  EXPECT_EQ(tagRegion(s.dir / "v23.mp3").headEnd, v23.size()) << "fits: written in place";
  // The grouped frame and the compressed one (whose zlib bytes are damaged)
  // stay, in their v2.4 form.
  const auto walk = walkId3Frames(readFileRange(s.dir / "v23.mp3", 0, v23.size()));
  ASSERT_TRUE(walk.has_value());
  const auto tit3 = std::find_if(walk->frames.begin(), walk->frames.end(), [](const Id3Frame& f) { return f.id == "TIT3"; });
  ASSERT_NE(tit3, walk->frames.end());
  EXPECT_EQ(tit3->flags[1], 0x40);
  EXPECT_EQ(tit3->extra, B{0x07});
  EXPECT_EQ(tit3->data, B(grouped.begin() + 1, grouped.end()));
  const auto tit1 = std::find_if(walk->frames.begin(), walk->frames.end(), [](const Id3Frame& f) { return f.id == "TIT1"; });
  ASSERT_NE(tit1, walk->frames.end());
  EXPECT_EQ(tit1->flags[1], 0x09) << "compressed, with the data-length indicator";
  EXPECT_EQ(tit1->extra, (B{0, 0, 0, 9}));
  EXPECT_EQ(tit1->data, B{'x'});

  // Version 2.2 with a picture: its frames under their v2.4 names, the
  // picture as an APIC that keeps its type.
  const B pic = {0, 'J', 'P', 'G', 0, 0, 0xFF, 0xD8, 0xFF, 0xE0, 1, 2};
  B v22frames = {'P', 'I', 'C', 0, 0, uint8_t(pic.size())};
  v22frames.insert(v22frames.end(), pic.begin(), pic.end());
  v22frames.insert(v22frames.end(), {'T', 'T', '2', 0, 0, 4, 0, 'O', 'l', 'd'});
  const B v22 = tagOf(2, v22frames, 0);
  fs::copy_file(fileWith("v22-src.mp3", v22), s.dir / "v22.mp3");
  ASSERT_EQ(writeTags(s.dir / "v22.mp3", newTags(), {}, ""), "");
  const auto v22view = mutagenView(s.dir / "v22.mp3");
  EXPECT_TRUE(v22view.count("frame=APIC:0:6"));
  EXPECT_TRUE(v22view.count("frame=TIT2=Neuer Titel"));
  EXPECT_EQ(findCover(s.dir / "v22.mp3"), (B{0xFF, 0xD8, 0xFF, 0xE0, 1, 2}));
  // Removing the cover removes a front cover only: this picture is of type 0.
  fs::copy_file(fileWith("v22-src2.mp3", v22), s.dir / "v22b.mp3");
  ASSERT_EQ(writeTags(s.dir / "v22b.mp3", newTags(), {{}, true}, ""), "");
  EXPECT_TRUE(mutagenView(s.dir / "v22b.mp3").count("frame=APIC:0:6"));
}

// Each v2.3 frame flag and each frame v2.4 renamed or has no form for, in
// the frame the new tag holds: flags, the bytes before the content, the
// content.
TEST(TagWriter, V23FramesTakeTheirV24Form) {
  auto zlibbed = [](const B& plain) {
    uLongf size = compressBound(uLong(plain.size()));
    B packed(size);
    EXPECT_EQ(compress(packed.data(), &size, plain.data(), uLong(plain.size())), Z_OK);
    packed.resize(size);
    return B{0, 0, 0, uint8_t(plain.size())} + packed;  // the decompressed size first
  };
  const B comment = {0, 'd', 'e', 'u', 0, 'G', 'e', 'p', 'a', 'c', 'k', 't'};
  const B secret = {0x5E, 0xC2, 0xE7, 0x00, 0xFF};
  const B people = {0, 'M', 'i', 'x', 0, 'E', 'v', 'a', 0};
  const B volume = {0x03, 0x10, 0, 0x20, 0, 0x20};
  struct Row {
    const char* id;
    uint8_t flags;
    B body;
    const char* newId;
    uint8_t newFlags;
    B extra;
    B data;
  };
  const B packedComment = zlibbed(comment);
  // A chapter and a table of contents whose frames are v2.3 frames: the
  // year and date joined, a compressed title inflated, a picture larger than
  // 127 bytes, the original year renamed; in v2.4 frames with syncsafe sizes.
  const B chapter = {'c', '1', 0, 0, 0, 0, 0, 0, 0, 0x0B, 0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const B title = {0, 'E', 'i', 'n', 's'};
  B picture = {0, 'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, 0, 0};
  picture.resize(300, 0xD8);
  const B year = {0, '2', '0', '1', '1'}, date = {0, '0', '1', '0', '4'};
  const B toc = {'t', 'o', 'c', 0, 0x03, 1, 'c', '1', 0};
  const Row rows[] = {
      {"CHAP", 0x00, chapter + frame3("TYER", year) + frame3("TDAT", date) + frame3("TIT2", zlibbed(title), 0x80) +
                         frame3("APIC", picture),
       "CHAP", 0x00, {},
       chapter + frame4("TDRC", {3, '2', '0', '1', '1', '-', '0', '4', '-', '0', '1'}) + frame4("TIT2", title) +
           frame4("APIC", picture)},
      {"CTOC", 0x00, toc + frame3("TIT2", title) + frame3("TORY", year), "CTOC", 0x00, {},
       toc + frame4("TIT2", title) + frame4("TDOR", year)},
      {"COMM", 0x80, packedComment, "COMM", 0x00, {}, comment},
      // Compressed and grouped: the size, the group, the zlib bytes.
      {"TXXX", 0xA0, B(packedComment.begin(), packedComment.begin() + 4) + B{0x42} + B(packedComment.begin() + 4, packedComment.end()),
       "TXXX", 0x40, {0x42}, comment},
      {"PRIV", 0x40, B{0x81} + secret, "PRIV", 0x04, {0x81}, secret},
      {"GEOB", 0xE0, B{0, 0, 0, 40, 0x81, 0x42} + secret, "GEOB", 0x4D, {0x42, 0x81, 0, 0, 0, 40}, secret},
      {"TORY", 0x00, {0, '1', '9', '7', '5'}, "TDOR", 0x00, {}, {0, '1', '9', '7', '5'}},
      {"IPLS", 0x00, people, "TIPL", 0x00, {}, B(people.begin(), people.end() - 1)},
      {"RVAD", 0x00, volume, "RVAD", 0x00, {}, volume},
      {"EQUA", 0x00, volume, "EQUA", 0x00, {}, volume},
      {"TSIZ", 0x00, {0, '1', '2'}, "TSIZ", 0x00, {}, {0, '1', '2'}},
  };
  B frames;
  for (const Row& r : rows) frames = frames + frame3(r.id, r.body, r.flags);
  TrackTags t;
  t.title = "Neu";
  const auto walk = walkId3Frames(buildId3v24Tag(tagOf(3, frames, 0), t, {}));
  ASSERT_TRUE(walk.has_value());
  ASSERT_EQ(walk->frames.size(), std::size(rows) + 1);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const Id3Frame& f = walk->frames[i];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(f.id, r.newId);
    EXPECT_EQ(f.flags[0], 0);
    EXPECT_EQ(f.flags[1], r.newFlags);
    EXPECT_EQ(f.extra, r.extra);
    EXPECT_EQ(f.data, r.data);
  }
  // An own TDOR wins over the TORY, as other readers take it.
  const B both = tagOf(3, frame3("TORY", {0, '1', '9', '7', '5'}) + frame3("TDOR", {0, '1', '9', '7', '4'}), 0);
  const auto kept = walkId3Frames(buildId3v24Tag(both, t, {}));
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->frames.size(), 2u);
  EXPECT_EQ(kept->frames[0].id, "TDOR");
  EXPECT_EQ(decodeId3Text(kept->frames[0].data), "1974");
}

// [SECTION] FLAC

std::vector<std::string> metaflacList(const fs::path& f, const char* what) {
  std::vector<std::string> out;
  for (const std::string& l : linesOf(test::toolOutput({"metaflac", "--list", f.string()})))
    if (l.find(what) != std::string::npos) out.push_back(l);
  return out;
}

TEST(TagWriter, FlacReadBackAndFit) {
  Scratch s;
  // metaflac.flac has 8 KiB of padding: growing comments fit and shrink it.
  const fs::path padded = s.copy("metaflac.flac", "padded.flac");
  const B audioBefore = audioOf(padded);
  const std::string paddingBefore = metaflacList(padded, "length")[0];
  struct stat st1 {};
  ::stat(padded.c_str(), &st1);
  const uint64_t headBefore = tagRegion(padded).headEnd;
  ASSERT_EQ(writeTags(padded, newTags(), {}, s.backups()), "");
  struct stat st2 {};
  ::stat(padded.c_str(), &st2);
  EXPECT_EQ(st2.st_ino, st1.st_ino) << "in place";
  EXPECT_EQ(tagRegion(padded).headEnd, headBefore);
  EXPECT_EQ(audioOf(padded), audioBefore);
  EXPECT_TRUE(test::runTool({"flac", "-t", "-s", padded.string()})) << "audio MD5 still matches";
  const auto view = mutagenView(padded);
  for (const char* c : {"comment=TITLE=Neuer Titel", "comment=ARTIST=Zuzadov", "comment=ALBUMARTIST=Alle",
                        "comment=DATE=2024", "comment=TRACKNUMBER=5", "comment=TRACKTOTAL=9", "comment=DISCNUMBER=1",
                        "comment=DISCTOTAL=2", "picture=0:" , "picture=3:"})
    EXPECT_TRUE(std::any_of(view.begin(), view.end(), [&](const std::string& l) { return l.rfind(c, 0) == 0; })) << c;
  for (const std::string& l : view) EXPECT_EQ(l.find("YEAR="), std::string::npos) << "managed YEAR dropped";
  const std::string vendorLine = *std::find_if(view.begin(), view.end(), [](const std::string& l) { return l.rfind("vendor=", 0) == 0; });
  EXPECT_NE(vendorLine.find("reference libFLAC"), std::string::npos) << "the old vendor string stays";
  const auto types = metaflacList(padded, "type:");
  ASSERT_GE(types.size(), 3u);
  EXPECT_NE(types[0].find("STREAMINFO"), std::string::npos);
  EXPECT_NE(types.back().find("PADDING"), std::string::npos);

  // replace on FLAC removes the type-3 picture only and appends the new one.
  const B png = pngBytes(500);
  ASSERT_EQ(writeTags(padded, newTags(), {png, true}, s.backups()), "");
  const auto replaced = mutagenView(padded);
  EXPECT_TRUE(replaced.count("picture=3:500"));
  EXPECT_TRUE(std::any_of(replaced.begin(), replaced.end(), [](const std::string& l) { return l.rfind("picture=0:", 0) == 0; }));
  EXPECT_EQ(std::count_if(replaced.begin(), replaced.end(), [](const std::string& l) { return l.rfind("picture=3:", 0) == 0; }), 1);
  EXPECT_EQ(findCover(padded), png);
  EXPECT_TRUE(test::runTool({"flac", "-t", "-s", padded.string()}));

  // Without padding: a copy with 4096 bytes of padding; the gain tag stays.
  const fs::path tight = s.copy("tagged.flac", "tight.flac");
  ASSERT_TRUE(test::runTool({"metaflac", "--remove", "--block-type=PADDING", "--dont-use-padding", tight.string()}));
  const B tightAudio = audioOf(tight);
  ASSERT_EQ(writeTags(tight, newTags(), {}, s.backups()), "");
  EXPECT_EQ(audioOf(tight), tightAudio);
  EXPECT_TRUE(test::runTool({"flac", "-t", "-s", tight.string()}));
  EXPECT_TRUE(mutagenView(tight).count("comment=REPLAYGAIN_TRACK_GAIN=-6.54 dB"));
  const auto tightList = metaflacList(tight, "length: 4096");
  EXPECT_FALSE(tightList.empty()) << "4096 bytes of padding after the rewrite";
}

B flacBlock(int type, const B& body, bool last = false) {
  B b = {uint8_t(type | (last ? 0x80 : 0)), uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

TEST(TagWriter, FlacBlocksByteByByte) {
  Scratch s;
  const B real = test::readFileBytes(test::tagFixture("metaflac.flac"));
  const TagRegion r = tagRegion(test::tagFixture("metaflac.flac"));
  ASSERT_TRUE(r.valid);
  const B streamInfo(real.begin() + 8, real.begin() + 8 + 34);
  const B audio(real.begin() + std::ptrdiff_t(r.headEnd), real.end());
  auto file = [&](const std::string& name, const B& blocks) {
    B all = {'f', 'L', 'a', 'C'};
    all.insert(all.end(), blocks.begin(), blocks.end());
    all.insert(all.end(), audio.begin(), audio.end());
    const fs::path p = s.dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
    return p;
  };
  const B comment1 = buildVorbisComment({}, TrackTags{});
  TrackTags first;
  first.title = "Eins";
  TrackTags second;
  second.title = "Zwei";
  // Two comment blocks end as one, in the place of the first.
  const fs::path two = file("two.flac", flacBlock(0, streamInfo) + flacBlock(4, buildVorbisComment({}, first)) +
                                            flacBlock(2, B(8, 1)) + flacBlock(4, buildVorbisComment({}, second), true));
  ASSERT_EQ(writeTags(two, newTags(), {}, ""), "");
  const auto types = metaflacList(two, "type:");
  ASSERT_EQ(types.size(), 4u);
  EXPECT_NE(types[1].find("VORBIS_COMMENT"), std::string::npos);
  EXPECT_NE(types[2].find("APPLICATION"), std::string::npos);
  EXPECT_NE(types[3].find("PADDING"), std::string::npos);
  EXPECT_EQ(readTags(two).title, "Neuer Titel");
  EXPECT_TRUE(test::runTool({"flac", "-t", "-s", two.string()}));

  // A comment without "=" is no field of ours and stays as it was, in its
  // place among the others.
  {
    B payload = {4, 0, 0, 0, 'v', 'e', 'n', 'd', 3, 0, 0, 0};
    for (const std::string c : {"TITLE=Alt", "KEIN GLEICHHEITSZEICHEN", "ARTIST=Jemand"}) {
      for (int k = 0; k < 4; ++k) payload.push_back(uint8_t(c.size() >> (8 * k)));
      payload.insert(payload.end(), c.begin(), c.end());
    }
    const fs::path bare = file("bare.flac", flacBlock(0, streamInfo) + flacBlock(4, payload, true));
    TrackTags t = readTags(bare);
    ASSERT_EQ(t.title, "Alt");
    t.title = "Neu";
    ASSERT_EQ(writeTags(bare, t, {}, ""), "");
    const B head = readFileRange(bare, 0, size_t(tagRegion(bare).headEnd));
    const std::string text(head.begin(), head.end());
    const size_t kept = text.find("KEIN GLEICHHEITSZEICHEN");
    ASSERT_NE(kept, std::string::npos) << "the comment without \"=\" is kept";
    EXPECT_LT(text.find("TITLE=Neu"), kept);
    EXPECT_LT(kept, text.find("ARTIST=Jemand"));
    EXPECT_EQ(readTags(bare).artist, "Jemand");
    EXPECT_TRUE(test::runTool({"flac", "-t", "-s", bare.string()}));
  }

  // New blocks exactly 2 bytes shorter than the old metadata: a copy with
  // 4096 bytes of padding (no padding block fits in 2 bytes).
  TrackTags longer;
  longer.title = "abc";
  TrackTags shorter;
  shorter.title = "a";
  const fs::path shortBy2 = file("short2.flac", flacBlock(0, streamInfo) + flacBlock(4, buildVorbisComment({}, longer), true));
  struct stat st1 {};
  ::stat(shortBy2.c_str(), &st1);
  ASSERT_EQ(writeTags(shortBy2, shorter, {}, ""), "");
  struct stat st2 {};
  ::stat(shortBy2.c_str(), &st2);
  EXPECT_NE(st2.st_ino, st1.st_ino) << "rewritten through the copy";
  EXPECT_FALSE(metaflacList(shortBy2, "length: 4096").empty());
  EXPECT_EQ(readTags(shortBy2).title, "a");
  EXPECT_TRUE(test::runTool({"flac", "-t", "-s", shortBy2.string()}));

  // No STREAMINFO first.
  const fs::path noInfo = file("noinfo.flac", flacBlock(4, comment1) + flacBlock(0, streamInfo, true));
  EXPECT_EQ(writeTags(noInfo, newTags(), {}, ""), "Datei ist beschädigt (STREAMINFO fehlt).");
  // A block length past the end of the file.
  B cut = {'f', 'L', 'a', 'C', 0x80, 0x7F, 0xFF, 0xFF};
  const fs::path broken = test::writeFixtureBytes("cut.flac", cut);
  EXPECT_EQ(writeTags(broken, newTags(), {}, ""), "Datei ist beschädigt (FLAC-Metadaten unvollständig).");
}

TEST(TagWriter, FlacPaddingShrinksExactly) {
  Scratch s;
  const fs::path f = s.copy("metaflac.flac", "p.flac");
  // Find the padding length before and after a write that grows the
  // comments by a known amount.
  auto paddingLength = [&]() -> long {
    const auto lines = linesOf(test::toolOutput({"metaflac", "--list", "--block-type=PADDING", f.string()}));
    for (const std::string& l : lines)
      if (l.find("length:") != std::string::npos) return std::stol(l.substr(l.find(':') + 1));
    return -1;
  };
  TrackTags base = readTags(f);
  ASSERT_EQ(writeTags(f, base, {}, ""), "");
  const long before = paddingLength();
  ASSERT_GT(before, 1000);
  TrackTags grown = base;
  grown.album = std::string(100 - std::string("ALBUM=").size() - 4, 'x');  // one comment of 100 bytes more
  ASSERT_TRUE(base.album.empty());
  ASSERT_EQ(writeTags(f, grown, {}, ""), "");
  EXPECT_EQ(paddingLength(), before - 100);
  EXPECT_TRUE(test::runTool({"flac", "-t", "-s", f.string()}));
}

// [SECTION] Pictures

// A cover change replaces the front covers only (picture type 3), in MP3
// and FLAC alike: a back cover, an artist photo and "other" stay, a file
// without a front cover gets the new one beside its pictures, and removing
// the cover removes the front covers alone. Each picture as mutagen reads
// it (type and size; the descriptions differ, as mutagen keys by them).
TEST(TagWriter, CoverChangesReplaceOnlyTheFrontCovers) {
  Scratch s;
  const B mp3Audio = readAll(test::tagFixture("lame-notag-cbr.mp3"));
  const fs::path flacSource = test::tagFixture("metaflac.flac");
  const B flacBytes = readAll(flacSource);
  const TagRegion flacRegion = tagRegion(flacSource);
  ASSERT_FALSE(mp3Audio.empty());
  ASSERT_TRUE(flacRegion.valid);
  const B streamInfo(flacBytes.begin() + 8, flacBytes.begin() + 8 + 34);
  const B flacAudio(flacBytes.begin() + std::ptrdiff_t(flacRegion.headEnd), flacBytes.end());
  struct Picture {
    int type;
    std::string desc;
    size_t size;
  };
  auto apic = [](const Picture& p) {
    const std::string mime = "image/png";
    B body = {0};
    body.insert(body.end(), mime.begin(), mime.end());
    body.push_back(0);
    body.push_back(uint8_t(p.type));
    body.insert(body.end(), p.desc.begin(), p.desc.end());
    body.push_back(0);
    return frame3("APIC", body + pngBytes(p.size));
  };
  auto flacPicture = [](const Picture& p) {
    B body;
    auto be32 = [&](size_t v) {
      for (int k = 3; k >= 0; --k) body.push_back(uint8_t(v >> (8 * k)));
    };
    be32(size_t(p.type));
    be32(9);
    body = body + B{'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g'};
    be32(p.desc.size());
    body.insert(body.end(), p.desc.begin(), p.desc.end());
    for (int k = 0; k < 4; ++k) be32(0);
    be32(p.size);
    return body + pngBytes(p.size);
  };
  const B newCover = pngBytes(700);
  struct Case {
    const char* name;
    std::vector<Picture> old;
    bool replace;
    bool withImage;  // the new cover, else none
    std::multiset<std::string> expected;  // "type:size"
  };
  const Case cases[] = {
      {"every kind of picture", {{3, "Front", 300}, {4, "Back", 400}, {8, "Artist", 500}, {0, "Other", 600}},
       true, true, {"3:700", "4:400", "8:500", "0:600"}},
      {"no front cover", {{4, "Back", 400}, {8, "Artist", 500}}, true, true, {"3:700", "4:400", "8:500"}},
      {"two front covers", {{3, "Front", 300}, {3, "Zweites", 350}, {4, "Back", 400}}, true, true,
       {"3:700", "4:400"}},
      {"removed", {{3, "Front", 300}, {3, "Zweites", 350}, {4, "Back", 400}, {8, "Artist", 500}}, true, false,
       {"4:400", "8:500"}},
      {"kept", {{3, "Front", 300}, {4, "Back", 400}}, false, true, {"3:300", "4:400"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    B frames, blocks = flacBlock(0, streamInfo) + flacBlock(4, buildVorbisComment({}, TrackTags{}));
    for (size_t i = 0; i < c.old.size(); ++i) {
      frames = frames + apic(c.old[i]);
      blocks = blocks + flacBlock(6, flacPicture(c.old[i]), i + 1 == c.old.size());
    }
    const fs::path mp3 = s.dir / ("c" + std::to_string(n) + ".mp3");
    const fs::path flac = s.dir / ("c" + std::to_string(n++) + ".flac");
    writeAll(mp3, tagOf(3, frames, 0) + mp3Audio);
    writeAll(flac, B{'f', 'L', 'a', 'C'} + blocks + flacAudio);
    for (const fs::path& f : {mp3, flac}) {
      SCOPED_TRACE(f.extension().string());
      TrackTags t = readTags(f);
      t.album = "Neues Album";
      ASSERT_EQ(writeTags(f, t, {c.withImage ? newCover : B(), c.replace}, ""), "");
      std::multiset<std::string> seen;
      for (const std::string& line : mutagenView(f)) {
        for (const char* prefix : {"frame=APIC:", "picture="})
          if (line.rfind(prefix, 0) == 0) seen.insert(line.substr(std::strlen(prefix)));
      }
      EXPECT_EQ(seen, c.expected);
      if (c.replace && c.withImage) {
        EXPECT_EQ(findCover(f), newCover) << "the new front cover is the one shown";
      }
    }
  }
}

// Pictures of several hundred KiB in a v2.4 tag are carried without a copy
// of their own: each stays whole, in place and through the copy path, and
// a cover change still knows the front cover among them. One picture has
// its bytes unsynchronised and must come out decoded.
TEST(TagWriter, LargePicturesOfAV24TagStayWhole) {
  Scratch s;
  const B audio = readAll(test::tagFixture("lame-notag-cbr.mp3"));
  ASSERT_FALSE(audio.empty());
  auto apicBody = [](int type, const B& image) {
    B body = {0, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, uint8_t(type), 0};
    return body + image;
  };
  auto unsynchronised = [](const B& b) {
    B out;
    for (size_t i = 0; i < b.size(); ++i) {
      out.push_back(b[i]);
      if (b[i] == 0xFF && (i + 1 == b.size() || b[i + 1] == 0 || (b[i + 1] & 0xE0) == 0xE0)) out.push_back(0);
    }
    return out;
  };
  B front = pngBytes(300 * 1024), back = pngBytes(200 * 1024), artist = pngBytes(150 * 1024);
  for (size_t i = 100; i < artist.size(); i += 997) artist[i] = 0xFF;  // bytes that unsynchronisation changes
  const B frames = frame4("TIT2", {3, 'A', 'l', 't'}) + frame4("APIC", apicBody(3, front)) +
                   frame4("APIC", apicBody(4, back)) + frame4("APIC", unsynchronised(apicBody(8, artist)), 0x02);
  const std::string sizes[] = {"3:" + std::to_string(front.size()), "4:" + std::to_string(back.size()),
                               "8:" + std::to_string(artist.size())};
  const B newCover = pngBytes(400 * 1024);
  struct Case {
    const char* name;
    size_t padding;
    bool replace;
    bool linked = false;  // a hard link: the audio moves within the file
  };
  for (const Case& c : {Case{"in place", 4096, false}, Case{"through a copy", 0, false}, Case{"new cover", 0, true},
                        Case{"linked", 0, false, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path f = s.dir / (std::string(c.name) + ".mp3");
    writeAll(f, tagOf(4, frames, c.padding) + audio);
    if (c.linked) fs::create_hard_link(f, s.dir / "linked-too.mp3");
    TrackTags t = readTags(f);
    t.title = "Neuer Titel";
    ASSERT_EQ(writeTags(f, t, {c.replace ? newCover : B(), c.replace}, ""), "");
    std::multiset<std::string> seen;
    for (const std::string& line : mutagenView(f))
      if (line.rfind("frame=APIC:", 0) == 0) seen.insert(line.substr(11));
    const std::multiset<std::string> expected =
        c.replace ? std::multiset<std::string>{"3:" + std::to_string(newCover.size()), sizes[1], sizes[2]}
                  : std::multiset<std::string>{sizes[0], sizes[1], sizes[2]};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(findCover(f), c.replace ? newCover : front);
    EXPECT_EQ(readTags(f).title, "Neuer Titel");
    EXPECT_EQ(audioOf(f), audio);
    // The unsynchronised picture comes out decoded, byte for byte.
    const TagRegion r = tagRegion(f);
    const auto walk = walkId3Frames(readFileRange(f, 0, size_t(r.headEnd)));
    ASSERT_TRUE(walk.has_value());
    bool artistWhole = false;
    for (const Id3Frame& fr : walk->frames)
      artistWhole = artistWhole || (fr.id == "APIC" && fr.data == apicBody(8, artist) && !(fr.flags[1] & 0x02));
    EXPECT_TRUE(artistWhole);
    if (c.linked) {
      EXPECT_EQ(readAll(s.dir / "linked-too.mp3"), readAll(f));
    }
  }
}

// [SECTION] Linux file handling

TEST(TagWriter, ModeLinksAndOpenFiles) {
  Scratch s;
  const fs::path f = s.copy("lame-notag-cbr.mp3", "mode.mp3");
  ::chmod(f.c_str(), 0640);
  ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");  // through the copy
  struct stat st {};
  ::stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(fs::exists(s.dir / "mode.mp3.quorvant-tmp"));

  const fs::path target = s.copy("lame-notag-cbr.mp3", "target.mp3");
  const fs::path link = s.dir / "link.mp3";
  fs::create_symlink(target, link);
  ASSERT_EQ(writeTags(link, newTags(), {}, ""), "");
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  EXPECT_EQ(readTags(target).title, "Neuer Titel");

  const fs::path held = s.copy("lame-notag-cbr.mp3", "held.mp3");
  const int pid = test::spawnTool({"tail", "-f", held.string()});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(writeTags(held, newTags(), {}, ""), "") << "rename over an open file works here";
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(readTags(held).title, "Neuer Titel");

  // A copy that cannot be created (a folder holds its name): the write
  // fails and the music file stays as it was.
  const fs::path blocked = s.copy("lame-notag-cbr.mp3", "blocked.mp3");
  const B original = readAll(blocked);
  fs::create_directory(s.dir / "blocked.mp3.quorvant-tmp");
  EXPECT_EQ(writeTags(blocked, newTags(), {}, ""), "Datei kann nicht geschrieben werden.");
  EXPECT_EQ(readAll(blocked), original);
}

// Runs fn in a child process under another user and group and gives back its
// text (a tag writer's answer); "cannot switch user" when that fails.
std::string asUser(uid_t uid, gid_t gid, const std::function<std::string()>& fn) {
  int p[2];
  if (::pipe(p) != 0) return "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    std::string r = "cannot switch user";
    if (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0) r = fn();
    for (size_t done = 0; done < r.size();) {
      const ssize_t n = ::write(p[1], r.data() + done, r.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::_exit(0);
  }
  ::close(p[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  ::close(p[0]);
  ::waitpid(pid, nullptr, 0);
  return out;
}

constexpr uid_t kNobody = 65534;
constexpr const char* kChangedSinceRead =
    "Die Datei wurde seit dem Lesen geändert – nichts geschrieben. Bitte noch einmal versuchen.";

TEST(TagWriter, FileChangedSinceReadIsRefused) {
  Scratch s;
  // Another program changes the file between our read and our write: it
  // drops the ID3v2 tag, rewrites it larger, or re-encodes the audio. Both
  // ways of writing refuse and leave the file as the other program left it.
  struct Change { const char* what; std::vector<std::string> tool; };
  const Change changes[] = {
      {"tag removed", {"id3v2", "--delete-v2"}},
      {"tag rewritten", {"eyeD3", "--quiet", "--to-v2.3", "-t", "Von anderswo"}},
      {"same size, one byte", {}},
  };
  auto change = [](const Change& c, const fs::path& f, const TagRegion& region) {
    if (c.tool.empty()) {
      // The same size, one byte of the head changed in place.
      const int fd = ::open(f.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, "x", 1, off_t(region.headEnd - 1)), 1);
      ::close(fd);
    } else {
      std::vector<std::string> tool = c.tool;
      tool.push_back(f.string());
      ASSERT_TRUE(test::runTool(tool));
    }
  };
  for (const Change& c : changes) {
    for (bool inPlace : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (inPlace ? ", in place" : ", through the copy"));
      const fs::path f = s.copy("lame-v2.mp3", "changed.mp3");
      if (inPlace) {
        ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");  // leaves room for the next edit
      }
      const std::optional<TagFileState> seen = tagFileState(f);
      ASSERT_TRUE(seen.has_value());
      const TagRegion region = tagRegion(f);
      const B old = readFileRange(f, 0, size_t(region.headEnd));
      B head = buildId3v24Tag(old, newTags(), {});
      head.resize(inPlace ? old.size() : head.size() + 4096, 0);
      change(c, f, region);
      const std::string afterChange = sha256(f);
      const std::string e = inPlace ? rewriteInPlace(f, head, &*seen) : rewriteWithTempFile(f, head, region.headEnd, &*seen);
      EXPECT_EQ(e, kChangedSinceRead);
      EXPECT_EQ(sha256(f), afterChange) << "left as the other program wrote it";
      EXPECT_FALSE(fs::exists(s.dir / "changed.mp3.quorvant-tmp"));
      // Read again, the same write goes through.
      EXPECT_EQ(writeTags(f, newTags(), {}, s.backups()), "");
      EXPECT_EQ(readTags(f).title, "Neuer Titel");
    }
  }
  // The writer building the new tag from the head kept with the state
  // refuses alike: it never writes what it read over what is there now.
  for (const Change& c : changes) {
    for (bool fits : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (fits ? ", kept head, fits" : ", kept head, grows"));
      const fs::path f = s.copy("lame-v2.mp3", "kept.mp3");
      if (fits) {
        ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");
      }
      const std::optional<TagFileState> seen = tagFileState(f, true);
      ASSERT_TRUE(seen.has_value() && seen->head);
      change(c, f, tagRegion(f));
      const std::string afterChange = sha256(f);
      TrackTags t = newTags();
      t.title = "Noch neuer";
      EXPECT_EQ(writeMp3Tags(f, t, {}, &*seen), kChangedSinceRead);
      EXPECT_EQ(sha256(f), afterChange) << "left as the other program wrote it";
    }
  }
  // FLAC the same way; our own write counts as a change for a state taken
  // before it.
  const fs::path f = s.copy("metaflac.flac", "same.flac");
  const std::optional<TagFileState> seen = tagFileState(f);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(writeFlacTags(f, newTags(), {}, &*seen), "");
  EXPECT_EQ(writeFlacTags(f, newTags(), {}, &*seen), kChangedSinceRead) << "the first write changed it";
}

TEST(TagWriter, ReadOnlyForeignAndLinkedFiles) {
  Scratch s;
  ::chmod(s.dir.c_str(), 0777);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A read-only file in a writable folder: refused whether or not the new
  // tag fits the old one, and left as it was.
  for (bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "fits" : "through the copy");
    const fs::path f = s.copy("lame-v2.mp3", fits ? "ro-fits.mp3" : "ro-copy.mp3");
    if (fits) {
      ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");
    }
    TrackTags t = newTags();
    t.title = fits ? "Anders" : std::string(6000, 'A');
    ::chown(f.c_str(), kNobody, kNobody);
    ::chmod(f.c_str(), 0444);
    const std::string before = sha256(f);
    EXPECT_EQ(asUser(kNobody, kNobody, [&] { return writeTags(f, t, {}, ""); }), "Datei kann nicht geschrieben werden.");
    EXPECT_EQ(sha256(f), before);
    struct stat st {};
    ::stat(f.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
  }
  // A group-writable file of another user: written in place it keeps its
  // owner; a copy could not keep it, so that write is refused.
  {
    const fs::path f = s.copy("lame-v2.mp3", "shared.mp3");
    ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");
    ::chown(f.c_str(), 0, kNobody);
    ::chmod(f.c_str(), 0664);
    TrackTags t = newTags();
    t.title = "Kurz";
    EXPECT_EQ(asUser(kNobody, kNobody, [&] { return writeTags(f, t, {}, ""); }), "");
    EXPECT_EQ(readTags(f).title, "Kurz");
    const std::string before = sha256(f);
    t.title = std::string(6000, 'L');
    EXPECT_EQ(asUser(kNobody, kNobody, [&] { return writeTags(f, t, {}, ""); }),
              "Besitzer oder Gruppe der Datei ließen sich nicht erhalten – nichts geändert.");
    EXPECT_EQ(sha256(f), before);
    struct stat st {};
    ::stat(f.c_str(), &st);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_FALSE(fs::exists(s.dir / "shared.mp3.quorvant-tmp"));
  }
  // Hard links stay one file: a head that grows or shrinks moves the audio
  // within it, and a restore gives back every byte.
  {
    const fs::path f = s.copy("lame-cbr.mp3", "linked.mp3");
    const fs::path other = s.dir / "other-name.mp3";
    fs::create_hard_link(f, other);
    const B audio = audioOf(f);
    const std::string before = sha256(f);
    ASSERT_EQ(writeTags(f, newTags(), {pngBytes(200000), true}, s.backups()), "");
    EXPECT_EQ(fs::hard_link_count(f), 2u);
    EXPECT_EQ(readTags(other).title, "Neuer Titel");
    EXPECT_EQ(audioOf(other), audio);
    const B v1 = readAll(other);
    ASSERT_GE(v1.size(), 128u);
    EXPECT_EQ(std::string(v1.end() - 128 + 3, v1.end() - 128 + 14), "Neuer Titel") << "the ID3v1 tail too";
    ASSERT_EQ(restoreTags(f, *findLatestBackup(f, s.backups()), s.backups()), "");
    EXPECT_EQ(sha256(other), before);
    EXPECT_EQ(fs::hard_link_count(f), 2u);
  }
}

// The extended attributes of a file, by name.
std::map<std::string, std::string> attributesOf(const fs::path& p) {
  std::map<std::string, std::string> out;
  char names[4096];
  const ssize_t n = ::listxattr(p.c_str(), names, sizeof names);
  for (ssize_t at = 0; n > 0 && at < n; at += ssize_t(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t len = ::getxattr(p.c_str(), names + at, value, sizeof value);
    out[names + at] = len >= 0 ? std::string(value, size_t(len)) : "?";
  }
  return out;
}

// A POSIX access ACL as the kernel stores it: owner rw-, user nobody rw-,
// group r--, mask rw-, others r--.
std::string aclGivingNobodyReadWrite() {
  std::string acl = {2, 0, 0, 0};  // version 2
  auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    for (int k = 0; k < 2; ++k) acl += char(tag >> (8 * k));
    for (int k = 0; k < 2; ++k) acl += char(perm >> (8 * k));
    for (int k = 0; k < 4; ++k) acl += char(id >> (8 * k));
  };
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 6, kNobody);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 6, 0xFFFFFFFF);
  entry(0x20, 4, 0xFFFFFFFF);
  return acl;
}

TEST(TagWriter, CopiesKeepExtendedAttributesAndAcls) {
  Scratch s;
  // user.* attributes and an ACL entry for another user survive a write
  // through the copy; an attribute the writer may not set refuses it.
  const fs::path f = s.copy("lame-cbr.mp3", "attributes.mp3");
  const std::string acl = aclGivingNobodyReadWrite();
  if (::setxattr(f.c_str(), "user.quorvant.test", "eins", 4, 0) != 0 ||
      ::setxattr(f.c_str(), "user.rating", "\x00\x05\xff", 3, 0) != 0 ||
      ::setxattr(f.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no extended attributes or ACLs here";
  const auto before = attributesOf(f);
  ASSERT_EQ(before.size(), 3u);
  struct stat st {};
  ::stat(f.c_str(), &st);
  const ino_t inode = st.st_ino;
  ASSERT_EQ(writeTags(f, newTags(), {pngBytes(9000), true}, ""), "");
  ::stat(f.c_str(), &st);
  EXPECT_NE(st.st_ino, inode) << "written through the copy";
  EXPECT_EQ(attributesOf(f), before);
  EXPECT_EQ(st.st_mode & 07777, 0664u) << "the mode follows the ACL's mask";

  // A folder's default ACL does not give the copy entries the file lacks.
  const fs::path folder = s.dir / "inherits";
  fs::create_directory(folder);
  std::string defaults = acl;
  ASSERT_EQ(::setxattr(folder.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0), 0);
  const fs::path plain = folder / "plain.mp3";
  fs::copy_file(test::tagFixture("lame-cbr.mp3"), plain);
  ::removexattr(plain.c_str(), "system.posix_acl_access");
  ::chmod(plain.c_str(), 0640);
  ASSERT_EQ(writeTags(plain, newTags(), {pngBytes(9000), true}, ""), "");
  EXPECT_TRUE(attributesOf(plain).empty());
  ::stat(plain.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A security attribute only an administrator may set: the user's write
  // cannot keep it, so the file is not replaced.
  const fs::path guarded = s.copy("lame-cbr.mp3", "guarded.mp3");
  ::chmod(s.dir.c_str(), 0777);
  ASSERT_EQ(::setxattr(guarded.c_str(), "security.quorvant-test", "x", 1, 0), 0);
  ::chown(guarded.c_str(), kNobody, kNobody);
  const std::string sha = sha256(guarded);
  EXPECT_EQ(asUser(kNobody, kNobody, [&] { return writeTags(guarded, newTags(), {pngBytes(9000), true}, ""); }),
            "Erweiterte Attribute oder Zugriffsrechte (ACL) der Datei ließen sich nicht erhalten – nichts geändert.");
  EXPECT_EQ(sha256(guarded), sha);
  EXPECT_EQ(attributesOf(guarded).count("security.quorvant-test"), 1u);
  EXPECT_FALSE(fs::exists(s.dir / "guarded.mp3.quorvant-tmp"));
}

TEST(TagWriter, AReadOnlyFolderTakesOnlyTagsThatFit) {
  Scratch s;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A writable file in a folder its user may not write: a tag that fits is
  // written in place; one that must grow would need a copy (or, with two
  // names, a journal) beside it, and is refused with a message that says so.
  const fs::path folder = s.dir / "locked";
  fs::create_directory(folder);
  const fs::path f = folder / "song.mp3", twin = folder / "twin.mp3";
  fs::copy_file(test::tagFixture("lame-cbr.mp3"), f);
  ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");
  fs::copy_file(f, twin);
  fs::create_hard_link(twin, folder / "twin-link.mp3");
  for (const fs::path& p : {f, twin}) ::chown(p.c_str(), kNobody, kNobody);
  ::chmod(s.dir.c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  TrackTags t = newTags();
  t.title = "Passt";
  EXPECT_EQ(asUser(kNobody, kNobody, [&] { return writeTags(f, t, {}, ""); }), "");
  EXPECT_EQ(readTags(f).title, "Passt");
  t.title = std::string(6000, 'W');
  for (const fs::path& p : {f, twin}) {
    SCOPED_TRACE(p.filename().string());
    const std::string sha = sha256(p);
    EXPECT_EQ(asUser(kNobody, kNobody, [&] { return writeTags(p, t, {}, ""); }),
              "Der Ordner ist schreibgeschützt, und die neuen Tags passen nicht an den Platz der alten – nichts "
              "geändert.");
    EXPECT_EQ(sha256(p), sha);
  }
}

TEST(TagWriter, CopiesAreCompleteBeforeTheyReplace) {
  Scratch s;
  // An interrupted earlier write left its copy (and one left a link): the
  // next write removes it, whichever way it writes.
  for (bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "in place" : "through the copy");
    const fs::path f = s.copy("lame-cbr.mp3", fits ? "fits.mp3" : "grows.mp3");
    if (fits) {
      ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");
    }
    const fs::path stale = s.dir / (f.filename().string() + ".quorvant-tmp");
    const fs::path elsewhere = s.dir / "elsewhere.txt";
    std::ofstream(elsewhere) << "keep me";
    if (fits) std::ofstream(stale) << std::string(100000, 'x');
    else fs::create_symlink(elsewhere, stale);
    ASSERT_EQ(writeTags(f, newTags(), fits ? CoverChange{} : CoverChange{pngBytes(9000), true}, ""), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    EXPECT_EQ(test::readWholeFile(elsewhere), "keep me");
  }
  // Through the copy, the file is written only as the complete copy that
  // replaces it: its ID3v1 tail is already the new one, so that no moment
  // shows the new head with the old tail.
  const fs::path f = s.copy("lame-cbr.mp3", "whole.mp3");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, s.dir.c_str(), IN_MODIFY | IN_MOVED_TO), 0);
  TrackTags t = newTags();
  t.title = "Ganz";
  ASSERT_EQ(writeTags(f, t, {pngBytes(9000), true}, ""), "");
  bool moved = false, writtenAfter = false;
  alignas(inotify_event) char buf[65536];
  for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      if (ev->len > 0 && std::string(ev->name) == "whole.mp3") {
        if (ev->mask & IN_MOVED_TO) moved = true;
        else if (moved && (ev->mask & IN_MODIFY)) writtenAfter = true;
      }
      p += sizeof(inotify_event) + ev->len;
    }
  }
  ::close(watch);
  EXPECT_TRUE(moved) << "written through the copy";
  EXPECT_FALSE(writtenAfter) << "nothing written after the copy took the file's place";
  const B bytes = readAll(f);
  EXPECT_EQ(std::string(bytes.end() - 128, bytes.end() - 128 + 3), "TAG");
  EXPECT_EQ(std::string(bytes.end() - 128 + 3, bytes.end() - 128 + 7), "Ganz");
  EXPECT_EQ(readTags(f).title, "Ganz");
}

// [SECTION] Other programs at the same time

// What the test hook does at the steps of a write: from the step `skip`
// steps on (counted over the steps named `name`, or all when empty), once.
struct StepAction {
  std::string_view name;
  int skip = 0;
  std::function<void(const TagWriteStep&)> act;
  int seen = 0;  // steps met
};
StepAction* stepAction = nullptr;
void onStep(const TagWriteStep& step) {
  StepAction* a = stepAction;
  if (!a || (!a->name.empty() && step.name != a->name)) return;
  if (a->seen++ == a->skip && a->act) a->act(step);
}
struct StepHook {
  explicit StepHook(StepAction& a) {
    stepAction = &a;
    setTagWriteStepHook(onStep);
  }
  ~StepHook() {
    setTagWriteStepHook(nullptr);
    stepAction = nullptr;
  }
};

constexpr const char* kConcurrent =
    "Die Datei wurde zur selben Zeit von einem anderen Programm geändert – die Änderung fehlt. Bitte noch einmal "
    "versuchen.";

// Runs each job's save in a process of its own, all let go at one moment,
// and gives back whether each reported success.
std::vector<bool> racingSaves(const std::vector<TagSaveJob>& jobs) {
  int start[2];
  if (::pipe(start) != 0) return {};
  std::vector<pid_t> pids;
  for (const TagSaveJob& job : jobs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start[1]);
      char c;
      (void)!::read(start[0], &c, 1);
      ::_exit(runTagSave(job).empty() ? 0 : 1);
    }
    pids.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  std::vector<bool> ok;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok.push_back(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return ok;
}

TEST(TagWriter, RacingSavesNeverLoseAChangeSilently) {
  Scratch s;
  // Two programs save one file at the same moment, one its title, the other
  // its album: in place, and through the copy (each change grows the tag).
  // A save that reports success has its change in the file afterwards.
  int bothSucceeded = 0;
  for (int round = 0; round < 100; ++round) {
    const bool inPlace = round % 2 == 0;
    SCOPED_TRACE(std::to_string(round) + (inPlace ? " in place" : " through the copy"));
    const fs::path f = s.copy("lame-cbr.mp3", "race.mp3");
    if (inPlace) {
      ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");
    }
    const std::string title = inPlace ? "Titel " + std::to_string(round) : std::string(5000, 'T');
    const std::string album = inPlace ? "Album " + std::to_string(round) : std::string(5000, 'A');
    const std::vector<bool> ok = racingSaves({{{f}, {{0, title}}, {}, s.backups()},
                                              {{f}, {{2, album}}, {}, s.backups()}});
    ASSERT_EQ(ok.size(), 2u);
    const TrackTags after = readTags(f);
    if (ok[0]) {
      EXPECT_EQ(after.title, title) << "the title save said it succeeded";
    }
    if (ok[1]) {
      EXPECT_EQ(after.album, album) << "the album save said it succeeded";
    }
    bothSucceeded += ok[0] && ok[1];
    EXPECT_EQ(audioOf(f), audioOf(test::tagFixture("lame-cbr.mp3")));
  }
  // One after the other, each save reads what the other wrote.
  EXPECT_EQ(bothSucceeded, 100);
}

TEST(TagWriter, WritesOfOtherProgramsMeanwhileAreNoticed) {
  Scratch s;
  // Another program puts a file of its own in the place of ours while the
  // copy is made: the copy does not replace it.
  {
    const fs::path f = s.copy("lame-cbr.mp3", "replaced.mp3");
    const fs::path theirs = s.copy("lame-v2.mp3", "theirs.mp3");
    const std::string theirSha = sha256(theirs);
    StepAction a{"copied", 0, [&](const TagWriteStep&) { fs::rename(theirs, f); }};
    const StepHook hook(a);
    EXPECT_EQ(writeTags(f, newTags(), {pngBytes(9000), true}, ""), kChangedSinceRead);
    EXPECT_EQ(sha256(f), theirSha);
    EXPECT_FALSE(fs::exists(s.dir / "replaced.mp3.quorvant-tmp"));
  }
  // Another program writes the tags right after ours, in place and through
  // the copy: when it wrote over the field we changed, the change is
  // reported missing; when it changed another field, ours is still there.
  for (bool inPlace : {true, false}) {
    for (const char* field : {"-t", "-A"}) {
      SCOPED_TRACE(std::string(inPlace ? "in place, " : "through the copy, ") + field);
      const fs::path f = s.copy("lame-cbr.mp3", "after.mp3");
      ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");  // with room for a new title, not for a cover
      TrackTags t = newTags();
      t.title = "Unser Titel";
      StepAction a{"confirm", 0, [&](const TagWriteStep&) {
                     ASSERT_TRUE(test::runTool({"mid3v2", field, "Von anderswo", f.string()}));
                   }};
      const StepHook hook(a);
      const bool overTheChange = std::string(field) == "-t";
      EXPECT_EQ(writeTags(f, t, inPlace ? CoverChange{} : CoverChange{pngBytes(9000), true}, ""),
                overTheChange ? kConcurrent : "");
      EXPECT_EQ(readTags(f).title, overTheChange ? "Von anderswo" : "Unser Titel");
    }
  }
}

// [SECTION] Cut off

// An MP3 of at least `mebibytes` MiB: the fixture's tag head, its audio
// over and over, and its ID3v1 tail.
fs::path bigMp3(const Scratch& s, const std::string& as, size_t mebibytes) {
  const fs::path from = test::tagFixture("lame-cbr.mp3");
  const TagRegion r = tagRegion(from);
  const B all = readAll(from);
  EXPECT_TRUE(r.valid && r.hasId3v1);
  B out(all.begin(), all.begin() + std::ptrdiff_t(r.headEnd));
  const B audio(all.begin() + std::ptrdiff_t(r.headEnd), all.end() - 128);
  while (out.size() < (mebibytes << 20)) out.insert(out.end(), audio.begin(), audio.end());
  out.insert(out.end(), all.end() - 128, all.end());
  const fs::path to = s.dir / as;
  test::writeWholeFile(to, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
  return to;
}

// A fresh copy of `original` under `name` with a second hard link.
fs::path linkedCopy(const Scratch& s, const fs::path& original, const std::string& name) {
  const fs::path f = s.dir / name, other = s.dir / ("other-" + name);
  fs::remove(f);
  fs::remove(other);
  fs::copy_file(original, f);
  fs::create_hard_link(f, other);
  return f;
}

// Runs fn in a child process and gives back its exit status; at the step
// `cutAt` of the write (all steps counted) the child dies there, after
// putting garbage where a write step was about to write (as a write cut off
// half-way may leave it). -1 runs it to the end.
int inChild(int cutAt, const std::function<std::string()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    StepAction a{"", cutAt, [](const TagWriteStep& step) {
                   const std::string_view n = step.name;
                   if (n == "journal" || n == "slot" || n == "chunk" || n == "head") {
                     B garbage(size_t(std::min<uint64_t>(step.length, 4u << 20)));
                     for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
                     const int fd = ::open(step.file->c_str(), O_WRONLY);
                     if (fd >= 0 && !garbage.empty()) (void)!::pwrite(fd, garbage.data(), garbage.size(), off_t(step.at));
                     if (fd >= 0) ::close(fd);
                   }
                   ::_exit(9);
                 }};
    if (cutAt >= 0) {
      stepAction = &a;
      setTagWriteStepHook(onStep);
    }
    ::_exit(fn().empty() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(TagWriter, AMoveWithinALinkedFileIsFinishedAfterACutAtAnyStep) {
  Scratch s;
  // A tag that grows in a file with two names moves its audio back within
  // the file; the restore of the old tag moves it forward again. Cut off at
  // each step (a write at that step left half done), the file holds its
  // audio again after the next save, restore or scan, and the restore gives
  // back its exact bytes.
  const fs::path original = bigMp3(s, "original.mp3", 3);
  const std::string originalSha = sha256(original);
  const B audio = audioOf(original);
  TrackTags grown = newTags();
  grown.title = std::string(6000, 'G');
  for (bool restore : {false, true}) {
    bool ranThrough = false;
    for (int cut = 0; !ranThrough; ++cut) {
      SCOPED_TRACE(std::string(restore ? "restore" : "edit") + ", cut at step " + std::to_string(cut));
      ASSERT_LT(cut, 40);
      fs::remove_all(s.backups());
      const fs::path f = linkedCopy(s, original, "linked.mp3");
      const fs::path journal = s.dir / "linked.mp3.quorvant-move";
      if (restore) {
        ASSERT_EQ(writeTags(f, grown, {}, s.backups()), "");
      }
      const std::string editedSha = sha256(f);
      const std::optional<fs::path> backup = restore ? findBackupToRestore(f, s.backups()) : std::nullopt;
      const int status = inChild(cut, [&] {
        return restore ? restoreTags(f, *backup, s.backups()) : writeTags(f, grown, {}, s.backups());
      });
      ranThrough = status == 0;
      ASSERT_TRUE(status == 0 || status == 9) << status;
      if (ranThrough) {
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(readTags(f).title, restore ? "Lame Title" : grown.title);
      }
      if (!restore) {
        // The scan's tidying up, or the next edit. That edit changes the
        // file, and so has a backup of its own, unless the finished move
        // left the tags it writes.
        bool editBackedUp = false;
        if (cut % 2 == 0) tidyTagLeftover(journal);
        else {
          const size_t backupsBefore = filesIn(s.backups());
          ASSERT_EQ(writeTags(f, readTags(f), {}, s.backups()), "");
          editBackedUp = filesIn(s.backups()) > backupsBefore;
        }
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(audioOf(f), audio) << "the audio is whole again";
        const std::optional<fs::path> b = findBackupToRestore(f, s.backups());
        ASSERT_TRUE(b.has_value());
        ASSERT_EQ(restoreTags(f, *b, s.backups()), "");
        if (editBackedUp) {
          // The edit after the cut has a backup of its own: one more back.
          ASSERT_EQ(restoreTags(f, *findBackupToRestore(f, s.backups()), s.backups()), "");
        }
        EXPECT_EQ(sha256(f), originalSha);
      } else if (!ranThrough) {
        // The restore cut off counts as none: the next one takes the same
        // backup, and its undo gives back the edited file.
        EXPECT_EQ(findBackupToRestore(f, s.backups()), backup);
        ASSERT_EQ(restoreTags(f, *backup, s.backups()), "");
        EXPECT_EQ(sha256(f), originalSha);
        EXPECT_FALSE(findBackupToRestore(f, s.backups()).has_value());
        ASSERT_EQ(restoreTags(f, *findLatestBackup(f, s.backups()), s.backups()), "");
        EXPECT_EQ(sha256(f), editedSha);
      } else {
        EXPECT_EQ(sha256(f), originalSha);
      }
      EXPECT_EQ(fs::hard_link_count(f), 2u);
      EXPECT_EQ(sha256(s.dir / "other-linked.mp3"), sha256(f));
    }
  }
}

TEST(TagBackups, ARestoreCutOffCountsAsNone) {
  Scratch s;
  // A restore cut off before its tail was written, or before anything was
  // written: the backup it was taking back is still the next one, the next
  // restore gives back the exact bytes, and its undo the edited file.
  const fs::path f = s.copy("lame-cbr.mp3", "Song.mp3");
  const std::string original = sha256(f);
  TrackTags t = newTags();
  t.title = std::string(500, 'L');  // through the copy, and back through one
  ASSERT_EQ(writeTags(f, t, {}, s.backups()), "");
  const std::string edited = sha256(f);
  const fs::path backup = *findBackupToRestore(f, s.backups());
  for (const char* at : {"copied", "restore-tail"}) {
    SCOPED_TRACE(at);
    const int status = inChild(-1, [&] {
      StepAction a{at, 0, [](const TagWriteStep&) { ::_exit(9); }};
      const StepHook hook(a);
      return restoreTags(f, backup, s.backups());
    });
    ASSERT_EQ(status, 9);
    EXPECT_EQ(findBackupToRestore(f, s.backups()), backup);
  }
  EXPECT_NE(sha256(f), edited) << "the head was restored before the cut";
  ASSERT_EQ(restoreTags(f, backup, s.backups()), "");
  EXPECT_EQ(sha256(f), original);
  EXPECT_FALSE(findBackupToRestore(f, s.backups()).has_value());
  ASSERT_EQ(restoreTags(f, *findLatestBackup(f, s.backups()), s.backups()), "");
  EXPECT_EQ(sha256(f), edited);
}

TEST(TagWriter, KilledMovesAndRestoresOfALinkedFile) {
  Scratch s;
  // Killed at random moments while the move runs: 30 edits that grow the
  // tag of a file with two names, and 10 restores of it. After each, the
  // next restore gives back the file's exact bytes.
  const fs::path original = bigMp3(s, "original.mp3", 8);
  const std::string originalSha = sha256(original);
  const B audio = audioOf(original);
  TrackTags grown = newTags();
  grown.title = std::string(6000, 'K');
  const fs::path journal = s.dir / "linked.mp3.quorvant-move";
  // Runs fn in a child and, with a time, kills it that long after its
  // backup was made (right before the move); true when the kill came while
  // the move was still running. The time it ran from the backup on goes to
  // ran.
  auto backups = [&] {
    std::error_code ec;
    return std::distance(fs::directory_iterator(s.backups(), ec), fs::directory_iterator());
  };
  auto killedAfter = [&](const std::function<std::string()>& fn, std::optional<double> after, double* ran) {
    const auto backupsBefore = backups();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(fn().empty() ? 0 : 1);
    int status = 0;
    bool exited = false;
    while (backups() == backupsBefore && !(exited = ::waitpid(pid, &status, WNOHANG) == pid))
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    const auto moveBegan = std::chrono::steady_clock::now();
    if (!exited && after) {
      std::this_thread::sleep_for(std::chrono::duration<double>(*after));
      ::kill(pid, SIGKILL);
    }
    if (!exited) ::waitpid(pid, &status, 0);
    if (ran) *ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - moveBegan).count();
    return fs::exists(journal);
  };
  // The kills fall anywhere within about as long as an edit takes here.
  double moveSeconds = 0;
  {
    fs::remove_all(s.backups());
    const fs::path f = linkedCopy(s, original, "linked.mp3");
    ASSERT_FALSE(killedAfter([&] { return writeTags(f, grown, {}, s.backups()); }, std::nullopt, &moveSeconds));
  }
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> when(0, std::max(moveSeconds * 1.2, 0.001));
  int cutInTheMove = 0;
  for (int round = 0; round < 40; ++round) {
    const bool restore = round >= 30;
    SCOPED_TRACE(std::string(restore ? "restore " : "edit ") + std::to_string(round));
    fs::remove_all(s.backups());
    const fs::path f = linkedCopy(s, original, "linked.mp3");
    if (restore) {
      ASSERT_EQ(writeTags(f, grown, {}, s.backups()), "");
    }
    const std::optional<fs::path> backup = restore ? findBackupToRestore(f, s.backups()) : std::nullopt;
    cutInTheMove += killedAfter(
        [&] { return restore ? restoreTags(f, *backup, s.backups()) : writeTags(f, grown, {}, s.backups()); },
        when(random), nullptr);
    if (!restore) {
      ASSERT_TRUE(finishInterruptedMove(f));
      EXPECT_EQ(audioOf(f), audio);
    }
    // Killed before the edit made its backup, or after the restore was
    // complete: nothing to take back.
    const std::optional<fs::path> b = findBackupToRestore(f, s.backups());
    if (b) {
      ASSERT_EQ(restoreTags(f, *b, s.backups()), "");
    }
    EXPECT_EQ(sha256(f), originalSha);
    EXPECT_FALSE(fs::exists(journal));
  }
  std::printf("kills while the audio moved: %d of 40 (a whole edit's move took %.3f s)\n", cutInTheMove, moveSeconds);
}

// [SECTION] Backups and restore

TEST(TagBackups, RestoreGivesBackTheBytes) {
  Scratch s;
  struct Case { const char* fixture; const char* as; CoverChange cover; };
  const Case cases[] = {
      {"lame-cbr.mp3", "v1v2.mp3", {}},           {"lame-v1.mp3", "v1.mp3", {}},
      {"lame-v2.mp3", "v2.mp3", {pngBytes(9000), true}}, {"lame-notag-cbr.mp3", "none.mp3", {}},
      {"metaflac.flac", "padded.flac", {pngBytes(20000), true}}, {"tagged.flac", "tagged.flac", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.as);
    const fs::path f = s.copy(c.fixture, c.as);
    const std::string before = sha256(f);
    ASSERT_EQ(writeTags(f, newTags(), c.cover, s.backups()), "");
    EXPECT_NE(sha256(f), before);
    const std::optional<fs::path> backup = findLatestBackup(f, s.backups());
    ASSERT_TRUE(backup.has_value());
    const std::string afterWrite = sha256(f);
    ASSERT_EQ(restoreTags(f, *backup, s.backups()), "");
    EXPECT_EQ(sha256(f), before) << "the restore gives back every byte";
    // A second restore undoes the first.
    const std::optional<fs::path> undo = findLatestBackup(f, s.backups());
    ASSERT_TRUE(undo.has_value());
    EXPECT_NE(*undo, *backup);
    ASSERT_EQ(restoreTags(f, *undo, s.backups()), "");
    EXPECT_EQ(sha256(f), afterWrite);
  }
  // Backup without tail onto a file that got one: the tail is cut off.
  const fs::path grew = s.copy("lame-notag-cbr.mp3", "grew.mp3");
  const std::string clean = sha256(grew);
  ASSERT_EQ(backupTags(grew, s.backups()), "");
  const fs::path b = *findLatestBackup(grew, s.backups());
  B tail(128, 0);
  std::memcpy(tail.data(), "TAG", 3);
  std::ofstream(grew, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(tail.data()), 128);
  ASSERT_EQ(restoreTags(grew, b, s.backups()), "");
  EXPECT_EQ(sha256(grew), clean);
}

TEST(TagBackups, ChangedMusicIsNotTouched) {
  Scratch s;
  for (const char* name : {"lame-cbr.mp3", "tagged.flac"}) {
    SCOPED_TRACE(name);
    const fs::path f = s.copy(name, name);
    ASSERT_EQ(writeTags(f, newTags(), {}, s.backups()), "");
    const fs::path backup = *findLatestBackup(f, s.backups());
    // Re-encode the audio under the same name.
    const fs::path wav = s.dir / "re.wav";
    ASSERT_TRUE(test::runTool({"sox", "-n", "-r", "44100", "-c", "2", wav.string(), "synth", "0.5", "sine", "300"}));
    if (f.extension() == ".mp3") ASSERT_TRUE(test::runTool({"lame", "--quiet", "-b", "128", wav.string(), f.string()}));
    else ASSERT_TRUE(test::runTool({"flac", "--silent", "-f", "-o", f.string(), wav.string()}));
    const std::string before = sha256(f);
    EXPECT_EQ(restoreTags(f, backup, s.backups()),
              "Die Musik in der Datei hat sich seit der Sicherung geändert – die Tags passen nicht mehr dazu.");
    EXPECT_EQ(sha256(f), before);
  }
  // Broken backups are refused: a long key, a huge head, a short tail.
  TagBackup b;
  b.key = "x";
  b.head = {1, 2, 3};
  b.tail = B(128, 'T');
  B good = serializeTagBackup(b);
  auto write = [&](const char* name, const B& bytes) {
    const fs::path p = s.dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  };
  EXPECT_TRUE(parseTagBackup(write("good.qvtags", good), true).has_value());
  B longKey = good;
  longKey[8] = 0x01; longKey[9] = 0x00; longKey[10] = 0x01; longKey[11] = 0x00;  // 65537
  EXPECT_FALSE(parseTagBackup(write("key.qvtags", longKey), true).has_value());
  B hugeHead = good;
  const size_t headAt = 8 + 4 + 1 + 1 + 8 + 8;
  hugeHead[headAt + 3] = 0x05;  // 80 MiB
  EXPECT_FALSE(parseTagBackup(write("head.qvtags", hugeHead), true).has_value());
  B shortTail(good.begin(), good.end() - 1);
  EXPECT_FALSE(parseTagBackup(write("tail.qvtags", shortTail), true).has_value());
  EXPECT_EQ(restoreTags(s.dir / "lame-cbr.mp3", s.dir / "tail.qvtags", s.backups()), "Die Sicherung ist nicht lesbar.");
}

// A backup that cannot be written (its folder cannot be made) refuses the
// write and leaves a line in the log with the file and the reason, as other
// failed writes do.
TEST(TagBackups, AFailedBackupIsLogged) {
  Scratch s;
  const fs::path f = s.copy("lame-cbr.mp3", "Song.mp3");
  std::ofstream(s.backups()) << "kein Ordner";
  const fs::path logFile = s.dir / "log.txt";
  openLogFile(logFile);
  EXPECT_NE(backupTags(f, s.backups()), "");
  closeLogFile();
  const std::string log = test::readWholeFile(logFile);
  EXPECT_NE(log.find("[warn] Tag-Sicherung konnte nicht geschrieben werden: " + s.backups().string() + "/"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Not a directory"), std::string::npos) << log;
}

TEST(TagBackups, NamesCountersAndPrune) {
  Scratch s;
  const fs::path f = s.copy("lame-cbr.mp3", "Song.mp3");
  const fs::path other = s.copy("lame-cbr.mp3", "MySong.mp3");
  EXPECT_EQ(writeTags(f, newTags(), {}, ""), "") << "no folder: no backup";
  EXPECT_FALSE(findLatestBackup(f, "").has_value());

  // 150 backups in quick succession replace none.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(backupTags(f, s.backups()), "");
  ASSERT_EQ(backupTags(other, s.backups()), "");
  size_t count = 0;
  std::set<std::string> stamps;
  for (const auto& e : fs::directory_iterator(s.backups())) {
    ++count;
    stamps.insert(e.path().filename().string().substr(0, 16));
  }
  EXPECT_EQ(count, 151u);

  // Two backups with the same time: the greater stamp, then the counter, wins.
  const fs::path folder2 = s.dir / "two";
  ASSERT_EQ(backupTags(f, folder2), "");
  ASSERT_EQ(backupTags(f, folder2), "");
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(folder2)) names.push_back(e.path());
  ASSERT_EQ(names.size(), 2u);
  // The plain name first: "_1_Song" sorts before "_Song" as text.
  std::sort(names.begin(), names.end(), [](const fs::path& x, const fs::path& y) { return x.string().size() < y.string().size(); });
  for (const fs::path& n : names)
    ASSERT_TRUE(test::runTool({"touch", "-d", "2020-01-01 10:00:00", n.string()}));
  const std::string a = names[0].filename().string(), b = names[1].filename().string();
  fs::path expected;
  if (a.substr(0, 16) == b.substr(0, 16)) {
    EXPECT_EQ(a, a.substr(0, 16) + "Song.mp3.qvtags");
    EXPECT_EQ(b, a.substr(0, 16) + "1_Song.mp3.qvtags");
    expected = names[1];
  } else {
    // The two fell into different seconds: the later stamp wins.
    expected = a.substr(0, 16) > b.substr(0, 16) ? names[0] : names[1];
  }
  EXPECT_EQ(findLatestBackup(f, folder2), expected);
  EXPECT_EQ(splitBackupFileName("20240101-101010_12_Song.mp3.qvtags", 15).counter, 12);
  EXPECT_EQ(splitBackupFileName("20240101-101010_x_Song.mp3.qvtags", 15).counter, 0);
  // MySong.mp3's backup is not Song.mp3's.
  EXPECT_FALSE(findLatestBackup(s.dir / "Other.mp3", s.backups()).has_value());
  const std::optional<fs::path> mine = findLatestBackup(other, s.backups());
  ASSERT_TRUE(mine.has_value());
  EXPECT_EQ(parseTagBackup(*mine, false)->key, backupKey(other));
  EXPECT_EQ(backupKey(s.dir / "x" / ".." / "Song.mp3"), backupKey(f));

  // 1005 dated backups prune to 1000, the new one kept, the oldest gone.
  const fs::path many = s.dir / "many";
  fs::create_directories(many);
  const B bytes = readAll(*findLatestBackup(f, s.backups()));
  for (int i = 0; i < 1005; ++i) {
    const fs::path p = many / ("2019" + std::to_string(1000 + i) + "_Song.mp3.qvtags");
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const timespec times[2] = {{1500000000 + i * 60, 0}, {1500000000 + i * 60, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
  ASSERT_EQ(backupTags(f, many), "");
  count = 0;
  for (const auto& e : fs::directory_iterator(many)) (void)e, ++count;
  EXPECT_EQ(count, 1000u);
  EXPECT_FALSE(fs::exists(many / "20191000_Song.mp3.qvtags")) << "the oldest went";
  EXPECT_TRUE(fs::exists(many / "20192004_Song.mp3.qvtags"));
}

TEST(TagBackups, RestoresGoBackEditByEdit) {
  Scratch s;
  const fs::path f = s.copy("lame-cbr.mp3", "Song.mp3");
  const std::string original = sha256(f);
  TrackTags t = newTags();
  ASSERT_EQ(writeTags(f, t, {}, s.backups()), "");
  const std::string first = sha256(f);
  t.album = "Zweites Album";
  ASSERT_EQ(writeTags(f, t, {pngBytes(20000), true}, s.backups()), "");
  // A restore that cannot write (its copy's name is taken by a folder)
  // changes nothing and does not count as one.
  fs::create_directory(s.dir / "Song.mp3.quorvant-tmp");
  EXPECT_EQ(restoreTags(f, *findBackupToRestore(f, s.backups()), s.backups()), "Datei kann nicht geschrieben werden.");
  fs::remove(s.dir / "Song.mp3.quorvant-tmp");
  // Each restore goes one edit further back, its own backups passed over,
  // until nothing older is left.
  for (const std::string& expected : {first, original}) {
    const std::optional<fs::path> b = findBackupToRestore(f, s.backups());
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(restoreTags(f, *b, s.backups()), "");
    EXPECT_EQ(sha256(f), expected);
  }
  EXPECT_FALSE(findBackupToRestore(f, s.backups()).has_value());
  // A restore can still be undone by its own backup; a new edit is again
  // the first thing the next restore takes back.
  const std::optional<fs::path> undo = findLatestBackup(f, s.backups());
  ASSERT_TRUE(undo.has_value());
  EXPECT_NE(undo->filename().string().find("_undo_Song.mp3.qvtags"), std::string::npos);
  ASSERT_EQ(restoreTags(f, *undo, s.backups()), "");
  EXPECT_EQ(sha256(f), first);
  t.title = "Dritter";
  ASSERT_EQ(writeTags(f, t, {}, s.backups()), "");
  ASSERT_EQ(restoreTags(f, *findBackupToRestore(f, s.backups()), s.backups()), "");
  EXPECT_EQ(sha256(f), first);

  // A cut-off newest backup is passed over and counted; the older one
  // restores.
  const fs::path g = s.copy("lame-cbr.mp3", "Cut.mp3");
  const std::string gOriginal = sha256(g);
  ASSERT_EQ(writeTags(g, newTags(), {}, s.backups()), "");
  t = newTags();
  t.title = "Zweimal";
  ASSERT_EQ(writeTags(g, t, {}, s.backups()), "");
  const fs::path newest = *findLatestBackup(g, s.backups());
  fs::resize_file(newest, fs::file_size(newest) - 40);
  int damaged = 0;
  const std::optional<fs::path> older = findBackupToRestore(g, s.backups(), &damaged);
  ASSERT_TRUE(older.has_value());
  EXPECT_NE(*older, newest);
  EXPECT_EQ(damaged, 1);
  ASSERT_EQ(restoreTags(g, *older, s.backups()), "");
  EXPECT_EQ(sha256(g), gOriginal);
}

TEST(TagBackups, ASaveThatChangesNothingLeavesNoBackup) {
  Scratch s;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Saves refused after their backup was made, and saves that write what
  // the file holds already: none leaves a backup, so the next restore
  // still goes back to the tags before the last real edit.
  ::chmod(s.dir.c_str(), 0755);
  fs::create_directories(s.backups());
  ::chmod(s.backups().c_str(), 0777);
  const fs::path sticky = s.dir / "sticky", locked = s.dir / "locked", open = s.dir / "open";
  for (const auto& [folder, mode] : {std::pair{sticky, 01777}, {locked, 0755}, {open, 0755}}) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), mode_t(mode));
  }
  struct Case {
    const char* what;
    fs::path file;
    const char* fixture;
    uid_t owner;
    mode_t mode;
    bool asNobody;
    std::string title;
    const char* message;
  };
  const std::string grown(20000, 'G');  // more than the padding after the first edit
  const Case cases[] = {
      {"root's 0666 file in a sticky folder, a tag that must grow", sticky / "song.mp3", "lame-cbr.mp3", 0, 0666, true,
       grown, "Besitzer oder Gruppe der Datei ließen sich nicht erhalten – nichts geändert."},
      {"a read-only folder, a tag that must grow", locked / "song.mp3", "lame-cbr.mp3", kNobody, 0644, true, grown,
       "Der Ordner ist schreibgeschützt, und die neuen Tags passen nicht an den Platz der alten – nichts geändert."},
      {"a FLAC file in a read-only folder, comments that must grow", locked / "song.flac", "tagged.flac", kNobody, 0644,
       true, grown,
       "Der Ordner ist schreibgeschützt, und die neuen Tags passen nicht an den Platz der alten – nichts geändert."},
      {"the tags it has, MP3", open / "same.mp3", "lame-cbr.mp3", 0, 0644, false, "Eins", ""},
      {"the tags it has, FLAC", open / "same.flac", "tagged.flac", 0, 0644, false, "Eins", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::copy_file(test::tagFixture(c.fixture), c.file);
    const std::string original = sha256(c.file);
    TrackTags t = readTags(c.file);
    t.title = "Eins";
    ASSERT_EQ(writeTags(c.file, t, {}, s.backups()), "");
    ::chown(c.file.c_str(), c.owner, c.owner);
    ::chmod(c.file.c_str(), c.mode);
    const std::string edited = sha256(c.file);
    const size_t backups = filesIn(s.backups());
    t.title = c.title;
    const std::string e = c.asNobody ? asUser(kNobody, kNobody, [&] { return writeTags(c.file, t, {}, s.backups()); })
                                     : writeTags(c.file, t, {}, s.backups());
    EXPECT_EQ(e, c.message);
    EXPECT_EQ(sha256(c.file), edited);
    EXPECT_EQ(filesIn(s.backups()), backups) << "no backup left behind";
    const std::optional<fs::path> b = findBackupToRestore(c.file, s.backups());
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(restoreTags(c.file, *b, s.backups()), "");
    EXPECT_EQ(sha256(c.file), original) << "the one restore gives the tags before the edit";
  }
}

// A file name of exactly `bytes` bytes ending in ".mp3", with two-byte
// characters, so that a shortened form must cut between characters.
std::string longName(size_t bytes) {
  std::string name = "Lied ";
  while (name.size() + 4 < bytes) name += name.size() + 6 <= bytes ? "ü" : "a";
  return name + ".mp3";
}

// The names in a folder that end in `suffix`.
std::vector<fs::path> namesEndingIn(const fs::path& folder, const std::string& suffix) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().native().ends_with(suffix)) out.push_back(e.path());
  return out;
}

// Runs fn in a child process that dies at the first write step `step`.
void cutAtStep(const char* step, const std::function<std::string()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    StepAction a{step, 0, [](const TagWriteStep&) { ::_exit(9); }};
    stepAction = &a;
    setTagWriteStepHook(onStep);
    ::_exit(fn().empty() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "cut at " << step;
}

TEST(TagBackups, LongFileNamesAreEditedAndRestored) {
  Scratch s;
  // Every file name a folder takes: the edit (a tag that grows through the
  // copy, then one in place) and each restore back to the exact bytes, the
  // backups' names, the copy's and the journal's all within 255 bytes.
  struct Case {
    size_t bytes;
    bool linked;  // a second hard link: the audio moves within the file
  };
  for (const Case c : {Case{214, false}, {215, false}, {225, false}, {232, false}, {240, false}, {250, false},
                       {255, false}, {250, true}}) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.linked ? " bytes, linked" : " bytes"));
    const fs::path folder = s.dir / (std::to_string(c.bytes) + (c.linked ? "-linked" : ""));
    const fs::path backups = folder / "tag-backups";
    fs::create_directories(folder);
    const fs::path f = folder / longName(c.bytes);
    ASSERT_EQ(f.filename().native().size(), c.bytes);
    fs::copy_file(test::tagFixture("lame-notag-cbr.mp3"), f);
    if (c.linked) fs::create_hard_link(f, folder / "other.mp3");
    const std::string original = sha256(f);
    ASSERT_EQ(writeTags(f, newTags(), {}, backups), "");
    const std::string first = sha256(f);
    TrackTags t = newTags();
    t.title = "Zwei";
    ASSERT_EQ(writeTags(f, t, {}, backups), "");
    for (const std::string& expected : {first, original}) {
      const std::optional<fs::path> b = findBackupToRestore(f, backups);
      ASSERT_TRUE(b.has_value());
      ASSERT_EQ(restoreTags(f, *b, backups), "");
      EXPECT_EQ(sha256(f), expected);
    }
    // The last restore undone by its own backup.
    ASSERT_EQ(restoreTags(f, *findLatestBackup(f, backups), backups), "");
    EXPECT_EQ(sha256(f), first);
    for (const auto& e : fs::directory_iterator(backups)) EXPECT_LE(e.path().filename().native().size(), 255u);
    // What a cut-off write leaves beside the file is still known as its own
    // and tidied up by the scan.
    const char* const suffix = c.linked ? ".quorvant-move" : ".quorvant-tmp";
    const B audio = audioOf(f);
    t.title = std::string(6000, 'L');
    cutAtStep(c.linked ? "chunk" : "copied", [&] { return writeTags(f, t, {}, backups); });
    const std::vector<fs::path> left = namesEndingIn(folder, suffix);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_LE(left[0].filename().native().size(), 255u);
    EXPECT_TRUE(tidyTagLeftover(left[0]));
    EXPECT_TRUE(namesEndingIn(folder, suffix).empty());
    if (c.linked) {
      // The move was under way: it is finished.
      EXPECT_EQ(readTags(f).title, t.title);
      EXPECT_EQ(audioOf(f), audio);
    } else {
      EXPECT_EQ(sha256(f), first) << "the file as before the cut-off write";
    }
  }
  // Backups named the old way, with the whole file name, still restore.
  for (size_t bytes : {215, 232}) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes, named the old way");
    const fs::path folder = s.dir / ("old-" + std::to_string(bytes)), backups = folder / "tag-backups";
    fs::create_directories(folder);
    const fs::path f = folder / longName(bytes);
    fs::copy_file(test::tagFixture("lame-cbr.mp3"), f);
    const std::string original = sha256(f);
    ASSERT_EQ(backupTags(f, backups), "");
    const fs::path made = *findLatestBackup(f, backups);
    const fs::path old = backups / ("20240101-101010_" + f.filename().native() + ".qvtags");
    fs::rename(made, old);
    ASSERT_EQ(writeTags(f, newTags(), {}, ""), "");
    EXPECT_EQ(findBackupToRestore(f, backups), old);
    ASSERT_EQ(restoreTags(f, old, backups), "");
    EXPECT_EQ(sha256(f), original);
  }
  // A path so long that the copy a restore writes through could not be
  // named: no edit, no backup, and the message says why.
  fs::path deep = s.dir;
  while (deep.native().size() < 4096 - 260) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  const fs::path f = deep / std::string(4090 - deep.native().size(), 'x');
  fs::copy_file(test::tagFixture("lame-cbr.mp3"), f);
  const std::string before = sha256(f);
  EXPECT_EQ(writeTags(f, newTags(), {}, s.backups()), "Der Pfad ist zu lang für die Sicherung der Tags – nichts geändert.");
  EXPECT_EQ(sha256(f), before);
  EXPECT_FALSE(fs::exists(s.backups()));
}

TEST(TagBackups, PruneKeepsEveryFilesNewestBackup) {
  Scratch s;
  // 1005 music files with one old backup each, as a large batch leaves
  // them, and a few superseded backups of one of them: the next backup
  // prunes only the superseded ones and keeps every file's newest.
  const fs::path folder = s.dir / "many";
  fs::create_directories(folder);
  auto put = [&](const std::string& musicName, const std::string& stamp, int minute) {
    TagBackup b;
    b.key = backupKey(s.dir / musicName);
    b.head = {1, 2, 3};
    const B bytes = serializeTagBackup(b);
    const fs::path p = folder / (stamp + musicName + ".qvtags");
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const timespec times[2] = {{1500000000 + minute * 60, 0}, {1500000000 + minute * 60, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    return p;
  };
  std::vector<fs::path> superseded;
  for (int i = 0; i < 3; ++i) superseded.push_back(put("Song0.mp3", "20170101-00000" + std::to_string(i) + "_", i));
  for (int i = 0; i < 1005; ++i) put("Song" + std::to_string(i) + ".mp3", "20180101-000000_", 10 + i);
  const fs::path f = s.copy("lame-cbr.mp3", "New.mp3");
  ASSERT_EQ(backupTags(f, folder), "");
  size_t count = 0;
  for (const auto& e : fs::directory_iterator(folder)) (void)e, ++count;
  EXPECT_EQ(count, 1006u);
  for (const fs::path& p : superseded) EXPECT_FALSE(fs::exists(p));
  for (int i : {0, 1, 1004}) EXPECT_TRUE(findLatestBackup(s.dir / ("Song" + std::to_string(i) + ".mp3"), folder).has_value());
}

}  // namespace
}  // namespace quor
