// Edits of files whose tags lie beyond the first bytes of the file or in
// layouts the common taggers seldom write (large covers on either side of
// the texts, unsynchronisation, plain v2.4 frame sizes, data-length
// indicators, ID3v2.2, full dates, several values, an ID3 tag in front of
// FLAC). Each file gets a title, an album and a genre edit in turn, the way
// the tag editor saves; mutagen then must read every other frame, comment
// and picture unchanged, and ffmpeg the same samples. The v2.3 frames with
// flags, chapters and the frames v2.4 renamed are read by TagLib too.
#include "library/Library.h"
#include "library/TagReader.h"
#include "library/TagWriter.h"

#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "TagFixtures.h"

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/unknownframe.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quor {
namespace {
namespace fs = std::filesystem;
using B = std::vector<uint8_t>;

// The case files, made once per run by make_tag_cases.py from 3 s of sound.
const fs::path& caseDir() {
  static const fs::path dir = [] {
    const fs::path d = test::makeScratchDir("tag-cases");
    const fs::path wav = d / "src.wav", mp3 = d / "plain.mp3", flac = d / "plain.flac";
    const bool ok =
        test::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(), "synth", "3", "sine", "440"}) &&
        test::runTool({"lame", "--quiet", "-b", "128", "-t", wav.string(), mp3.string()}) &&
        test::runTool({"flac", "--silent", "-f", "-o", flac.string(), wav.string()}) &&
        test::runTool({"/usr/bin/python3", std::string(QUOR_SOURCE_DIR) + "/tests/library/make_tag_cases.py",
                       d.string(), mp3.string(), flac.string()});
    return ok ? d : fs::path();
  }();
  return dir;
}

struct Scratch {
  fs::path dir = test::makeScratchDir("tag-content");
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path copy(const std::string& name) const {
    const fs::path to = dir / name;
    std::error_code ec;
    fs::copy_file(caseDir() / name, to, fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << name;
    return to;
  }
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Every frame, comment and picture (by hash) as mutagen reads them.
std::vector<std::string> mutagenDump(const fs::path& p) {
  bool ok = false;
  const std::string out = test::toolOutput(
      {"/usr/bin/python3", std::string(QUOR_SOURCE_DIR) + "/tests/library/mutagen_dump.py", p.string()}, &ok);
  EXPECT_TRUE(ok) << "mutagen could not read " << p;
  return linesOf(out);
}

// The decoded samples, as a hash.
std::string decodedAudio(const fs::path& p) {
  return test::toolOutput({"ffmpeg", "-nostdin", "-v", "error", "-i", p.string(), "-map", "0:a", "-f", "md5", "-"});
}

std::vector<std::string> without(std::vector<std::string> lines, const std::vector<std::string>& prefixes) {
  std::erase_if(lines, [&](const std::string& l) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return l.rfind(p, 0) == 0; });
  });
  return lines;
}

// [SECTION] Three edits in turn

