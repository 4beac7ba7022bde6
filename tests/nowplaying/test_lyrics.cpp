// The LRC reader and writer, the capped file read and the sung fraction of a
// line, against hand-made texts.
#include "nowplaying/Lyrics.h"

#include "ScratchDir.h"
#include "app/base/TextUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <optional>

namespace quor {
namespace {

// Follows lyrics from single time tags through whole documents and word stamps to the written
// form, then to the sung share of a line and the capped file read. The tests share no state: each
// parses a literal or fills a Lyrics record by hand. Most tables hold an input beside its expected
// result, with a trace naming the row that fails. Times are seconds, and lines of unsynced text
// carry -1.
struct TimeCase {
  const char* content;
  std::optional<double> seconds;
};

// Minutes are the leading digits before the first colon, so "3x:10" gives 3 * 60 + 10 = 190. A
// second colon acts as the decimal point: "00:12:34" is 12.34, while "1:02:03.45" would need two
// points and fails. Seconds must lie below 60.
TEST(LrcTime, ReadsMinutesAndSeconds) {
  const TimeCase cases[] = {
      {"00:12.34", 12.34}, {"1:05", 65.0},      {"00:12:34", 12.34},  {"1:02:03.45", std::nullopt},
      {"1:65.00", std::nullopt}, {"-1:05.00", std::nullopt}, {"-0:05", 5.0}, {"00:59.999", 59.999},
      {"00:60", std::nullopt}, {"", std::nullopt},   {":12", std::nullopt}, {"12", std::nullopt},
      {"ar:Somebody", std::nullopt}, {"3x:10", 190.0}, {"00: 10", std::nullopt}, {"00:-1", std::nullopt},
      {"99999999999:00", std::nullopt}, {"2147483647:00", 2147483647.0 * 60.0},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.content);
    const std::optional<double> got = parseLrcTime(c.content);
    // Once both sides agree on having a value, the one check of got below also covers reading the
    // expected one.
    ASSERT_EQ(got.has_value(), c.seconds.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.seconds, 1e-9);
    }
  }
}

// The times of the common forms are read without the general number reader;
// they must be the very same doubles it gives.
TEST(LrcTime, CommonFormsMatchTheGeneralReader) {
  char buf[32];
  // Counts hundredths of a second up to just under 60 s. As 7 shares no factor with 100, each
  // fraction from 00 to 99 still comes up.
  for (int cs = 0; cs < 6000; cs += 7) {
    // The forms differ in fraction length: 707 gives "07.07", "7.0070" and "07.7", three different
    // values.
    for (const char* format : {"%02d.%02d", "%d.%03d0", "%02d.%d"}) {
      std::snprintf(buf, sizeof buf, format, cs / 100, cs % 100);
      double general = 0.0;
      ASSERT_TRUE(parseDouble(buf, general)) << buf;
      const std::optional<double> got = parseLrcTime(std::string("03:") + buf);
      ASSERT_TRUE(got) << buf;
      // Compared exactly, not within a tolerance: a shortcut that is off in the last bit must fail
      // here.
      EXPECT_EQ(*got, 180.0 + general) << buf;
    }
  }
  for (const char* odd : {"5.", ".5", "+5", "1e1", "05.123456789012345678", " 5"}) {
    SCOPED_TRACE(odd);
    double general = 0.0;
    // The expected outcome comes from the general reader itself, with the limit of 60 seconds
    // added, so the table need not say which spellings are valid.
    const bool valid = parseDouble(odd, general) && general < 60.0;
    const std::optional<double> got = parseLrcTime(std::string("00:") + odd);
    ASSERT_EQ(got.has_value(), valid);
    if (got) {
      EXPECT_EQ(*got, general);
    }
  }
}

struct LineExpect {
  double time;
  std::string text;
};

// A wrong count ends only this helper, before the loop could index past the shorter list; the
// calling test carries on with its next case. Word stamps are not compared.
void expectLines(const Lyrics& l, const std::vector<LineExpect>& want) {
  ASSERT_EQ(l.lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(l.lines[i].time, want[i].time, 1e-9);
    EXPECT_EQ(l.lines[i].text, want[i].text);
  }
}

struct ParseCase {
  const char* name;
  std::string text;
  bool synced;
  bool instrumental;
  std::vector<LineExpect> lines;
};

