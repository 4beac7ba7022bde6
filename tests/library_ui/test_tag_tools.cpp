// The tag editor, the batch completion, the album lookup and the tag
// restore against real files (made with sox, lame and flac in the test run)
// and loopback servers with hand-written replies; what was written is read
// back with mutagen, metaflac and ffmpeg.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "LocalHttpServer.h"
#include "ReplayServer.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "TagFixtures.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "library/TagWriter.h"
#include "library_ui/AlbumLookup.h"
#include "library_ui/OnlineLookup.h"
#include "library_ui/TagBatch.h"
#include "library_ui/TagEditor.h"
#include "library_ui/TagRestore.h"

namespace fs = std::filesystem;
using namespace quor;
using quor::test::ReplayServer;
using quor::test::route;

namespace {

// Each test gets its own scratch folder with a one-second 440 Hz stereo WAV in it. backups is only
// a path here; the tests hand it to the code that writes tags. The helpers return values, where
// gtest's ASSERT macros cannot be used, so a failing encoder is reported by EXPECT and the test
// runs on with the path it got.
class TagToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::makeScratchDir("tagtools");
    ASSERT_FALSE(dir.empty());
    backups = dir / "tag-backups";
    wav = dir / "tone.wav";
    ASSERT_TRUE(test::runTool({"sox", "-n", "-r", "44100", "-c", "2", wav.string(), "synth", "1", "sine", "440"}));
  }
  void TearDown() override {
    // gtest runs TearDown even when an ASSERT in SetUp has failed, so dir can still be empty here.
    if (!dir.empty()) fs::remove_all(dir);
  }

  // Encodes a tone of its own, so two files can carry the same tags over different music by
  // passing another tone. The name may contain a subfolder, which must exist already. The tone is
  // first written as, say, a.mp3.wav beside the target and removed afterwards, so a folder lookup
  // finds nothing but the finished file.
  fs::path mp3(const std::string& name, std::vector<std::string> tagArgs = {}, const char* tone = "440") {
    const fs::path src = dir / (name + ".wav");
    test::runTool({"sox", "-n", "-r", "44100", "-c", "2", src.string(), "synth", "1", "sine", tone});
    std::vector<std::string> argv = {"lame", "--quiet", "-b", "128", "--id3v2-only"};
    argv.insert(argv.end(), tagArgs.begin(), tagArgs.end());
    argv.push_back(src.string());
    argv.push_back((dir / name).string());
    EXPECT_TRUE(test::runTool(argv)) << name;
    fs::remove(src);
    return dir / name;
  }

  // Encodes the shared tone.wav. Tags are given as NAME=value; with none, metaflac is not called
  // at all, since it would have no operation to carry out.
  fs::path flac(const std::string& name, std::vector<std::string> tags) {
    const fs::path out = dir / name;
    EXPECT_TRUE(test::runTool({"flac", "-s", "-f", wav.string(), "-o", out.string()}));
    std::vector<std::string> argv = {"metaflac"};
    for (const auto& t : tags) argv.push_back("--set-tag=" + t);
    argv.push_back(out.string());
    if (!tags.empty()) {
      EXPECT_TRUE(test::runTool(argv));
    }
    return out;
  }

  // The embedded front cover, byte for byte, by ffmpeg (MP3) or metaflac (FLAC).
  std::vector<unsigned char> embeddedCover(const fs::path& file) {
    const fs::path out = dir / "extracted.img";
    // The same output name serves every call, so the old picture goes first. Otherwise a file
    // without a cover would seem to hold the one extracted before it.
    fs::remove(out);
    if (file.extension() == ".flac")
      test::runTool({"metaflac", "--export-picture-to=" + out.string(), file.string()});
    else
      test::runTool({"ffmpeg", "-loglevel", "error", "-y", "-i", file.string(), "-an", "-c:v", "copy", "-f", "image2",
                     out.string()});
    return fs::exists(out) ? test::readFileBytes(out) : std::vector<unsigned char>{};
  }

  // sha256sum prints 64 hex digits followed by the file name; only the digits are kept, so digests
  // of different paths can be compared.
  std::string sha256(const fs::path& file) { return test::toolOutput({"sha256sum", file.string()}).substr(0, 64); }

  fs::path dir, backups, wav;
};

// Waits (bounded, not measured) until the condition holds, polling `step`.
template <class Cond, class Step>
bool until(Cond cond, Step step) {
  // 1500 rounds of 10 ms give at least 15 seconds before giving up. The step runs before the
  // condition is checked, so a result taken over by poll() counts in the same round. Where a
  // worker thread does everything by itself, the tests pass an empty step.
  for (int i = 0; i < 1500; ++i) {
    step();
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A JSON text holding arbitrary bytes, for the replay server's raw bodies.
std::string jsonBytes(const std::vector<unsigned char>& bytes) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "\\u%04x", b);
    out += buf;
  }
  return out + "\"";
}