TEST(TagContent, EditsKeepEverythingTheUserDidNotChange) {
  ASSERT_FALSE(caseDir().empty()) << "the case files could not be made";
  Scratch s;
  const char* const cases[] = {"cover-after.mp3", "unsync-23.mp3",   "unsync-24.mp3",  "cover-before.mp3",
                               "picture-first.flac", "plain-sizes-24.mp3", "dli-24.mp3", "values-24.mp3",
                               "dates-23.mp3",   "v22.mp3",         "v22-itunes.mp3", "v1-comment.mp3",
                               "v1-only.mp3",    "values.flac",     "id3-front.flac", "flags-23.mp3",
                               "chapters-23.mp3"};
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    const fs::path f = s.copy(name);
    const bool flac = std::string(name).ends_with(".flac");
    const std::vector<std::string> original = mutagenDump(caseDir() / name);
    ASSERT_FALSE(original.empty());
    const std::string audio = decodedAudio(f);
    ASSERT_FALSE(audio.empty());
    const B head = readFileRange(f, 0, 4096);
    struct Step {
      std::string TrackTags::* field;
      const char* value;
      const char* key;
    };
    const Step steps[] = {{&TrackTags::title, "Neuer Titel", flac ? "comment=TITLE=" : "frame=TIT2="},
                          {&TrackTags::album, "Neues Album", flac ? "comment=ALBUM=" : "frame=TALB="},
                          {&TrackTags::genre, "Synthpop", flac ? "comment=GENRE=" : "frame=TCON="}};
    std::vector<std::string> edited;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.key);
      // As the tag editor saves: read the file's tags, change one field.
      TrackTags t = readTags(f);
      t.*step.field = step.value;
      ASSERT_EQ(writeTags(f, t, {}, s.dir / "tag-backups"), "");
      edited.push_back(step.key);
      const std::vector<std::string> now = mutagenDump(f);
      EXPECT_EQ(without(now, edited), without(original, edited)) << "every other field and picture stays";
      EXPECT_EQ(std::count(now.begin(), now.end(), std::string(step.key) + step.value), 1);
      EXPECT_EQ(readTags(f).*step.field, step.value);
    }
    EXPECT_EQ(decodedAudio(f), audio) << "the same samples";
    if (std::string(name) == "id3-front.flac") {
      // The ID3 tag in front stays as it was; the edits are FLAC comments.
      const uint64_t id3End = 10 + syncsafe(&head[6]);
      EXPECT_EQ(readFileRange(f, 0, size_t(id3End)), B(head.begin(), head.begin() + std::ptrdiff_t(id3End)));
    }
    if (std::string(name) == "v22-itunes.mp3") {
      // The frames iTunes added to v2.2 in their v2.4 form, the pictures
      // with their types and descriptions (the formats as MIME types).
      const std::vector<std::string> now = mutagenDump(f);
      for (const char* line : {"frame=TCMP=1", "frame=TSOT=Titel, Alter", "frame=TSOA=Album, Altes",
                               "frame=TSOP=Interpret, Der", "frame=TSO2=Zusammen, Alle", "frame=TSOC=Komponist, Der",
                               "frame=TDOR=1975"})
        EXPECT_EQ(std::count(now.begin(), now.end(), line), 1) << line;
      for (const char* picture : {"frame=APIC:Hinten=4:image/png:Hinten:", "frame=APIC:Vorne=3:image/jpeg:Vorne:"})
        EXPECT_EQ(std::count_if(now.begin(), now.end(), [&](const std::string& l) { return l.starts_with(picture); }), 1)
            << picture;
    }
    if (std::string(name) == "v1-only.mp3") {
      // The new ID3v2 tag holds the ID3v1 comment too: readers that take
      // the v2 tag alone (mutagen adds what v1 has, so ask TagLib) still
      // find it.
      TagLib::MPEG::File mpeg(f.c_str(), false);
      TagLib::ID3v2::Tag* v2 = mpeg.ID3v2Tag(false);
      ASSERT_NE(v2, nullptr);
      EXPECT_EQ(v2->comment().to8Bit(true), "Nur im ID3v1-Tag");
      EXPECT_EQ(v2->track(), 4u);
    }
    if (std::string(name) == "v1-comment.mp3") {
      // The 30-character ID3v1.0 comment keeps all its characters.
      const B all = test::readFileBytes(f);
      EXPECT_EQ(std::string(all.end() - 31, all.end() - 1), "Kommentar mit dreissig Zeichen");
      EXPECT_EQ(all.back(), 147) << "the changed genre reaches ID3v1";
    }
  }
}