TEST(LrcParse, DocumentsGiveTheirLines) {
  // An offset is in milliseconds and is subtracted: +500 turns 2.00 into 1.5 and would turn 0.20
  // negative, so that stops at 0. It applies to the whole document, even to lines above the tag. A
  // single valid time tag makes the document synced, and untimed lines are then dropped.
  const ParseCase cases[] = {
      {"sorted by time", "[00:10.00]b\n[00:05.00]a", true, false, {{5, "a"}, {10, "b"}}},
      {"equal times keep their order", "[00:05.00]x\n[00:01.00]first\n[00:05.00]y", true, false,
       {{1, "first"}, {5, "x"}, {5, "y"}}},
      {"positive offset clamps at zero", "[offset:+500]\n[00:00.20]x\n[00:02.00]y", true, false, {{0, "x"}, {1.5, "y"}}},
      {"negative offset moves later", "[00:01.00]x\n[offset:-1500]", true, false, {{2.5, "x"}}},
      {"last valid offset counts", "[offset:1000]\n[offset:abc]\n[00:03.00]x", true, false, {{2, "x"}}},
      {"offset tag is case-sensitive", "[Offset:1000]\n[00:03.00]x", true, false, {{3, "x"}}},
      {"plain text collapses blank runs", "[ar:Somebody]\nHello\n\n\n\nWorld\n\n", false, false,
       {{-1, "Hello"}, {-1, ""}, {-1, "World"}}},
      {"plain text skips leading blanks", "\n\n  Hi there \t\r\n", false, false, {{-1, "Hi there"}}},
      {"instrumental alone", "[instrumental]", false, true, {}},
      {"instrumental tag is lower case only", "[Instrumental]", false, false, {}},
      {"leading space makes a plain line", " [00:01.00]x", false, false, {{-1, "[00:01.00]x"}}},
      {"several tags on one line", "[00:01.00][00:05.00]Hello", true, false, {{1, "Hello"}, {5, "Hello"}}},
      {"tag without text", "[00:01.00]\n[00:02.00]x", true, false, {{1, ""}, {2, "x"}}},
      {"bad time tags are other tags", "[1:65.00]\n[-1:05.00]dropped\n[1:65.00][00:02.00]x", true, false, {{2, "x"}}},
      {"plain lines go when synced", "intro\n[00:02.00]x\noutro", true, false, {{2, "x"}}},
      {"unclosed bracket is plain", "[00:01.00\nsecond", false, false, {{-1, "[00:01.00"}, {-1, "second"}}},
      {"CRLF and CR runs removed", "[00:01.00] a \r\r\n[00:02.00]b\r\n", true, false, {{1, "a"}, {2, "b"}}},
      {"Latin-1 converted per line", "[00:01.00]K\xe4se\n[00:02.00]\xc3\xa4", true, false,
       {{1, "K\xc3\xa4se"}, {2, "\xc3\xa4"}}},
      {"empty text", "", false, false, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Lyrics l = parseLrc(c.text);
    EXPECT_EQ(l.synced, c.synced);
    EXPECT_EQ(l.instrumental, c.instrumental);
    expectLines(l, c.lines);
  }
}

// An instrumental mark alone must count as content, or it could not be told from a text that has
// only header tags, which is empty.
TEST(LrcParse, InstrumentalWithoutLinesIsAResult) {
  const Lyrics l = parseLrc("[instrumental]");
  EXPECT_FALSE(l.isEmpty());
  EXPECT_EQ(formatLrc(l), "[instrumental]\n");
  EXPECT_TRUE(parseLrc("[ar:x]\n").isEmpty());
}

// A word keeps its trailing blank, as in "lo ", so the three words joined give the line's text
// again.
TEST(LrcWords, StampsBecomeWords) {
  const Lyrics l = parseLrc("[00:01.00]<00:01.00>Hel<00:01.40>lo <00:01.80>you");
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].text, "Hello you");
  ASSERT_EQ(l.lines[0].words.size(), 3u);
  EXPECT_EQ(l.lines[0].words[0].text, "Hel");
  EXPECT_EQ(l.lines[0].words[1].text, "lo ");
  EXPECT_EQ(l.lines[0].words[2].text, "you");
  EXPECT_DOUBLE_EQ(l.lines[0].words[1].time, 1.4);

  struct WordCase {
    const char* text;
    const char* plain;
    std::vector<std::string> words;
  };
  // A stamp with no text before the next stamp or the line's end makes no word. Text before the
  // first stamp stays in the line but belongs to no word. Brackets that hold no time, as in "<3 b
  // <x>", remain as text.
  const WordCase cases[] = {
      {"before <00:01.00>a<00:02.00><00:03.00>b<00:04.00>", "before ab", {"a", "b"}},
      {"<3 b <x>y <00:01.00>x < y", "<3 b <x>y x < y", {"x < y"}},
      // A stamp's minutes ignore what follows their digits, as in the time tags.
      {"<3 and <00:01.00>x", "x", {"x"}},
      {"<00:02.00>late <00:01.00>early", "late early", {"late ", "early"}},
      {"no stamps", "no stamps", {}},
      {"<00:01.00>", "", {}},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.text);
    LyricsLine line;
    line.time = 0;
    line.text = c.text;
    // Works in place: the stamps are taken out of the text and the words are filled in.
    parseLrcWords(line);
    EXPECT_EQ(line.text, c.plain);
    ASSERT_EQ(line.words.size(), c.words.size());
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(line.words[i].text, c.words[i]);
  }
  // Words keep the stamp order, and the offset moves them with their line.
  const Lyrics shifted = parseLrc("[offset:-500]\n[00:01.00]<00:02.00>a <00:01.00>b");
  ASSERT_EQ(shifted.lines[0].words.size(), 2u);
  // The offset of -500 adds half a second, so 2.0 becomes 2.5 and 1.0 becomes 1.5. Unlike lines,
  // words are not sorted by time.
  EXPECT_DOUBLE_EQ(shifted.lines[0].words[0].time, 2.5);
  EXPECT_DOUBLE_EQ(shifted.lines[0].words[1].time, 1.5);
}

