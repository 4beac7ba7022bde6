// Our LRC reader beside three independent ones on the forms LRC files come
// in: the npm parsers clrc and lrc-kit (tests/tools/lrc_reference.js) and
// FFmpeg's lrc demuxer. Equal times and texts on the common forms; the
// deliberate differences in one table.
#include "nowplaying/Lyrics.h"

#include "ScratchDir.h"
#include "app/base/TextUtil.h"
#include "http/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace quor {
namespace {

namespace fs = std::filesystem;
using TimedLines = std::vector<std::pair<long long, std::string>>;  // ms, text

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

fs::path toolsDir() { return fs::path(QUOR_SOURCE_DIR) / "tests/tools"; }

TimedLines ours(const fs::path& file) {
  TimedLines out;
  const Lyrics l = parseLrc(readTextFile(file, kLrcFileCap));
  if (!l.synced) return out;
  for (const LyricsLine& line : l.lines) out.emplace_back(std::llround(line.time * 1000.0), line.text);
  return out;
}

struct NodeLines {
  TimedLines clrc, lrckit;
};

TimedLines fromJson(const JsonValue* list) {
  TimedLines out;
  if (!list) return out;
  for (const JsonValue& item : list->items)
    if (item.items.size() == 2) out.emplace_back(std::llround(item.items[0].number), item.items[1].text);
  return out;
}

NodeLines npmParsers(const fs::path& file) {
  const std::string out = run("node '" + (toolsDir() / "lrc_reference.js").string() + "' '" + file.string() + "'");
  const std::optional<JsonValue> v = json::parse(out);
  NodeLines lines;
  if (!v) {
    ADD_FAILURE() << "no answer from the reference script: " << out;
    return lines;
  }
  lines.clrc = fromJson(v->find("clrc"));
  lines.lrckit = fromJson(v->find("lrckit"));
  return lines;
}

// FFmpeg's cues as start times and texts; its word stamps left in the text
// are removed, and the text is trimmed as ours is.
TimedLines ffmpegLines(const fs::path& file, const char* charset) {
  std::string cmd = "ffmpeg -nostdin -v error -f lrc ";
  if (charset) cmd += std::string("-sub_charenc ") + charset + " ";
  cmd += "-i '" + file.string() + "' -f srt - 2>/dev/null";
  const std::string srt = run(cmd);
  TimedLines out;
  const std::regex cue(R"((\d+):(\d\d):(\d\d),(\d\d\d) --> [^\n]*\n((?:[^\n]+\n?)*))");
  const std::regex stamp("<[0-9:.]+>");
  for (auto it = std::sregex_iterator(srt.begin(), srt.end(), cue); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const long long ms = ((std::stoll(m[1]) * 60 + std::stoll(m[2])) * 60 + std::stoll(m[3])) * 1000 + std::stoll(m[4]);
    std::string text = std::regex_replace(m[5].str(), stamp, "");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    out.emplace_back(ms, text);
  }
  return out;
}

class LrcReference : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(toolsDir() / "node_modules/clrc") || !fs::exists(toolsDir() / "node_modules/lrc-kit"))
      GTEST_SKIP() << "scripts/setup.sh installs the reference parsers";
    dir_ = test::makeScratchDir("lrcref");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path write(const std::string& bytes) {
    const fs::path p = dir_ / ("case" + std::to_string(++count_) + ".lrc");
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
  int count_ = 0;
};

struct CorpusCase {
  const char* name;
  std::string bytes;
  bool ffmpeg;               // FFmpeg reads this form the same way
  const char* charset;       // FFmpeg's subtitle charset, when not UTF-8
};