// A cover the program embeds itself, then more edits: the texts stay where
// the reader finds them.
TEST(TagContent, EmbeddedLargeCoverKeepsTheTextsReadable) {
  Scratch s;
  B jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
  jpeg.resize(3u << 20, 0x5A);
  for (const char* fixture : {"lame-cbr.mp3", "tagged.flac"}) {
    SCOPED_TRACE(fixture);
    const fs::path f = s.dir / fixture;
    fs::copy_file(test::tagFixture(fixture), f, fs::copy_options::overwrite_existing);
    const TrackTags original = readTags(f);
    ASSERT_FALSE(original.artist.empty());
    ASSERT_EQ(writeTags(f, original, {jpeg, true}, ""), "");
    for (const char* title : {"Eins", "Zwei"}) {
      TrackTags t = readTags(f);
      EXPECT_EQ(t.artist, original.artist);
      EXPECT_EQ(t.album, original.album);
      EXPECT_TRUE(t.hasCover);
      t.title = title;
      ASSERT_EQ(writeTags(f, t, {}, ""), "");
    }
    const TrackTags back = readTags(f);
    EXPECT_EQ(back.title, "Zwei");
    EXPECT_EQ(back.artist, original.artist);
    EXPECT_EQ(back.track, original.track);
    EXPECT_EQ(findCover(f), jpeg);
  }
}

// [SECTION] What the reader sees

TEST(TagContent, ReaderSeesTheWholeTag) {
  ASSERT_FALSE(caseDir().empty());
  struct Row {
    const char* name;
    const char* artist;
    int32_t track;
    bool cover;
  };
  const Row rows[] = {
      {"cover-after.mp3", "Der Interpret", 7, true},   {"unsync-23.mp3", "Der Interpret", 7, true},
      {"unsync-24.mp3", "Der Interpret", 7, true},     {"cover-before.mp3", "Der Interpret", 7, true},
      {"picture-first.flac", "Der Interpret", 7, true}, {"plain-sizes-24.mp3", "Der Interpret", 7, true},
      {"dli-24.mp3", "Der Interpret", 7, true},         {"v22.mp3", "Der Interpret", 7, true},
      {"id3-front.flac", "Der Interpret", 7, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path f = caseDir() / r.name;
    const TrackTags t = readTags(f);
    EXPECT_EQ(t.title, "Alter Titel");
    EXPECT_EQ(t.artist, r.artist);
    EXPECT_EQ(t.album, "Altes Album");
    EXPECT_EQ(t.year, "2011");
    EXPECT_EQ(t.genre, "Dance");
    EXPECT_EQ(t.track, r.track);
    EXPECT_EQ(t.trackTotal, 10);
    EXPECT_EQ(t.hasCover, r.cover);
    ASSERT_TRUE(t.trackGain.has_value());
    EXPECT_FLOAT_EQ(*t.trackGain, -7.12f);
    // The library's cover flag is the reader's, whatever the cover's size.
    EXPECT_EQ(makeLibraryTrack(f, 0, 0).tags.hasCover, r.cover);
    EXPECT_EQ(!findCover(f).empty(), r.cover);
  }
  // FLAC behind an ID3 tag: the FLAC stream's own length.
  EXPECT_NEAR(readTags(caseDir() / "id3-front.flac").duration, 3.0, 0.01);
  // A lone UTF-16 surrogate becomes U+FFFD: the text is valid UTF-8.
  EXPECT_EQ(readTags(caseDir() / "surrogate.mp3").title, "A\xEF\xBF\xBD" "B");
}

// [SECTION] v2.3 frames in their v2.4 form

std::string hashOf(const TagLib::ByteVector& b) {
  uint64_t h = 1469598103934665603ULL;
  for (const char c : b) h = (h ^ uint8_t(c)) * 1099511628211ULL;
  return std::to_string(b.size()) + ":" + std::to_string(h);
}

void taglibFrames(const TagLib::ID3v2::FrameList& frames, const std::string& indent, std::vector<std::string>& out) {
  for (TagLib::ID3v2::Frame* f : frames) {
    std::string line = indent + std::string(f->frameID().data(), f->frameID().size()) + "=";
    const TagLib::ID3v2::FrameList* inner = nullptr;
    if (auto* p = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f)) {
      line += std::to_string(int(p->type())) + ":" + p->mimeType().to8Bit(true) + ":" +
              p->description().to8Bit(true) + ":" + hashOf(p->picture());
    } else if (auto* c = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(f)) {
      line += std::string(c->elementID().data(), c->elementID().size()) + ":" + std::to_string(c->startTime()) +
              "-" + std::to_string(c->endTime());
      inner = &c->embeddedFrameList();
    } else if (auto* t = dynamic_cast<TagLib::ID3v2::TableOfContentsFrame*>(f)) {
      line += std::string(t->elementID().data(), t->elementID().size()) + ":" + std::to_string(t->isTopLevel()) +
              std::to_string(t->isOrdered());
      for (const TagLib::ByteVector& e : t->childElements()) line += ":" + std::string(e.data(), e.size());
      inner = &t->embeddedFrameList();
    } else if (auto* pr = dynamic_cast<TagLib::ID3v2::PrivateFrame*>(f)) {
      line += pr->owner().to8Bit(true) + ":" + hashOf(pr->data());
    } else if (auto* u = dynamic_cast<TagLib::ID3v2::UnknownFrame*>(f)) {
      line += "?" + hashOf(u->data());
    } else {
      line += f->toString().to8Bit(true);
    }
    out.push_back(line);
    if (inner) taglibFrames(*inner, indent + "  ", out);
  }
}