// Lines are written in the order they are held, without sorting. 3723.456 s is 62 minutes and
// 3.456 s, rounded to 62:03.46, and minutes grow to three digits at 6000 s.
TEST(LrcFormat, WritesTagsAndRoundTrips) {
  Lyrics l;
  l.synced = true;
  l.lines.push_back({3723.456, "late", {}});
  l.lines.push_back({6000.0, "past 99 minutes", {}});
  // The text deliberately says more than the words do: with words present the writer uses only
  // them, so "lost " is missing from the expected output.
  LyricsLine words{1.0, "lost Hello", {{1.0, "Hel"}, {1.4, "lo"}}};
  l.lines.push_back(words);
  l.lines.push_back({0.005, "half", {}});
  EXPECT_EQ(formatLrc(l),
            "[62:03.46]late\n[100:00.00]past 99 minutes\n[00:01.00]<00:01.00>Hel<00:01.40>lo\n[00:00.01]half\n");

  Lyrics plain;
  plain.lines.push_back({-1, "one", {}});
  plain.lines.push_back({-1, "", {}});
  plain.lines.push_back({-1, "two", {}});
  EXPECT_EQ(formatLrc(plain), "one\n\ntwo\n");
  EXPECT_EQ(formatLrc(Lyrics{}), "");

  // What the cache stores reads back as the same record.
  const char* docs[] = {
      "[00:01.00]<00:01.00>Hel<00:01.40>lo <00:01.80>you\n[00:03.50]next\n[00:03.50][01:02.03]twice",
      "[offset:250]\n[00:10.00]b\n[00:05.00]a",
      "Hello\n\nWorld",
      "[instrumental]",
  };
  for (const char* doc : docs) {
    SCOPED_TRACE(doc);
    const Lyrics first = parseLrc(doc);
    const std::string text = formatLrc(first);
    const Lyrics again = parseLrc(text);
    // Compares the second writing with the first, not with the source, because reading already
    // sorts lines, splits repeated tags and applies the offset. With offset 250 the line at 5.00
    // is held as 4.75; writing the offset tag out again would shift it a second time.
    EXPECT_EQ(formatLrc(again), text);
    EXPECT_EQ(again.synced, first.synced);
    EXPECT_EQ(again.instrumental, first.instrumental);
    ASSERT_EQ(again.lines.size(), first.lines.size());
    for (size_t i = 0; i < first.lines.size(); ++i) {
      // Tags hold hundredths, so rounding may move a time by up to half of one.
      EXPECT_NEAR(again.lines[i].time, first.lines[i].time, 0.005);
      EXPECT_EQ(again.lines[i].text, first.lines[i].text);
      EXPECT_EQ(again.lines[i].words.size(), first.lines[i].words.size());
    }
  }
}

TEST(LyricsRecord, MoveLeavesTheSourceEmpty) {
  Lyrics a = parseLrc("[instrumental]\n[00:01.00]x");
  // Both flags must be set first, or finding them false after the move would prove nothing. Moving
  // a plain bool only copies it, so the record has to reset its flags itself.
  ASSERT_TRUE(a.synced && a.instrumental);
  Lyrics b(std::move(a));
  EXPECT_TRUE(a.lines.empty() && !a.synced && !a.instrumental);  // NOLINT(bugprone-use-after-move)
  Lyrics c;
  // Assignment is a separate path from construction and must empty its source too.
  c = std::move(b);
  EXPECT_TRUE(b.isEmpty() && !b.synced);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(c.lines.size(), 1u);
  EXPECT_TRUE(c.synced && c.instrumental);
}