// The reply is announced as image/jpeg whatever the bytes are. Real and random covers therefore
// differ in their content alone, not in their header.
std::string rawRoute(const std::vector<unsigned char>& bytes) {
  return "{\"status\":200,\"raw\":true,\"type\":\"image/jpeg\",\"body\":" + jsonBytes(bytes) + "}";
}

// The fixed seed yields the same bytes in every run. n must be at least 1, because the first byte
// is overwritten.
std::vector<unsigned char> randomBytes(size_t n) {
  std::mt19937 gen(7);
  std::vector<unsigned char> out(n);
  for (auto& b : out) b = static_cast<unsigned char>(gen());
  out[0] = 0x3c;  // not a JPEG or PNG signature
  return out;
}

// Gives an empty map when nothing was read. The at() calls in the tests then throw, which gtest
// reports as a failure of that test.
std::map<std::string, std::string> mutagenOf(const fs::path& f) {
  const auto all = test::mutagenTags({f});
  return all.empty() ? std::map<std::string, std::string>{} : all[0];
}

}  // namespace

// [SECTION] Tag editor

TEST_F(TagToolsTest, EditorMixedFieldsAndOnlyTypedFieldsAreWritten) {
  // Artist and album agree in both files, while the title differs and only a has a track number.
  // That gives one pair of mixed and one pair of equal fields to check.
  const fs::path a = mp3("a.mp3", {"--tt", "A", "--ta", "Band", "--tl", "Gemeinsam", "--tn", "3/12"});
  const fs::path b = mp3("b.mp3", {"--tt", "B", "--ta", "Band", "--tl", "Gemeinsam"});
  TagEditor editor;
  editor.makeTextures = false;
  editor.open({a, b});
  ASSERT_TRUE(editor.editorOpen);
  // The fields are addressed by index: 0 is the title, 2 the album, 5 the genre, 6 the track and 7
  // the track total. A mixed field shows an empty text, so only its flag tells it from a field
  // that is empty in all files.
  EXPECT_TRUE(editor.editFields[0].mixed);
  EXPECT_STREQ(editor.editFields[0].text, "");
  EXPECT_FALSE(editor.editFields[2].mixed);
  EXPECT_STREQ(editor.editFields[2].text, "Gemeinsam");
  EXPECT_TRUE(editor.editFields[6].mixed);  // 3 against none

  std::snprintf(editor.editFields[5].text, 256, "Jazz");
  // Writing into the text buffer does not mark the field by itself; fieldEdited() tells the editor
  // that it was typed into, and the save goes by that.
  editor.fieldEdited(5);
  editor.startSave(backups);
  ToolFrame frame;
  // poll() is called again and again, as a drawing loop would do it. It also reports the written
  // files in frame.touched, which is checked below in the order they were opened.
  ASSERT_TRUE(until([&] { return !editor.saving(); }, [&] { editor.poll(frame); }));
  EXPECT_FALSE(editor.editorOpen);  // no error: closed
  EXPECT_EQ(frame.touched, (std::vector<fs::path>{a, b}));
  const auto ta = mutagenOf(a), tb = mutagenOf(b);
  EXPECT_EQ(ta.at("title"), "A");
  EXPECT_EQ(tb.at("title"), "B");
  EXPECT_EQ(ta.at("genre"), "Jazz");
  EXPECT_EQ(tb.at("genre"), "Jazz");
  // The track field was mixed and left alone, so a keeps its 3 of 12. b never had a number, which
  // the reader reports as 0.
  EXPECT_EQ(ta.at("track"), "3");
  EXPECT_EQ(ta.at("trackTotal"), "12");
  EXPECT_EQ(tb.at("track"), "0");
  EXPECT_EQ(tb.at("album"), "Gemeinsam");
  EXPECT_TRUE(findLatestBackup(a, backups));
  EXPECT_TRUE(findLatestBackup(b, backups));

  // One file: an emptied text is written empty, a typed 3/12 as 3, an
  // emptied number as 0; a file that cannot be written reports its line.
  const fs::path wavCopy = dir / "x.wav";
  fs::copy_file(wav, wavCopy);
  editor.open({a});
  editor.editFields[2].text[0] = 0;
  editor.fieldEdited(2);
  std::snprintf(editor.editFields[6].text, 256, "3/12");
  editor.fieldEdited(6);
  editor.editFields[7].text[0] = 0;
  editor.fieldEdited(7);
  // Added after open(), so the fields were filled from a alone, yet the save covers both files.
  editor.editorFiles.push_back(wavCopy);
  editor.startSave(backups);
  ASSERT_TRUE(until([&] { return !editor.saving(); }, [&] { editor.poll(frame); }));
  // One refused file keeps the window open with its line of text. The other file is written all
  // the same, as the tags read back from a show.
  EXPECT_TRUE(editor.editorOpen);
  EXPECT_EQ(editor.editorMessage, "x.wav: In dieses Format kann Quorvant keine Tags schreiben (nur MP3 und FLAC).\n");
  const auto t2 = mutagenOf(a);
  EXPECT_EQ(t2.at("album"), "");
  EXPECT_EQ(t2.at("track"), "3");
  EXPECT_EQ(t2.at("trackTotal"), "0");
  EXPECT_EQ(t2.at("genre"), "Jazz");

  // An Ogg file in an English interface: the line reads in English.
  const fs::path ogg = dir / "lied.ogg";
  // Only the name says Ogg, the bytes are still the WAV. That is enough here, as the file is
  // refused rather than written.
  fs::copy_file(wav, ogg);
  applyUiLanguage(2);
  editor.open({ogg});
  std::snprintf(editor.editFields[0].text, 256, "Neu");
  editor.fieldEdited(0);
  editor.startSave(backups);
  ASSERT_TRUE(until([&] { return !editor.saving(); }, [&] { editor.poll(frame); }));
  // Back to German before anything else is compared, since the other tests expect German texts.
  // The message still reads in English, so it was put together during the save and is not
  // translated when read.
  applyUiLanguage(1);
  EXPECT_EQ(editor.editorMessage, "lied.ogg: Quorvant cannot write tags in this format (only MP3 and FLAC).\n");
}