// Every frame as TagLib reads it, in the order of the tag: pictures and
// frames it does not know by a hash of their content, a chapter's frames
// after it, indented.
std::vector<std::string> taglibDump(const fs::path& p) {
  TagLib::MPEG::File file(p.c_str(), false);
  std::vector<std::string> out;
  if (TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false)) taglibFrames(tag->frameList(), "", out);
  return out;
}

// v2.3 frames that are compressed, encrypted or grouped, chapters with
// their own frames, and the frames v2.4 renamed: after an edit every other
// frame reads the same in TagLib (mutagen: the edits above), and the new tag
// holds them in their v2.4 form.
TEST(TagContent, V23FramesReadTheSameInTheirV24Form) {
  ASSERT_FALSE(caseDir().empty());
  Scratch s;
  for (const char* name : {"flags-23.mp3", "chapters-23.mp3"}) {
    SCOPED_TRACE(name);
    const fs::path f = s.copy(name);
    const std::vector<std::string> before = taglibDump(f);
    ASSERT_GT(before.size(), 8u);
    TrackTags t = readTags(f);
    t.title = "Neuer Titel";
    ASSERT_EQ(writeTags(f, t, {}, ""), "");
    std::vector<std::string> after = taglibDump(f);
    EXPECT_EQ(std::count(after.begin(), after.end(), "TIT2=Neuer Titel"), 1);
    EXPECT_EQ(without(after, {"TIT2="}), without(before, {"TIT2="}));
    const B head = readFileRange(f, 0, size_t(tagRegion(f).headEnd));
    const std::optional<Id3Walk> walk = walkId3Frames(head);
    ASSERT_TRUE(walk.has_value());
    EXPECT_EQ(walk->version, 4);
    auto frame = [&](std::string_view id, size_t nth, uint8_t flags, const B& extra) -> const Id3Frame* {
      for (const Id3Frame& fr : walk->frames) {
        if (fr.id != id || nth-- > 0) continue;
        EXPECT_EQ(fr.flags[1], flags) << id;
        EXPECT_EQ(fr.extra, extra) << id;
        return &fr;
      }
      ADD_FAILURE() << "no " << id;
      return nullptr;
    };
    for (const Id3Frame& fr : walk->frames)
      EXPECT_TRUE(fr.id != "TORY" && fr.id != "IPLS" && fr.id != "TYER") << fr.id << " has a v2.4 form";
    if (std::string(name) == "flags-23.mp3") {
      // Inflated: the picture is the cover, byte for byte.
      EXPECT_EQ(findCover(f), test::readFileBytes(caseDir() / "flags-23.cover"));
      // Encrypted: the method byte before the content.
      if (const Id3Frame* priv = frame("PRIV", 0, 0x04, {0x81})) {
        EXPECT_EQ(priv->data.size(), 300u);
      }
      // Grouped: the group byte, no data-length indicator.
      frame("TXXX", 1, 0x40, {0x90});
    } else {
      if (const Id3Frame* tdor = frame("TDOR", 0, 0, {})) {
        EXPECT_EQ(decodeId3Text(tdor->data), "1975");
      }
      frame("TIPL", 0, 0, {});
      // A chapter's frames read with v2.4 sizes: both pictures whole.
      for (const char* picture : {"  APIC=0:image/jpeg:Eins:268:", "  APIC=0:image/jpeg:Zwei:5000:"})
        EXPECT_EQ(std::count_if(after.begin(), after.end(), [&](const std::string& l) { return l.starts_with(picture); }), 1)
            << picture;
    }
  }
}