TEST_F(LrcReference, CommonFormsReadAlike) {
  const CorpusCase cases[] = {
      {"service style: a blank after the tag, empty lines, header tags",
       "[ar:Some Band]\n[ti:Some Song]\n[al:Some Album]\n[length: 03:35]\n[by:someone]\n"
       "[00:17.12] I feel the night\n[00:20.45] Coming on\n[00:23.80] \n[00:25.01] Last line\n",
       true, nullptr},
      {"enhanced word stamps",
       "[00:01.00]<00:01.00>Hel<00:01.40>lo <00:01.80>you\n[00:03.00]<00:03.00>next <00:03.50>line\n", true, nullptr},
      {"several time tags on a line", "[00:05.50][00:02.25]twice\n[00:03.00]three\n[01:00.00][00:00.50]edge", true,
       nullptr},
      {"three-digit fractions and no fraction", "[00:01.005]a\n[00:02]b\n[00:03.250]c", false, nullptr},
      {"offset tag", "[offset:+500]\n[00:01.00]a\n[00:02.00]b\n[00:00.20]clamped", false, nullptr},
      {"negative offset", "[offset:-1500]\n[00:01.00]a\n[00:02.00]b", false, nullptr},
      {"CRLF line ends", "[ti:T]\r\n[00:01.00]one\r\n[00:02.00]two\r\n", true, nullptr},
      {"Latin-1 bytes", "[00:01.00]K\xe4se\n[00:02.00]Stra\xdf" "e", true, "ISO-8859-1"},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[00:01.00]first\n[00:02.00]zw\xc3\xb6lf", false, nullptr},
      {"instrumental mark", "[ar:X]\n[instrumental]\n", true, nullptr},
      {"long times", "[99:59.99]late\n[120:00.00]later", true, nullptr},
  };
  for (const CorpusCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = write(c.bytes);
    const TimedLines mine = ours(file);
    const NodeLines npm = npmParsers(file);
    EXPECT_EQ(mine, npm.clrc);
    EXPECT_EQ(mine, npm.lrckit);
    if (c.ffmpeg) {
      EXPECT_EQ(mine, ffmpegLines(file, c.charset));
    }
  }
  // The instrumental mark is ours alone to read: the others have no lines.
  EXPECT_TRUE(parseLrc("[ar:X]\n[instrumental]\n").instrumental);
}

struct DifferenceCase {
  const char* name;
  std::string bytes;
  TimedLines ours, clrc, lrckit, ffmpeg;
};

TEST_F(LrcReference, IntendedDifferences) {
  const DifferenceCase cases[] = {
      // An hour field is no time for us (a third field is a decimal
      // separator, so the seconds fail); FFmpeg reads the first two fields.
      {"hour field", "[01:02:03.45]h\n[00:01.00]ok", {{1000, "ok"}}, {{1000, "ok"}}, {{1000, "ok"}},
       {{1000, "ok"}, {62000, "h"}}},
      // Seconds of 60 or more are no time for us; the npm parsers carry
      // them over into the minutes.
      {"seconds of 60 or more", "[00:75.00]s\n[00:01.00]ok", {{1000, "ok"}}, {{1000, "ok"}, {75000, "s"}},
       {{1000, "ok"}, {75000, "s"}}, {{1000, "ok"}}},
      // A line that does not begin with its tag has none; lrc-kit trims the
      // line first.
      {"leading space", " [00:03.00]lead\n[00:01.00]ok", {{1000, "ok"}}, {{1000, "ok"}},
       {{1000, "ok"}, {3000, "lead"}}, {{1000, "ok"}}},
      // Tag names are case-sensitive everywhere: an upper-case offset moves
      // nothing.
      {"tag case", "[OFFSET:+1000]\n[00:03.00]x\n[Offset:500]\n[00:04.00]y", {{3000, "x"}, {4000, "y"}},
       {{3000, "x"}, {4000, "y"}}, {{3000, "x"}, {4000, "y"}}, {{3000, "x"}, {4000, "y"}}},
  };
  for (const DifferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = write(c.bytes);
    const NodeLines npm = npmParsers(file);
    EXPECT_EQ(ours(file), c.ours);
    EXPECT_EQ(npm.clrc, c.clrc);
    EXPECT_EQ(npm.lrckit, c.lrckit);
    EXPECT_EQ(ffmpegLines(file, nullptr), c.ffmpeg);
  }
}

// A negative offset makes the lines later, in FFmpeg as in ours. FFmpeg
// reads the value in microseconds rather than milliseconds, so only the
// direction is compared.
TEST_F(LrcReference, OffsetSignAgreesWithFfmpeg) {
  const fs::path later = write("[offset:-900000]\n[00:01.00]a\n");
  const fs::path sooner = write("[offset:900000]\n[00:10.00]a\n");
  const TimedLines laterOurs = ours(later), laterFf = ffmpegLines(later, nullptr);
  const TimedLines soonerOurs = ours(sooner), soonerFf = ffmpegLines(sooner, nullptr);
  ASSERT_EQ(laterOurs.size(), 1u);
  ASSERT_EQ(laterFf.size(), 1u);
  ASSERT_EQ(soonerOurs.size(), 1u);
  ASSERT_EQ(soonerFf.size(), 1u);
  EXPECT_EQ(laterOurs[0].first, 901000);
  EXPECT_GT(laterFf[0].first, 1000);
  EXPECT_EQ(soonerOurs[0].first, 0);
  EXPECT_LT(soonerFf[0].first, 10000);
}

}  // namespace
}  // namespace quor