TEST(LyricsProgress, WordsAndLines) {
  const Lyrics words = parseLrc("[00:01.00]<00:01.00>Hel<00:01.40>lo <00:01.80>you\n[00:02.50]next");
  // Progress is sung characters over all nine. "Hel" runs from 1.0 to 1.4, so at 1.2 half of 3 is
  // 1.5, rounded to 2.
  EXPECT_FLOAT_EQ(lyricsLineProgress(words, 0, 1.2), 2.0f / 9.0f);
  EXPECT_FLOAT_EQ(lyricsLineProgress(words, 0, 0.5), 0.0f);
  EXPECT_FLOAT_EQ(lyricsLineProgress(words, 0, 1.6), 5.0f / 9.0f);  // Hel + round(3 * 0.5)
  // The last word ends at the next line, not 1.5 s after its stamp.
  EXPECT_FLOAT_EQ(lyricsLineProgress(words, 0, 2.2), 8.0f / 9.0f);  // 3 + 3 + round(3 * 0.4 / 0.7)
  EXPECT_FLOAT_EQ(lyricsLineProgress(words, 0, 9.0), 1.0f);

  Lyrics lines;
  lines.synced = true;
  lines.lines.push_back({10.0, "0123456789", {}});
  lines.lines.push_back({20.0, "x", {}});
  // Without words the duration is estimated from the text, not stretched over the 10 s to the next
  // line. The figures here fit 0.8 * (0.8 + 0.09 * characters): ten characters give 1.36 s, whose
  // half is 0.68, and one character gives 0.712 s.
  EXPECT_NEAR(lyricsLineProgress(lines, 0, 10.68), 0.5f, 1e-6);  // duration 1.36 s
  EXPECT_FLOAT_EQ(lyricsLineProgress(lines, 0, 9.0), 0.0f);
  EXPECT_FLOAT_EQ(lyricsLineProgress(lines, 0, 30.0), 1.0f);
  // Last line: next = time + 4; a short text still gets 0.5 s at least.
  EXPECT_NEAR(lyricsLineProgress(lines, 1, 20.35), 0.35 / (0.8 * 0.89), 1e-5);
  lines.lines[1].text.clear();
  lines.lines.push_back({20.1, "y", {}});
  // The next line starts after 0.1 s, yet the minimum of 0.5 s holds: 0.25 / 0.5 is one half.
  EXPECT_NEAR(lyricsLineProgress(lines, 1, 20.25), 0.5f, 1e-6);

  EXPECT_EQ(lyricsLineProgress(lines, -1, 10.0), 0.0f);
  EXPECT_EQ(lyricsLineProgress(lines, 3, 10.0), 0.0f);
  // Words of no length count as sung.
  Lyrics empty;
  empty.lines.push_back({1.0, "", {{1.0, ""}}});
  // With no characters at all the share would be zero divided by zero; the result is 1 even before
  // the line's own time.
  EXPECT_EQ(lyricsLineProgress(empty, 0, 0.0), 1.0f);
}

TEST(TextFile, CapBomAndOnlyRegularFiles) {
  const std::filesystem::path dir = test::makeScratchDir("textfile");
  ASSERT_FALSE(dir.empty());
  auto write = [&](const char* name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its path is handed to the reader.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  // A file over the cap is refused whole rather than cut short; one of exactly the cap's size is
  // still read.
  EXPECT_EQ(readTextFile(write("big.lrc", std::string(600 * 1024, 'a')), kLrcFileCap), "");
  EXPECT_EQ(readTextFile(write("cap.lrc", std::string(kLrcFileCap, 'b')), kLrcFileCap).size(), kLrcFileCap);
  EXPECT_EQ(readTextFile(write("bom.lrc", "\xEF\xBB\xBF[00:01.00]x"), 100), "[00:01.00]x");
  // Only one byte-order mark is removed; a second one stays as text.
  EXPECT_EQ(readTextFile(write("bom2.lrc", "\xEF\xBB\xBF\xEF\xBB\xBFx"), 100), "\xEF\xBB\xBFx");
  EXPECT_EQ(readTextFile(write("none", "1700000000"), kNoneMarkerCap), "1700000000");
  EXPECT_EQ(readTextFile(write("none2", std::string(65, '1')), kNoneMarkerCap), "");
  EXPECT_EQ(readTextFile(dir / "missing.lrc", 100), "");
  EXPECT_EQ(readTextFile(dir, 100), "");
  // A FIFO named like a sidecar neither blocks nor reads.
  ASSERT_EQ(::mkfifo((dir / "fifo.lrc").c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and none exists here, so a reader that
  // did not check the file type would hang the test.
  EXPECT_EQ(readTextFile(dir / "fifo.lrc", 100), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quor