// A frame without a body (an empty TCOP, as some taggers write) is left
// out: TagLib stops reading at it, and the new tag puts the pictures last,
// so behind it. After a title edit TagLib reads every picture of the file.
TEST(TagContent, FramesWithoutABodyAreLeftOut) {
  ASSERT_FALSE(caseDir().empty());
  Scratch s;
  const B audio = test::readFileBytes(caseDir() / "plain.mp3");
  ASSERT_FALSE(audio.empty());
  auto header = [](int version, std::string_view id, size_t size) {
    B h(id.begin(), id.end());
    for (int k = 3; k >= 0; --k) h.push_back(uint8_t(version == 4 ? size >> (7 * k) & 0x7F : size >> (8 * k)));
    h.insert(h.end(), {0, 0});
    return h;
  };
  for (const int version : {3, 4}) {
    SCOPED_TRACE(version);
    B frames;
    auto add = [&](std::string_view id, const B& body) {
      const B h = header(version, id, body.size());
      frames.insert(frames.end(), h.begin(), h.end());
      frames.insert(frames.end(), body.begin(), body.end());
    };
    add("TIT2", {0, 'A', 'l', 't'});
    add("TPE1", {0, 'W', 'e', 'r'});
    for (int i = 0; i < 5; ++i) {
      B picture = {0, 'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, uint8_t(i == 0 ? 3 : 4 + i), uint8_t('a' + i), 0};
      picture.resize(picture.size() + 200 + size_t(i), uint8_t(0xD0 + i));
      add("APIC", picture);
    }
    add("TCOP", {});
    B tag = {'I', 'D', '3', uint8_t(version), 0, 0};
    const size_t size = frames.size() + 100;
    for (int k = 3; k >= 0; --k) tag.push_back(uint8_t(size >> (7 * k) & 0x7F));
    tag.insert(tag.end(), frames.begin(), frames.end());
    tag.resize(tag.size() + 100, 0);
    const fs::path f = s.dir / ("empty-frame-" + std::to_string(version) + ".mp3");
    tag.insert(tag.end(), audio.begin(), audio.end());
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(tag.data()), std::streamsize(tag.size()));
    const std::vector<std::string> before = taglibDump(f);
    ASSERT_EQ(std::count_if(before.begin(), before.end(), [](const std::string& l) { return l.starts_with("APIC="); }), 5);
    TrackTags t = readTags(f);
    t.title = "Neuer Titel";
    ASSERT_EQ(writeTags(f, t, {}, ""), "");
    const std::vector<std::string> after = taglibDump(f);
    EXPECT_EQ(std::count(after.begin(), after.end(), "TIT2=Neuer Titel"), 1);
    EXPECT_EQ(without(after, {"TIT2="}), without(before, {"TIT2="})) << "every picture still read";
    const std::optional<Id3Walk> walk = walkId3Frames(readFileRange(f, 0, size_t(tagRegion(f).headEnd)));
    ASSERT_TRUE(walk.has_value());
    for (const Id3Frame& fr : walk->frames) EXPECT_NE(fr.id, "TCOP");
  }
}