TEST_F(TagToolsTest, EditorProposalsCoversAndLateResults) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  test::ScopedEnv noOverride("QUORVANT_MUSICBRAINZ_API", nullptr);
  const fs::path jpeg = test::tagFixture("cover.jpg");
  ASSERT_FALSE(jpeg.empty());
  const auto jpegBytes = test::readFileBytes(jpeg);
  // The release id rel-1 returns in the path of the cover route below. The length of 1000 ms fits
  // the one-second tone, and the file has neither album nor genre, so both can be filled from this
  // answer.
  const std::string recordings =
      R"({"recordings":[{"id":"r1","score":100,"title":"Lied","length":1000,"artist-credit":[{"name":"Band"}],)"
      R"("tags":[{"name":"jazz","count":2}],"releases":[{"id":"rel-1","title":"Platte","date":"2001"}]}]})";
  // Left open after the last key on purpose: the test appends the cover reply and the closing
  // brace, and so swaps the picture while the other routes stay the same.
  const std::string routes = "{\"/ws/2/recording\":" + route(recordings) + ",\"/search\":" +
                             route(R"({"results":[]})") + ",\"/release/rel-1/front-500\":";
  server.setRoutes(routes + rawRoute(jpegBytes) + "}");
  const fs::path f = mp3("f.mp3", {"--tt", "Lied", "--ta", "Band"});

  TagEditor editor;
  editor.makeTextures = false;
  // One loopback server stands in for all three services and tells them apart by the path of the
  // request.
  editor.bases = {server.base(), server.base(), server.base()};
  ToolFrame frame;
  editor.open({f});
  editor.startSearch();
  // Two stages have to end: the search, and then the download of the cover for the candidate it
  // selected. Waiting for the search alone would check the picture too early.
  ASSERT_TRUE(until([&] { return !editor.searching() && !editor.coverLoading(); }, [&] { editor.poll(frame); }));
  ASSERT_FALSE(editor.candidates.empty());
  EXPECT_EQ(editor.selectedCandidate, 0);
  // The first candidate is applied without a click. A proposal is ticked in advance where the file
  // has no value, so album and genre are taken and the existing title is kept.
  EXPECT_EQ(editor.editFields[2].proposal, "Platte");
  EXPECT_TRUE(editor.editFields[2].take);   // empty album
  EXPECT_FALSE(editor.editFields[0].take);  // the title is set
  EXPECT_TRUE(editor.editFields[5].take);
  EXPECT_TRUE(editor.proposedCoverDecoded);
  EXPECT_TRUE(editor.takeCover);  // the file has no cover
  editor.startSave(backups);
  ASSERT_TRUE(until([&] { return !editor.saving(); }, [&] { editor.poll(frame); }));
  EXPECT_EQ(editor.editorMessage, "");
  // Equal bytes prove that the picture is stored as it was served, without being encoded again.
  EXPECT_EQ(embeddedCover(f), jpegBytes);
  EXPECT_EQ(mutagenOf(f).at("album"), "Platte");
  EXPECT_EQ(mutagenOf(f).at("genre"), "Jazz");

  // 101 bytes that are no picture: no proposed cover, nothing ticked, and a
  // save (with "Cover entfernen" off) keeps the file's cover.
  server.setRoutes(routes + rawRoute(randomBytes(101)) + "}");
  // Opening the file again reads it afresh, so the cover just written now counts as the file's
  // own.
  editor.open({f});
  EXPECT_TRUE(editor.anyFileHasCover);
  editor.startSearch();
  ASSERT_TRUE(until([&] { return !editor.searching() && !editor.coverLoading(); }, [&] { editor.poll(frame); }));
  EXPECT_FALSE(editor.proposedCoverDecoded);
  EXPECT_TRUE(editor.proposedCoverBytes.empty());
  editor.takeAllProposals();
  EXPECT_FALSE(editor.takeCover);
  editor.startSave(backups);
  ASSERT_TRUE(until([&] { return !editor.saving(); }, [&] { editor.poll(frame); }));
  EXPECT_EQ(embeddedCover(f), jpegBytes);

  // "Cover entfernen" drops it.
  editor.open({f});
  editor.removeCover = true;
  editor.startSave(backups);
  ASSERT_TRUE(until([&] { return !editor.saving(); }, [&] { editor.poll(frame); }));
  EXPECT_EQ(mutagenOf(f).at("hasCover"), "0");

  // A result arriving after the editor was reopened for other files is dropped.
  server.setRoutes("{\"/ws/2/recording\":" + route(recordings, 1.5) + "}");
  const fs::path g = mp3("g.mp3", {"--tt", "Anderes"});
  // The earlier searches in this test did ask /search, so only the requests from this index on may
  // be judged.
  const size_t before = server.requests().size();
  editor.open({f});
  editor.startSearch();
  // The delayed answer for f is still on its way here. The editor gives up that search at once, so
  // searching() is already false, while the old task stays parked until it has ended.
  editor.open({g});
  EXPECT_FALSE(editor.searching());
  // Once no task is parked, the late answer has had its chance to do harm, and the checks below
  // mean something.
  ASSERT_TRUE(until([&] { return editor.parkedTasks() == 0; }, [&] { editor.poll(frame); }));
  EXPECT_TRUE(editor.candidates.empty());
  EXPECT_EQ(editor.selectedCandidate, -1);
  EXPECT_EQ(editor.editorMessage, "");
  EXPECT_STREQ(editor.editFields[0].text, "Anderes");
  // Cancelled after MusicBrainz: no iTunes request follows.
  const auto seen = server.requests();
  // rfind with position 0 matches only at the start of the target, so it works as a test for the
  // prefix.
  for (size_t i = before; i < seen.size(); ++i) EXPECT_EQ(seen[i].target.rfind("/search", 0), std::string::npos);
}