// A tag that has bytes but yields no frame (an extended header of the wrong
// size hides every frame from TagLib, mutagen and the reader alike) is not
// rewritten: a title edit would leave a tag of the title alone. The save is
// refused, the file stays byte for byte, and no backup is left. A tag of
// padding alone, or with a sound extended header, is written as before.
TEST(TagContent, TagsWithoutAReadableFrameAreRefused) {
  ASSERT_FALSE(caseDir().empty());
  Scratch s;
  const B audio = test::readFileBytes(caseDir() / "plain.mp3");
  ASSERT_FALSE(audio.empty());
  auto frame = [](int version, std::string_view id, const B& body) {
    B f(id.begin(), id.end());
    for (int k = 3; k >= 0; --k) f.push_back(uint8_t(version == 4 ? body.size() >> (7 * k) & 0x7F : body.size() >> (8 * k)));
    f.insert(f.end(), {0, 0});
    f.insert(f.end(), body.begin(), body.end());
    return f;
  };
  auto framesOf = [&](int version) {
    B picture = {0, 'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, 3, 0};
    picture.resize(5000, 0xD8);
    B out;
    for (const B& f : {frame(version, "TIT2", {0, 'A', 'l', 't'}), frame(version, "COMM", {0, 'd', 'e', 'u', 0, 'H', 'i'}),
                       frame(version, "TRCK", {0, '3', '/', '9'}), frame(version, "APIC", picture)})
      out.insert(out.end(), f.begin(), f.end());
    return out;
  };
  auto syncsafe4 = [](size_t n) {
    return B{uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)};
  };
  auto tagOf = [&](int version, uint8_t flags, const B& extended, const B& frames) {
    B t = {'I', 'D', '3', uint8_t(version), 0, flags};
    const B size = syncsafe4(extended.size() + frames.size() + 500);
    t.insert(t.end(), size.begin(), size.end());
    t.insert(t.end(), extended.begin(), extended.end());
    t.insert(t.end(), frames.begin(), frames.end());
    t.resize(t.size() + 500, 0);
    return t;
  };
  const B frames4 = framesOf(4), frames3 = framesOf(3);
  // v2.4: size (syncsafe, all of it), one flag byte, the CRC flag with its
  // five bytes; v2.3: the size after the size field, two flag bytes, the
  // padding size.
  auto ext4 = [&](size_t claimed) {
    B e = syncsafe4(claimed);
    e.insert(e.end(), {1, 0x20, 5, 0x01, 0x02, 0x03, 0x04, 0x05});
    return e;
  };
  const B ext3 = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
  B ext3Wrong = ext3;
  ext3Wrong[3] = uint8_t(6 + frames3.size());
  ext3Wrong[2] = uint8_t((6 + frames3.size()) >> 8);
  struct Case {
    const char* name;
    B tag;
    bool refused;
  };
  const Case cases[] = {
      {"v2.4, extended header as long as it and the frames", tagOf(4, 0x40, ext4(12 + frames4.size()), frames4), true},
      {"v2.4, extended header of size 0", tagOf(4, 0x40, ext4(0), frames4), true},
      {"v2.3, extended header as long as it and the frames", tagOf(3, 0x40, ext3Wrong, frames3), true},
      {"v2.4, first frame longer than the tag", tagOf(4, 0, {}, B{'T', 'I', 'T', '2', 0x7F, 0x7F, 0x7F, 0x7F, 0, 0, 0, 'x'}),
       true},
      {"v2.4, padding alone", tagOf(4, 0, {}, {}), false},
      {"v2.4, sound extended header and padding alone", tagOf(4, 0x40, ext4(12), {}), false},
      {"v2.3, sound extended header and padding alone", tagOf(3, 0x40, ext3, {}), false},
      {"v2.4, sound extended header and frames", tagOf(4, 0x40, ext4(12), frames4), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path f = s.dir / ("unreadable-" + std::to_string(n++) + ".mp3");
    B bytes = c.tag;
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (c.refused) {
      ASSERT_TRUE(taglibDump(f).empty()) << "TagLib reads no frame either";
    }
    TrackTags t = readTags(f);
    t.title = "Neuer Titel";
    const fs::path backups = s.dir / ("backups-" + std::to_string(n));
    const std::string error = writeTags(f, t, {}, backups);
    if (c.refused) {
      EXPECT_EQ(error, "Das ID3-Tag der Datei ist nicht lesbar – nichts geändert.");
      EXPECT_TRUE(test::readFileBytes(f) == bytes) << "byte for byte as it was";
      std::error_code ec;
      EXPECT_EQ(std::distance(fs::directory_iterator(backups, ec), fs::directory_iterator()), 0) << "no backup left";
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(readTags(f).title, "Neuer Titel");
    }
    if (c.tag.size() > 5000 && !c.refused) {
      const std::vector<std::string> after = taglibDump(f);
      EXPECT_EQ(std::count(after.begin(), after.end(), "COMM=Hi"), 1) << "the frames behind the header stay";
    }
  }
}

// [SECTION] Unsynchronisation never left half-undone

TEST(TagContent, UnsynchronisedFramesAreCarriedDecoded) {
  ASSERT_FALSE(caseDir().empty());
  Scratch s;
  for (const char* name : {"unsync-23.mp3", "unsync-24.mp3"}) {
    SCOPED_TRACE(name);
    const fs::path f = s.copy(name);
    const B cover = test::readFileBytes(fs::path(caseDir() / name).replace_extension(".cover"));
    ASSERT_GT(cover.size(), 100000u);
    EXPECT_EQ(findCover(f), cover) << "read decoded";
    TrackTags t = readTags(f);
    t.title = "Neu";
    ASSERT_EQ(writeTags(f, t, {}, ""), "");
    const B head = readFileRange(f, 0, size_t(tagRegion(f).headEnd));
    EXPECT_EQ(head[5] & 0x80, 0) << "the new tag has no unsynchronisation";
    const auto walk = walkId3Frames(head);
    ASSERT_TRUE(walk.has_value());
    for (const Id3Frame& fr : walk->frames) EXPECT_EQ(fr.flags[1] & 0x02, 0) << fr.id;
    EXPECT_EQ(findCover(f), cover) << "the picture decoded, byte for byte";
  }
}

// A frame whose name is no frame name is left out: carried into a v2.4 tag
// it would make the sizes of the frames before it read as plain numbers.
TEST(TagContent, FramesWithoutANameAreLeftOut) {
  auto frame3 = [](std::string_view id, const B& body) {
    B f(id.begin(), id.end());
    for (int k = 3; k >= 0; --k) f.push_back(uint8_t(body.size() >> (8 * k)));
    f.insert(f.end(), {0, 0});
    f.insert(f.end(), body.begin(), body.end());
    return f;
  };
  B album = {0};
  album.resize(300, 'a');
  B tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
  for (const B& f : {frame3("TALB", album), frame3("etTA", B(40, 'z'))}) tag.insert(tag.end(), f.begin(), f.end());
  const uint32_t size = uint32_t(tag.size() - 10);
  for (int k = 0; k < 4; ++k) tag[6 + size_t(k)] = uint8_t((size >> (7 * (3 - k))) & 0x7F);
  TrackTags t = parseId3v2(tag);
  ASSERT_EQ(t.album, std::string(299, 'a'));
  t.title = "x";
  const B next = buildId3v24Tag(tag, t, {});
  const TrackTags back = parseId3v2(next);
  EXPECT_EQ(back.title, "x");
  EXPECT_EQ(back.album, t.album);
  EXPECT_EQ(walkId3Frames(next)->frames.size(), 2u);
}

}  // namespace
}  // namespace quor