// [SECTION] Batch completion

TEST_F(TagToolsTest, BatchProposesWritesAndKeepsThePace) {
  std::mutex m;
  // Filled by the server's handler and read by the test, hence the mutex around each access.
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> mbStarts;
  test::LocalHttpServer server([&](const test::HttpRequestSeen& r, test::HttpConnection& c) {
    const bool mb = r.target.rfind("/ws/2/recording", 0) == 0;
    if (mb) {
      std::lock_guard lock(m);
      mbStarts.push_back({r.target, std::chrono::steady_clock::now()});
    }
    // The title in the request decides the answer. Eins brings a genre the file lacks, Zwei a
    // match with nothing new, and Drei an empty list. Whatever is not a recording search gets the
    // empty iTunes result.
    std::string body = R"({"results":[]})";
    if (mb && r.target.find("Eins") != std::string::npos)
      body = R"({"recordings":[{"id":"r1","score":100,"title":"Eins","length":1000,"artist-credit":[{"name":"Band"}],)"
             R"("tags":[{"name":"rock","count":1}],"releases":[]}]})";
    else if (mb && r.target.find("Zwei") != std::string::npos)
      body = R"({"recordings":[{"id":"r2","score":100,"title":"Zwei","length":1000,"artist-credit":[{"name":"Band"}],)"
             R"("releases":[]}]})";
    else if (mb)
      body = R"({"recordings":[]})";
    c.respond(200, body, {{"Content-Type", "application/json"}});
  });
  ASSERT_TRUE(server.ok());
  test::ScopedEnv noOverride("QUORVANT_MUSICBRAINZ_API", nullptr);
  // The trailing slash is cut off because the request paths start with one themselves.
  const std::string base = server.url("/").substr(0, server.url("/").size() - 1);
  const fs::path one = mp3("1.mp3", {"--tt", "Eins", "--ta", "Band"});
  const fs::path two = mp3("2.mp3", {"--tt", "Zwei", "--ta", "Band", "--tg", "Pop"});
  const fs::path three = mp3("3.mp3", {"--tt", "Drei", "--ta", "Band"});
  const std::string twoBefore = sha256(two);

  TagBatch batch;
  batch.bases = {base, base, base};
  batch.open({one, two, three});
  ToolFrame frame;
  // The search runs on the batch's own thread, so there is nothing to poll. The rows are shared
  // with that thread and are read under batchMutex.
  ASSERT_TRUE(until([&] { return batch.batchDone == 3; }, [] {}));
  {
    std::lock_guard lock(batch.batchMutex);
    EXPECT_EQ(batch.batchItems[0].status, "Vorschlag");
    EXPECT_TRUE(batch.batchItems[0].selected);
    EXPECT_EQ(describeTagChanges(batch.batchItems[0].current, batch.batchItems[0].proposed, false), "Genre");
    // The second file has no album, yet it counts as complete: the candidate names no release and
    // so offers nothing for the gap.
    EXPECT_EQ(batch.batchItems[1].status, "schon vollständig");
    EXPECT_FALSE(batch.batchItems[1].selected);
    EXPECT_EQ(batch.batchItems[2].status, "nichts gefunden");
    EXPECT_FALSE(batch.batchItems[2].hasCandidate);
  }
  {
    std::lock_guard lock(m);
    // One recording request per file, so three arrivals leave two gaps to measure.
    ASSERT_EQ(mbStarts.size(), 3u);
    for (size_t i = 1; i < mbStarts.size(); ++i)
      // The client starts them 1.1 s apart; their arrival here moves with how
      // late a loaded machine runs each side, while without the pace they
      // would come at once.
      EXPECT_GE(mbStarts[i].second - mbStarts[i - 1].second, std::chrono::milliseconds(700));
  }
  // Opening another batch while a write runs does nothing.
  batch.startWrite(backups, nullptr);
  batch.open({three});
  ASSERT_TRUE(until([&] { return !batch.batchWriting; }, [] {}));
  // Assigning an empty jthread requests a stop and joins the old thread, so the worker has ended
  // before the rows and files are checked.
  batch.batchThread = std::jthread();
  {
    std::lock_guard lock(batch.batchMutex);
    // Had the second open() taken effect, there would be one row instead of three.
    ASSERT_EQ(batch.batchItems.size(), 3u);
    EXPECT_EQ(batch.batchItems[0].status, "gespeichert ✓");
    // A written row loses its candidate and its tick, so it no longer counts as something to save.
    EXPECT_FALSE(batch.batchItems[0].hasCandidate);
    EXPECT_FALSE(batch.batchItems[0].selected);
  }
  EXPECT_EQ(mutagenOf(one).at("genre"), "Rock");
  EXPECT_EQ(mutagenOf(one).at("title"), "Eins");
  // A row that was not ticked leaves its file unchanged to the last byte.
  EXPECT_EQ(sha256(two), twoBefore);
}

TEST_F(TagToolsTest, BatchReopenedDuringASearchDoesNotWaitForTheAnswer) {
  // Set on the server's side only after the three-second pause. If it is still false after the
  // reopening, the batch did not wait for the slow answer.
  std::atomic<bool> answered{false};
  test::LocalHttpServer server([&](const test::HttpRequestSeen& r, test::HttpConnection& c) {
    if (r.target.rfind("/ws/2/recording", 0) == 0 && r.target.find("Langsam") != std::string::npos) {
      c.pause(3000);
      answered = true;
    }
    c.respond(200, R"({"recordings":[],"results":[]})", {{"Content-Type", "application/json"}});
  });
  ASSERT_TRUE(server.ok());
  test::ScopedEnv noOverride("QUORVANT_MUSICBRAINZ_API", nullptr);
  const std::string base = server.url("/").substr(0, server.url("/").size() - 1);
  const fs::path slow = mp3("slow.mp3", {"--tt", "Langsam", "--ta", "Band"});
  const fs::path next = mp3("next.mp3", {"--tt", "Weiter", "--ta", "Band"});
  TagBatch batch;
  batch.bases = {base, base, base};
  // The same file twice leaves the search with a second row to do, so it is stopped in the middle
  // of its work and not at its end.
  batch.open({slow, slow});
  // Makes sure the request has reached the server, so that closing and reopening hit a transfer in
  // flight.
  ASSERT_TRUE(server.waitForRequests(1));
  ToolFrame frame;
  batch.close(frame);
  EXPECT_FALSE(batch.batchOpen);
  batch.open({next});  // stops and joins the search: the transfer in flight ends at once
  EXPECT_FALSE(answered);
  {
    std::lock_guard lock(batch.batchMutex);
    ASSERT_EQ(batch.batchItems.size(), 1u);
    EXPECT_EQ(batch.batchItems[0].path, next);
  }
  ASSERT_TRUE(until([&] { return batch.batchDone == 1; }, [] {}));
  // Declared after batch, so the lock is released before batch is destroyed.
  std::lock_guard lock(batch.batchMutex);
  EXPECT_EQ(batch.batchItems[0].status, "nichts gefunden");
}

// [SECTION] Album lookup

TEST_F(TagToolsTest, AlbumLookupMatchesTwoDiscsAndWritesCovers) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  // The album lookup takes its server addresses from the environment, where the editor and the
  // batch have a bases member.
  test::ScopedEnv mbEnv("QUORVANT_MUSICBRAINZ_API", server.base());
  test::ScopedEnv caaEnv("QUORVANT_COVERART_API", server.base());
  const auto jpegBytes = test::readFileBytes(test::tagFixture("cover.jpg"));
  ASSERT_FALSE(jpegBytes.empty());
  const std::string releases =
      R"({"releases":[{"id":"rel-2d","score":100,"title":"X","track-count":6,"date":"2003-01-01","country":"DE",)"
      R"("artist-credit":[{"name":"Band"}],"media":[{"format":"CD"},{"format":"CD"}]}]})";
  // Six tracks over two discs, with the numbers starting again at 1 on the second. A track number
  // alone is therefore ambiguous, and the disc has to be written with it.
  const std::string detail =
      R"({"id":"rel-2d","title":"X","date":"2003","artist-credit":[{"name":"Band"}],"media":[)"
      R"({"position":1,"tracks":[{"number":"1","title":"Eins","length":1000}]},)"
      R"({"position":2,"tracks":[{"number":"1","title":"Zwei"},{"number":"2","title":"Drei"},)"
      R"({"number":"3","title":"Vier"},{"number":"4","title":"Sechs"},{"number":"5","title":"Fünf","length":187000}]}]})";
  const std::string routes =
      "{\"/ws/2/release\":" + route(releases) + ",\"/ws/2/release/rel-2d\":" + route(detail) + ",\"/release/rel-2d/front-500\":";
  server.setRoutes(routes + rawRoute(jpegBytes) + "}");
  fs::create_directory(dir / "album");
  const fs::path a = mp3("album/a.mp3", {"--tt", "Eins", "--ta", "Band", "--tl", "X"});
  const fs::path b = mp3("album/b.mp3", {"--tt", "Fünf", "--ta", "Band", "--tl", "X"});
  // The odd one out: its title is on neither disc, and its album Y is outvoted by the two files
  // that say X.
  const fs::path c = flac("album/c.flac", {"TITLE=Ganz anderes", "ALBUM=Y", "ALBUMARTIST=Band"});

  AlbumLookup lookup;
  lookup.openForFolder(dir / "album");
  ASSERT_TRUE(lookup.albumOpen);
  // Takes albumMutex for one read and lets it go on return. Do not call it inside a block that
  // already holds the lock; those blocks read lookup.phase directly.
  auto phase = [&] {
    std::lock_guard lock(lookup.albumMutex);
    return lookup.phase;
  };
  ASSERT_TRUE(until([&] { return !albumPhaseBusy(phase()); }, [] {}));
  {
    std::lock_guard lock(lookup.albumMutex);
    ASSERT_EQ(lookup.phase, Ready);
    EXPECT_EQ(lookup.albumText, "X");  // X, X, Y
    EXPECT_EQ(lookup.artistText, "Band");
    EXPECT_TRUE(lookup.embedCover);  // a file without a cover
    ASSERT_EQ(lookup.files.size(), 3u);
    EXPECT_EQ(lookup.files[0].path, a);
    ASSERT_TRUE(lookup.detail);
    // Checked before it is used as an index in the next statement, as -1 means that no track was
    // assigned. The label then shows disc 2, track 5, and 187000 ms as 3:07.
    ASSERT_GE(lookup.files[1].trackIndex, 0);
    EXPECT_EQ(releaseTrackLabel(lookup.detail->tracks[lookup.files[1].trackIndex], lookup.detail->discCount),
              "2-5. Fünf  (3:07)");
    EXPECT_EQ(lookup.files[2].trackIndex, -1);  // no track fits
    EXPECT_FALSE(lookup.files[2].selected);
    EXPECT_TRUE(lookup.files[0].selected);
  }
  const auto seen = server.requests(2);
  ASSERT_GE(seen.size(), 1u);
  // The search text is built from album, artist and the number of files, here 3.
  EXPECT_NE(seen[0].target.find(urlEncode(releaseQueryText(AlbumQuery{"X", "Band", 3}))), std::string::npos)
      << seen[0].target;

  const std::string cBefore = sha256(c);
  lookup.startSave(backups, nullptr);
  // Waits for Saved itself, because Ready does not count as busy either and a wait for "not busy"
  // could end before the save does.
  ASSERT_TRUE(until([&] { return phase() == Saved; }, [] {}));
  {
    std::lock_guard lock(lookup.albumMutex);
    EXPECT_EQ(lookup.files[0].message, "gespeichert ✓");
    EXPECT_EQ(lookup.files[1].message, "gespeichert ✓");
    EXPECT_EQ(lookup.files[2].message, "");
    EXPECT_TRUE(lookup.files[1].tags.hasCover);
  }
  EXPECT_EQ(sha256(c), cBefore);  // unassigned: never written
  EXPECT_EQ(embeddedCover(a), jpegBytes);
  EXPECT_EQ(embeddedCover(b), jpegBytes);
  const auto tb = mutagenOf(b);
  EXPECT_EQ(tb.at("disc"), "2");
  EXPECT_EQ(tb.at("discTotal"), "2");
  EXPECT_EQ(tb.at("track"), "5");
  // The total counts the tracks of disc 2, not the six of the whole release.
  EXPECT_EQ(tb.at("trackTotal"), "5");
  EXPECT_EQ(tb.at("year"), "2003");
  EXPECT_EQ(tb.at("albumArtist"), "Band");

  // 101 random bytes served as the cover leave the pictures as they are.
  server.setRoutes(routes + rawRoute(randomBytes(101)) + "}");
  lookup.open({a, b}, "X", "");
  ASSERT_TRUE(until([&] { return !albumPhaseBusy(phase()); }, [] {}));
  {
    std::lock_guard lock(lookup.albumMutex);
    ASSERT_EQ(lookup.phase, Ready);
    EXPECT_FALSE(lookup.embedCover);  // every file has a cover now
    EXPECT_FALSE(lookup.files[0].selected);  // nothing would change
    lookup.embedCover = true;
    // Setting the flag does not tick anything; this call works the ticks out again. It runs here
    // with albumMutex held by the caller. With the cover wanted, files whose tags already fit have
    // something to write again.
    lookup.coverOptionChanged();
    EXPECT_TRUE(lookup.files[0].selected);
  }
  lookup.startSave(backups, nullptr);
  // An unusable picture does not fail the save: it still ends in Saved, and the old covers stay.
  ASSERT_TRUE(until([&] { return phase() == Saved; }, [] {}));
  EXPECT_EQ(embeddedCover(a), jpegBytes);
  EXPECT_EQ(embeddedCover(b), jpegBytes);
}

TEST_F(TagToolsTest, AlbumLookupWithoutAlbumTextIsUnreachable) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  test::ScopedEnv mbEnv("QUORVANT_MUSICBRAINZ_API", server.base());
  const fs::path a = mp3("a.mp3");
  AlbumLookup lookup;
  lookup.open({a}, "", "");
  auto phase = [&] {
    std::lock_guard lock(lookup.albumMutex);
    return lookup.phase;
  };
  ASSERT_TRUE(until([&] { return !albumPhaseBusy(phase()); }, [] {}));
  // With neither album nor artist the lookup ends in Unreachable, not in NoMatch.
  EXPECT_EQ(phase(), Unreachable);
  // The same object can search again from that state. With an album text the search ends in
  // NoMatch.
  lookup.restartSearch("Nichts", "");
  ASSERT_TRUE(until([&] { return !albumPhaseBusy(phase()); }, [] {}));
  EXPECT_EQ(phase(), NoMatch);
}

// A release whose medium claims the position two billion once made the lookup
// ask for 8 GB and abort. In a child under a 5 GB address-space limit (so a
// huge allocation fails at once instead of filling the machine) the lookup
// ends as an unreadable answer instead.
TEST_F(TagToolsTest, AlbumLookupSurvivesAHugeDiscPosition) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  test::ScopedEnv mbEnv("QUORVANT_MUSICBRAINZ_API", server.base());
  const std::string releases = R"({"releases":[{"id":"rel-h","score":100,"title":"X","track-count":1}]})";
  const std::string detail = R"({"id":"rel-h","title":"X","media":[{"position":2000000000,)"
                             R"("tracks":[{"number":"1","title":"Eins"}]}]})";
  server.setRoutes("{\"/ws/2/release\":" + route(releases) + ",\"/ws/2/release/rel-h\":" + route(detail) + "}");
  const fs::path a = mp3("a.mp3", {"--tt", "Eins", "--ta", "Band", "--tl", "X"});
  // Forked before the lookup exists, because only the calling thread lives on in the child and a
  // worker started earlier would be missing there. The server's threads stay in the parent and
  // answer the child over loopback.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{5000000000ull, 5000000000ull};
    // The exit code carries the result to the parent: 0 for the expected end, 2 if the limit could
    // not be set, 3 for a lookup that did not settle or settled differently. _exit() skips the
    // exit handlers and static destructors the child has inherited from the test program.
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    AlbumLookup lookup;
    lookup.open({a}, "X", "Band");
    auto phase = [&] {
      std::lock_guard lock(lookup.albumMutex);
      return lookup.phase;
    };
    const bool settled = until([&] { return !albumPhaseBusy(phase()); }, [] {});
    ::_exit(settled && phase() == Unreachable ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An abort in the child ends it by a signal, which fails here with the signal's number instead
  // of passing for an exit code.
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// [SECTION] Tag restore

TEST_F(TagToolsTest, RestoreBringsBackTheFileAndReportsTheFirstFailure) {
  const fs::path f = mp3("f.mp3", {"--tt", "Original", "--ta", "Band"});
  const std::string original = sha256(f);
  TrackTags changed = readTags(f);
  changed.title = "Geändert";
  // writeTags() returns an error text, empty on success, and leaves a backup of the former tags in
  // backups.
  ASSERT_EQ(writeTags(f, changed, {}, backups), "");
  ASSERT_NE(sha256(f), original);
  RestoreResult r = runRestoreJob({{f}, backups});
  EXPECT_EQ(r.restoredCount, 1);
  EXPECT_EQ(r.firstError, "");
  EXPECT_EQ(r.pathsWithBackup, (std::vector<fs::path>{f}));
  // The digest shows that the whole file is back as it was, not just its title.
  EXPECT_EQ(sha256(f), original);
  // Back at the start: the restore's own backup is not taken back again.
  r = runRestoreJob({{f}, backups});
  EXPECT_EQ(restoreToast(r), "Keine Sicherung der Tags gefunden.");
  EXPECT_EQ(sha256(f), original);

  // Two edits, the newer backup cut off: passed over with a note, the
  // older one restores.
  const fs::path d = mp3("d.mp3", {"--tt", "D"});
  const std::string dOriginal = sha256(d);
  ASSERT_EQ(writeTags(d, changed, {}, backups), "");
  changed.album = "Noch eins";
  // The second backup holds the state after the first edit. Since it is the damaged one, the
  // restore goes straight to the original and not to the step in between.
  ASSERT_EQ(writeTags(d, changed, {}, backups), "");
  const fs::path cut = *findLatestBackup(d, backups);
  fs::resize_file(cut, fs::file_size(cut) - 10);
  r = runRestoreJob({{d}, backups});
  EXPECT_EQ(sha256(d), dOriginal);
  EXPECT_EQ(restoreToast(r), "Tags wiederhergestellt: 1 – Beschädigte Sicherungen übersprungen: 1");
  // changed is used again below, where just the title is meant to differ.
  changed.album.clear();

  // Three files, two with backups, one of those changed since.
  const fs::path a = mp3("a.mp3", {"--tt", "A"});
  const fs::path b = mp3("b.mp3", {"--tt", "B"});
  const fs::path c = mp3("c.mp3", {"--tt", "C"});
  ASSERT_EQ(writeTags(a, changed, {}, backups), "");
  ASSERT_EQ(writeTags(b, changed, {}, backups), "");
  const fs::path other = mp3("other.mp3", {"--tt", "B"}, "880");
  // Puts different music with the same title under the old path. The backup is still found by that
  // path, but it belongs to the 440 Hz tone.
  fs::rename(other, b);
  r = runRestoreJob({{a, b, c}, backups});
  EXPECT_EQ(r.restoredCount, 1);
  // b is listed although its restore was refused: the list tells who has a backup, not who was
  // restored. c has none and is missing.
  EXPECT_EQ(r.pathsWithBackup, (std::vector<fs::path>{a, b}));
  EXPECT_EQ(r.firstError,
            "b.mp3: Die Musik in der Datei hat sich seit der Sicherung geändert – die Tags passen nicht mehr dazu.");
  // An error takes the place of the count in the toast, even though one file was restored.
  EXPECT_EQ(restoreToast(r), r.firstError);
  EXPECT_EQ(mutagenOf(a).at("title"), "A");

  r = runRestoreJob({{c}, backups});
  EXPECT_TRUE(r.pathsWithBackup.empty());
  EXPECT_EQ(restoreToast(r), "Keine Sicherung der Tags gefunden.");
}
