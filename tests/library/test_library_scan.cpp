// The folder scan over trees of tool-made files: what it admits (against
// find), what a rescan keeps, re-reads and drops, and folders it may not read.
#include "library/Library.h"
#include "library/TagWriter.h"

#include "app/base/Log.h"

#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "TagFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace quor {
namespace {
namespace fs = std::filesystem;

// Waits for the running scan to end (bounded; a hang fails the test).
bool waitForScan(const Library& lib) {
  for (int i = 0; i < 6000 && lib.isScanning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !lib.isScanning();
}

void copyFixture(const std::string& name, const fs::path& to) {
  const fs::path from = test::tagFixture(name);
  ASSERT_FALSE(from.empty()) << name;
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::set<std::string> pathsOf(const LibrarySnapshot& s) {
  std::set<std::string> out;
  for (const LibraryTrack& t : s) out.insert(t.path.string());
  return out;
}

// find's view of the folders: regular files and links to them (not entering
// linked folders), with a playable extension.
std::set<std::string> findAudio(const std::vector<fs::path>& folders) {
  std::set<std::string> out;
  for (const fs::path& f : folders) {
    std::istringstream in(test::toolOutput({"find", f.string(), "-xtype", "f"}));
    for (std::string line; std::getline(in, line);) {
      std::string ext = fs::path(line).extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      static const std::set<std::string> playable = {".mp3", ".flac", ".wav", ".ogg", ".oga",
                                                     ".opus", ".m4a", ".aac", ".mp4"};
      if (playable.count(ext)) out.insert(line);
    }
  }
  return out;
}

struct Tree {
  fs::path root = test::makeScratchDir("library-scan");
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

bool scannedCountOk(const Library& lib, const LibrarySnapshot& snap) {
  return lib.scannedCount() == int32_t(snap.size());
}

TEST(LibraryScan, AdmitsWhatFindFindsOnceWithItsTags) {
  Tree tree;
  const fs::path a = tree.root / "a", b = tree.root / "b";
  copyFixture("lame-cbr.mp3", a / "one.mp3");
  copyFixture("tagged.flac", a / "two.flac");
  copyFixture("tagged.ogg", a / "sub" / "three.ogg");
  copyFixture("eyed3-24.mp3", a / "sub" / "LOUD.MP3");
  copyFixture("aac.m4a", b / "four.m4a");
  copyFixture("tagged.opus", b / "deep" / "er" / "five.opus");
  std::ofstream(a / "notes.txt") << "x";
  copyFixture("lame-cbr.mp3", a / "one.mp3.quorvant-tmp");  // an interrupted tag write's copy
  fs::create_directory_symlink(a / "sub", b / "linked-folder");  // not entered
  fs::create_symlink(a / "one.mp3", b / "linked.mp3");           // followed
  ASSERT_EQ(::mkfifo((b / "pipe.mp3").c_str(), 0600), 0);      // not a regular file
  fs::create_directory(b / "folder.mp3");

  const fs::path data = tree.root / "data";
  Library lib(data);
  EXPECT_EQ(lib.generation(), 0u);
  // The nested folder comes after its parent: its files are met once, as
  // reached through the parent.
  lib.addFolder(a);
  ASSERT_TRUE(waitForScan(lib));
  lib.addFolder(b);
  ASSERT_TRUE(waitForScan(lib));
  lib.addFolder(a / "sub");
  lib.addFolder(a);  // listed already
  lib.addFolder(tree.root.string() + "//a");  // the same folder
  lib.addFolder(a.string() + "/");           // another folder, the same files
  ASSERT_TRUE(waitForScan(lib));
  if (lib.rescanPending) {
    lib.startScan();
    ASSERT_TRUE(waitForScan(lib));
  }
  const std::vector<fs::path> folders = lib.folders();
  EXPECT_EQ(folders, (std::vector<fs::path>{a, b, a / "sub", a.string() + "/"}));

  const auto snap = lib.snapshot();
  EXPECT_EQ(pathsOf(*snap), findAudio({a, b}));
  EXPECT_EQ(scannedCountOk(lib, *snap), true);
  EXPECT_TRUE(std::is_sorted(snap->begin(), snap->end(),
                             [](const LibraryTrack& x, const LibraryTrack& y) { return comparePaths(x.path, y.path) < 0; }));
  std::vector<fs::path> files;
  for (const LibraryTrack& t : *snap) files.push_back(t.path);
  const auto expected = test::mutagenTags(files);
  ASSERT_EQ(expected.size(), snap->size());
  for (size_t i = 0; i < snap->size(); ++i) {
    const LibraryTrack& t = (*snap)[i];
    SCOPED_TRACE(t.path.string());
    EXPECT_EQ(t.tags, readTags(t.path));
    EXPECT_EQ(t.tags.title, expected[i].at("title"));
    EXPECT_EQ(t.tags.artist, expected[i].at("artist"));
    int64_t mtime;
    uint64_t size;
    fileStamp(t.path, mtime, size);
    EXPECT_EQ(t.mtime, mtime);
    EXPECT_EQ(t.size, size);
    EXPECT_GT(t.addedAt, 1.6e9);
  }
  const LibraryTrack* linked = findTrack(*snap, b / "linked.mp3");
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->tags.title, "Lame Title");
  EXPECT_EQ(findTrack(*snap, b / "one.mp3"), nullptr);
  EXPECT_EQ(findTrack(*snap, a / "one.mp3.quorvant-tmp"), nullptr);

  // Removing a folder takes its tracks with the next publish.
  lib.removeFolder(b);
  ASSERT_TRUE(waitForScan(lib));
  EXPECT_EQ(pathsOf(*lib.snapshot()), findAudio({a}));
}

TEST(LibraryScan, TextsNamedLikeSongsAreNoTracks) {
  Tree tree;
  // A link named like a song to a text outside the music folders (as a
  // downloaded archive may hold one), and a text named .mp3: no tracks.
  // Everything that may be audio stays, even when the reader makes little
  // of it.
  const fs::path a = tree.root / "a", outside = tree.root / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "notes.txt") << "Bitte zuerst lesen: Größe, Länge\n\tZeile zwei\r\n";
  copyFixture("lame-cbr.mp3", a / "real.mp3");
  fs::create_symlink(outside / "notes.txt", a / "planted.mp3");
  std::ofstream(a / "readme.mp3") << "Dies ist keine Musik.\n";
  {
    // Some text in front of MPEG audio, as some downloads have it.
    std::ifstream in(test::tagFixture("lame-notag-cbr.mp3"), std::ios::binary);
    std::ofstream(a / "junk-first.mp3", std::ios::binary) << "HTTP/1.0 200 OK\r\n\r\n" << in.rdbuf();
  }
  std::ofstream(a / "empty.mp3").flush();
  copyFixture("aac.m4a", a / "aac.mp3");
  const fs::path data = tree.root / "data";
  Library lib(data);
  lib.addFolder(a);
  ASSERT_TRUE(waitForScan(lib));
  const auto snap = lib.snapshot();
  EXPECT_EQ(pathsOf(*snap), (std::set<std::string>{(a / "aac.mp3").string(), (a / "empty.mp3").string(),
                                                    (a / "junk-first.mp3").string(), (a / "real.mp3").string()}));
  EXPECT_TRUE(scannedCountOk(lib, *snap));
}

TEST(LibraryScan, TidiesWhatInterruptedTagWritesLeft) {
  Tree tree;
  const fs::path a = tree.root / "a";
  // A copy left by a killed save, one beside a file whose save runs now,
  // one without its music file and a folder of that name; and a file with
  // two names whose audio move was cut off half-way.
  copyFixture("lame-cbr.mp3", a / "one.mp3");
  copyFixture("lame-cbr.mp3", a / "one.mp3.quorvant-tmp");
  copyFixture("lame-cbr.mp3", a / "busy.mp3");
  copyFixture("lame-cbr.mp3", a / "busy.mp3.quorvant-tmp");
  copyFixture("lame-cbr.mp3", a / "gone.mp3.quorvant-tmp");
  fs::create_directories(a / "folder.mp3.quorvant-tmp");
  copyFixture("lame-cbr.mp3", a / "folder.mp3");
  copyFixture("lame-cbr.mp3", a / "linked.mp3");
  fs::create_hard_link(a / "linked.mp3", a / "linked-too.mp3");
  const std::string linkedBefore = test::readWholeFile(a / "linked.mp3");
  const pid_t pid = ::fork();
  if (pid == 0) {
    setTagWriteStepHook([](const TagWriteStep& step) {
      if (step.name == "chunk") ::_exit(9);
    });
    TrackTags t = readTags(a / "linked.mp3");
    t.title = std::string(6000, 'M');
    ::_exit(writeTags(a / "linked.mp3", t, {}, "").empty() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
  ASSERT_TRUE(fs::exists(a / "linked.mp3.quorvant-move"));

  Library lib(tree.root / "data");
  {
    const TagFileLock saving(a / "busy.mp3");
    lib.addFolder(a);
    ASSERT_TRUE(waitForScan(lib));
  }
  EXPECT_FALSE(fs::exists(a / "one.mp3.quorvant-tmp"));
  EXPECT_TRUE(fs::exists(a / "busy.mp3.quorvant-tmp")) << "never while that file is saved";
  EXPECT_TRUE(fs::exists(a / "gone.mp3.quorvant-tmp")) << "not beside the file it was made for";
  EXPECT_TRUE(fs::is_directory(a / "folder.mp3.quorvant-tmp"));
  EXPECT_FALSE(fs::exists(a / "linked.mp3.quorvant-move"));
  const std::string linkedAfter = test::readWholeFile(a / "linked.mp3");
  const TagRegion before = tagRegion(test::tagFixture("lame-cbr.mp3")), after = tagRegion(a / "linked.mp3");
  EXPECT_EQ(linkedAfter.substr(after.headEnd, linkedAfter.size() - after.headEnd - 128),
            linkedBefore.substr(before.headEnd, linkedBefore.size() - before.headEnd - 128))
      << "the move was finished: the audio is whole";
  EXPECT_EQ(readTags(a / "linked-too.mp3").title, std::string(6000, 'M'));
  const auto snap = lib.snapshot();
  for (const LibraryTrack& t : *snap) EXPECT_EQ(t.path.string().find(".quorvant-"), std::string::npos) << t.path;
  EXPECT_NE(findTrack(*snap, a / "one.mp3"), nullptr);
  lib.startScan();
  ASSERT_TRUE(waitForScan(lib));
  EXPECT_FALSE(fs::exists(a / "busy.mp3.quorvant-tmp")) << "after that save";
}

TEST(LibraryScan, RescanKeepsChangesAndHistory) {
  Tree tree;
  const fs::path music = tree.root / "music";
  copyFixture("lame-cbr.mp3", music / "keep.mp3");
  copyFixture("tagged.flac", music / "touch.flac");
  copyFixture("tagged.ogg", music / "move.ogg");
  Library lib(tree.root / "data");
  lib.addFolder(music);
  ASSERT_TRUE(waitForScan(lib));
  ASSERT_EQ(lib.snapshot()->size(), 3u);
  // History and measured gains as a day of use leaves them.
  LibrarySnapshot used = *lib.snapshot();
  for (LibraryTrack& t : used) {
    t.playCount = 4;
    t.lastPlayed = 1.7e9;
    t.addedAt = 1.6e9;
    t.measuredGain = -5.0f;
  }
  lib.replaceTracks(used);
  const uint64_t generation = lib.generation();

  ASSERT_TRUE(test::runTool({"touch", "-d", "2001-02-03 04:05:06", (music / "touch.flac").string()}));
  fs::rename(music / "move.ogg", music / "moved.ogg");
  lib.startScan();
  ASSERT_TRUE(waitForScan(lib));
  EXPECT_GT(lib.generation(), generation);
  const auto snap = lib.snapshot();
  ASSERT_EQ(snap->size(), 3u);
  const LibraryTrack* keep = findTrack(*snap, music / "keep.mp3");
  const LibraryTrack* touched = findTrack(*snap, music / "touch.flac");
  const LibraryTrack* moved = findTrack(*snap, music / "moved.ogg");
  ASSERT_TRUE(keep && touched && moved);
  EXPECT_EQ(findTrack(*snap, music / "move.ogg"), nullptr);
  EXPECT_EQ(keep->measuredGain, -5.0f) << "an unchanged file is copied, not read";
  EXPECT_EQ(keep->playCount, 4);
  EXPECT_FALSE(touched->measuredGain.has_value()) << "a touched file is measured again";
  EXPECT_EQ(touched->playCount, 4);
  EXPECT_EQ(touched->addedAt, 1.6e9);
  EXPECT_EQ(touched->lastPlayed, 1.7e9);
  // 2001-02-03 04:05:06 local time as 100-ns ticks since 1601.
  struct stat st {};
  ::stat((music / "touch.flac").c_str(), &st);
  EXPECT_EQ(touched->mtime, (int64_t(st.st_mtim.tv_sec) + 11644473600LL) * 10000000LL + st.st_mtim.tv_nsec / 100);
  EXPECT_EQ(moved->playCount, 0) << "a renamed file is a new track";
  EXPECT_FALSE(moved->measuredGain.has_value());
  EXPECT_GT(moved->addedAt, 1.7e9);

  // Play history and tag refresh between scans.
  lib.markPlayed(music / "keep.mp3");
  EXPECT_EQ(findTrack(*lib.snapshot(), music / "keep.mp3")->playCount, 5);
  lib.markPlayed(music / "unknown.mp3");
  lib.refreshTrack(tree.root / "elsewhere.mp3");
  EXPECT_EQ(lib.snapshot()->size(), 3u) << "a file outside the library is not added";
  lib.refreshTrack(music / "keep.mp3");
  const LibraryTrack* refreshed = findTrack(*lib.snapshot(), music / "keep.mp3");
  EXPECT_FALSE(refreshed->measuredGain.has_value());
  EXPECT_EQ(refreshed->playCount, 5);

  // Everything reaches library.tsv and comes back.
  lib.save();
  Library again(tree.root / "data");
  EXPECT_EQ(again.folders(), lib.folders());
  EXPECT_EQ(pathsOf(*again.snapshot()), pathsOf(*lib.snapshot()));
}

// Every record the library publishes carries its fields folded as its
// tags read now, through a scan, a load, a play, a tag refresh and tools
// that hand in changed copies.
TEST(LibraryScan, EveryPublishedTrackCarriesItsFoldedFields) {
  Tree tree;
  const fs::path music = tree.root / "music";
  copyFixture("lame-cbr.mp3", music / "One.mp3");
  copyFixture("tagged.flac", music / "Zwei.flac");
  const auto expectFolded = [](const Library& lib, const char* when) {
    const auto snap = lib.snapshot();
    ASSERT_FALSE(snap->empty()) << when;
    for (const LibraryTrack& t : *snap) {
      ASSERT_TRUE(t.folded) << when << ": " << t.path;
      EXPECT_EQ(*t.folded, foldTrack(t)) << when << ": " << t.path;
    }
  };
  {
    Library lib(tree.root / "data");
    lib.addFolder(music);
    ASSERT_TRUE(waitForScan(lib));
    expectFolded(lib, "scan");
    lib.markPlayed(music / "One.mp3");
    expectFolded(lib, "play");
    LibrarySnapshot changed = *lib.snapshot();
    for (LibraryTrack& t : changed) t.tags.title = "Über Νύχτα";
    lib.replaceTracks(changed);
    expectFolded(lib, "changed copies");
    EXPECT_NE(lib.snapshot()->front().folded->find("uber νυχτα\n"), std::string::npos);
    lib.refreshTrack(music / "One.mp3");  // the file's own tags again
    expectFolded(lib, "refresh");
    lib.save();
  }
  Library again(tree.root / "data");
  expectFolded(again, "load");
}

// library.tsv follows a finished scan at once and other changes (play
// counts, measured gains) within a minute, written by the writer thread, so
// that a killed program keeps them.
TEST(LibraryScan, KeptSavedAfterAScanAndOnceAMinute) {
  Tree tree;
  const fs::path music = tree.root / "music", data = tree.root / "data";
  copyFixture("lame-cbr.mp3", music / "a.mp3");
  copyFixture("tagged.flac", music / "b.flac");
  copyFixture("tagged.ogg", music / "c.ogg");
  Library lib(data);
  const Library::Clock::time_point t0 = Library::Clock::now();
  lib.addFolder(music);
  lib.keepSaved(t0);
  ASSERT_TRUE(waitForScan(lib));
  lib.keepSaved(t0 + std::chrono::seconds(1));
  lib.awaitBackgroundSave();
  auto savedPlays = [&] {
    Library saved(data);
    EXPECT_EQ(pathsOf(*saved.snapshot()), pathsOf(*lib.snapshot()));
    const LibraryTrack* a = findTrack(*saved.snapshot(), music / "a.mp3");
    return a ? a->playCount : -1;
  };
  EXPECT_EQ(lib.snapshot()->size(), 3u);
  EXPECT_EQ(savedPlays(), 0) << "the scan's tracks were not saved when it ended";

  lib.markPlayed(music / "a.mp3");
  lib.keepSaved(t0 + std::chrono::seconds(40));
  lib.awaitBackgroundSave();
  EXPECT_EQ(savedPlays(), 0) << "saved again within the minute";
  lib.keepSaved(t0 + std::chrono::seconds(62));
  lib.awaitBackgroundSave();
  EXPECT_EQ(savedPlays(), 1) << "a change was not saved within a minute";
}

// A rescan that finds every file as it was publishes the list it had, not a
// copy of it, and leaves library.tsv alone; a play during the scan still
// counts, and a list in another order than the paths' (library.tsv put in
// order by hand) keeps its history through the scan as well.
TEST(LibraryScan, AnUnchangedRescanKeepsTheListItHad) {
  Tree tree;
  const fs::path music = tree.root / "music";
  copyFixture("lame-cbr.mp3", music / "a.mp3");
  copyFixture("tagged.flac", music / "b.flac");
  Library lib(tree.root / "data");
  lib.addFolder(music);
  ASSERT_TRUE(waitForScan(lib));
  lib.save();
  const auto before = lib.snapshot();
  const uint64_t generation = lib.generation();
  lib.startScan();
  ASSERT_TRUE(waitForScan(lib));
  EXPECT_EQ(lib.snapshot(), before) << "the same list, not a copy";
  EXPECT_GT(lib.generation(), generation);
  {
    std::lock_guard lock(lib.mutex);
    EXPECT_FALSE(lib.dirty) << "nothing to write";
  }

  // The folder away: its tracks stay, still the same list.
  fs::rename(music, tree.root / "away");
  lib.startScan();
  ASSERT_TRUE(waitForScan(lib));
  EXPECT_EQ(lib.snapshot(), before);
  fs::rename(tree.root / "away", music);

  // Out of path order, with history: the history stays.
  LibrarySnapshot reversed(before->rbegin(), before->rend());
  for (LibraryTrack& t : reversed) t.playCount = 3;
  std::string text = serializeLibrary({music}, reversed);
  test::writeWholeFile(tree.root / "data" / "library.tsv", text);
  Library again(tree.root / "data");
  ASSERT_EQ(again.snapshot()->size(), 2u);
  again.startScan();
  again.markPlayed(music / "a.mp3");
  ASSERT_TRUE(waitForScan(again));
  const auto snap = again.snapshot();
  ASSERT_EQ(snap->size(), 2u);
  EXPECT_EQ(findTrack(*snap, music / "a.mp3")->playCount, 4);
  EXPECT_EQ(findTrack(*snap, music / "b.flac")->playCount, 3);
}

TEST(LibraryScan, RequestsDuringAScan) {
  Tree tree;
  const fs::path music = tree.root / "music";
  copyFixture("lame-cbr.mp3", music / "a.mp3");
  copyFixture("tagged.flac", music / "b.flac");
  Library lib(tree.root / "data");
  lib.addFolder(music);
  ASSERT_TRUE(waitForScan(lib));
  const uint64_t g0 = lib.generation();
  lib.markPlayed(music / "a.mp3");
  // The scan cannot publish (nor end) while the mutex is held: a second
  // request meanwhile only marks a rescan pending. A scan that ended before
  // the mutex was taken (on a busy machine) is started once more.
  int endedEarly = 0;
  for (;;) {
    lib.startScan();
    std::unique_lock lock(lib.mutex);
    if (lib.isScanning()) {
      lib.startScan();
      EXPECT_TRUE(lib.rescanPending);
      break;
    }
    lock.unlock();
    ASSERT_LT(++endedEarly, 100);
  }
  // A play while the scan runs (before or after its publish) is kept.
  lib.markPlayed(music / "a.mp3");
  ASSERT_TRUE(waitForScan(lib));
  EXPECT_EQ(findTrack(*lib.snapshot(), music / "a.mp3")->playCount, 2);
  EXPECT_TRUE(lib.rescanPending) << "the pending scan waits for the controller's next frame";
  EXPECT_EQ(lib.generation(), g0 + 3 + uint64_t(endedEarly)) << "play, scan publish, play";
  lib.startScan();
  EXPECT_FALSE(lib.rescanPending);
  ASSERT_TRUE(waitForScan(lib));
}

// Runs only inside the unprivileged child of the next test.
TEST(LibraryScan, ChildScanAsNobody) {
  const char* dir = std::getenv("QUOR_SCAN_AS_NOBODY");
  if (!dir) GTEST_SKIP() << "runs inside LibraryScan.UnreadableFoldersAreSkipped";
  Library lib(fs::path(dir) / "data");
  lib.addFolder(fs::path(dir) / "music");
  ASSERT_TRUE(waitForScan(lib));
  EXPECT_EQ(pathsOf(*lib.snapshot()), (std::set<std::string>{(fs::path(dir) / "music" / "open" / "ok.mp3").string(),
                                                             (fs::path(dir) / "music" / "z.mp3").string()}));
  std::ofstream(fs::path(dir) / "data" / "child-ran") << "1";
}

TEST(LibraryScan, UnreadableFoldersAreSkipped) {
  char tmpl[] = "/tmp/quorvant-scan-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  ::chmod(root.c_str(), 0755);
  const fs::path music = root / "music";
  copyFixture("lame-cbr.mp3", music / "open" / "ok.mp3");
  copyFixture("lame-cbr.mp3", music / "closed" / "hidden.mp3");
  copyFixture("lame-cbr.mp3", music / "z.mp3");
  fs::create_directories(root / "data");
  for (const fs::path& p : {music, music / "open"}) ::chmod(p.c_str(), 0755);
  ::chmod((music / "closed").c_str(), 0700);
  ::chmod((root / "data").c_str(), 0777);
  for (const char* f : {"open/ok.mp3", "z.mp3"}) ::chmod((music / f).c_str(), 0644);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  ::setenv("QUOR_SCAN_AS_NOBODY", root.c_str(), 1);
  const bool ok = test::runTool({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", self,
                                 "--gtest_filter=LibraryScan.ChildScanAsNobody"});
  ::unsetenv("QUOR_SCAN_AS_NOBODY");
  EXPECT_TRUE(fs::exists(root / "data" / "child-ran"));
  std::error_code ec;
  fs::remove_all(root, ec);
  EXPECT_TRUE(ok) << "the scan as nobody lists the readable files only";
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A drive unplugged for a while: renamed away for two scans and a restart,
// then back. Nothing of what the library knew of its tracks is lost, while
// a file deleted from a folder that is there leaves.
TEST(LibraryScan, AFolderThatIsAwayKeepsItsTracks) {
  Tree tree;
  const fs::path drive = tree.root / "drive", home = tree.root / "home", away = tree.root / "drive-unplugged";
  copyFixture("lame-cbr.mp3", drive / "one.mp3");
  copyFixture("tagged.flac", drive / "sub" / "two.flac");
  copyFixture("tagged.ogg", home / "three.ogg");
  copyFixture("lame-cbr.mp3", home / "gone.mp3");
  const fs::path data = tree.root / "data", logFile = tree.root / "log.txt";
  openLogFile(logFile);
  LibrarySnapshot used;
  {
    Library lib(data);
    lib.addFolder(drive);
    lib.addFolder(home);
    ASSERT_TRUE(waitForScan(lib));
    if (lib.rescanPending) {
      lib.startScan();
      ASSERT_TRUE(waitForScan(lib));
    }
    ASSERT_EQ(lib.snapshot()->size(), 4u);
    EXPECT_TRUE(lib.unreachableFolders().empty());
    used = *lib.snapshot();
    float gain = -3.0f;
    for (LibraryTrack& t : used) {
      t.playCount = 7;
      t.lastPlayed = 1.7e9;
      t.addedAt = 1.6e9;
      t.measuredGain = gain--;
    }
    lib.replaceTracks(used);
    lib.save();

    fs::rename(drive, away);
    fs::remove(home / "gone.mp3");
    for (int scan = 0; scan < 2; ++scan) {
      lib.startScan();
      ASSERT_TRUE(waitForScan(lib));
    }
    EXPECT_EQ(lib.unreachableFolders(), std::vector<fs::path>{drive});
    const auto snap = lib.snapshot();
    ASSERT_EQ(snap->size(), 3u);
    EXPECT_EQ(findTrack(*snap, home / "gone.mp3"), nullptr) << "a file missing from a folder that is there leaves";
    for (const LibraryTrack& t : *snap) {
      const LibraryTrack* before = findTrack(used, t.path);
      ASSERT_NE(before, nullptr) << t.path;
      EXPECT_EQ(t.playCount, 7) << t.path;
      EXPECT_EQ(t.addedAt, 1.6e9) << t.path;
      EXPECT_EQ(t.measuredGain, before->measuredGain) << t.path;
      EXPECT_EQ(t.tags.title, before->tags.title) << t.path;
    }
  }  // saved at the end, as the program's end saves it
  {
    // The next start, with the drive still away.
    Library lib(data);
    lib.startScan();
    ASSERT_TRUE(waitForScan(lib));
    EXPECT_EQ(lib.snapshot()->size(), 3u);
    EXPECT_NE(findTrack(*lib.snapshot(), drive / "sub" / "two.flac"), nullptr);

    // Back again: the same records, the files are not even read again.
    fs::rename(away, drive);
    lib.startScan();
    ASSERT_TRUE(waitForScan(lib));
    EXPECT_TRUE(lib.unreachableFolders().empty());
    const auto snap = lib.snapshot();
    ASSERT_EQ(snap->size(), 3u);
    for (const fs::path& p : {drive / "one.mp3", drive / "sub" / "two.flac"}) {
      const LibraryTrack* t = findTrack(*snap, p);
      const LibraryTrack* before = findTrack(used, p);
      ASSERT_TRUE(t && before) << p;
      EXPECT_EQ(t->playCount, 7) << p;
      EXPECT_EQ(t->lastPlayed, 1.7e9) << p;
      EXPECT_EQ(t->addedAt, 1.6e9) << p;
      EXPECT_EQ(t->measuredGain, before->measuredGain) << p;
    }

    // Away once more, then back without a file: that one leaves now.
    fs::rename(drive, away);
    lib.startScan();
    ASSERT_TRUE(waitForScan(lib));
    fs::rename(away, drive);
    fs::remove(drive / "one.mp3");
    lib.startScan();
    ASSERT_TRUE(waitForScan(lib));
    EXPECT_EQ(pathsOf(*lib.snapshot()), findAudio({drive, home}));
  }
  closeLogFile();
  // Told once when it goes away and once more by the next start (a new log),
  // not at every scan while it stays away: three times in all.
  EXPECT_EQ(countOf(readText(logFile), "Musikordner nicht erreichbar: " + drive.string() + "\n"), 3u)
      << readText(logFile);
}

// Runs only inside the unprivileged child of the next test.
TEST(LibraryScan, ChildScanOfAFolderItMayNotOpen) {
  const char* dir = std::getenv("QUOR_SCAN_LOCKED");
  if (!dir) GTEST_SKIP() << "runs inside LibraryScan.AFolderThatMayNotBeReadKeepsItsTracks";
  Library lib(fs::path(dir) / "data");
  ASSERT_EQ(lib.snapshot()->size(), 2u);
  lib.startScan();
  ASSERT_TRUE(waitForScan(lib));
  EXPECT_EQ(pathsOf(*lib.snapshot()), (std::set<std::string>{(fs::path(dir) / "locked" / "a.mp3").string(),
                                                             (fs::path(dir) / "open" / "b.mp3").string()}));
  EXPECT_EQ(lib.unreachableFolders(), std::vector<fs::path>{fs::path(dir) / "locked"});
  EXPECT_EQ(findTrack(*lib.snapshot(), fs::path(dir) / "locked" / "a.mp3")->playCount, 3);
  std::ofstream(fs::path(dir) / "data" / "child-ran") << "1";
}

TEST(LibraryScan, AFolderThatMayNotBeReadKeepsItsTracks) {
  char tmpl[] = "/tmp/quorvant-locked-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  ::chmod(root.c_str(), 0755);
  copyFixture("lame-cbr.mp3", root / "locked" / "a.mp3");
  copyFixture("lame-cbr.mp3", root / "open" / "b.mp3");
  {
    Library lib(root / "data");
    lib.addFolder(root / "locked");
    ASSERT_TRUE(waitForScan(lib));
    lib.addFolder(root / "open");
    ASSERT_TRUE(waitForScan(lib));
    LibrarySnapshot used = *lib.snapshot();
    for (LibraryTrack& t : used) t.playCount = 3;
    lib.replaceTracks(used);
  }
  ::chmod((root / "locked").c_str(), 0700);  // root's own: closed to nobody
  for (const char* p : {"open", "open/b.mp3"}) ::chmod((root / p).c_str(), 0755);
  ::chmod((root / "data").c_str(), 0777);
  ::chmod((root / "data" / "library.tsv").c_str(), 0666);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  ::setenv("QUOR_SCAN_LOCKED", root.c_str(), 1);
  const bool ok = test::runTool({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", self,
                                 "--gtest_filter=LibraryScan.ChildScanOfAFolderItMayNotOpen"});
  ::unsetenv("QUOR_SCAN_LOCKED");
  EXPECT_TRUE(fs::exists(root / "data" / "child-ran"));
  std::error_code ec;
  fs::remove_all(root, ec);
  EXPECT_TRUE(ok) << "the scan as nobody keeps the tracks of the folder it may not open";
}

TEST(LibraryScan, WhatLiesInsideAFolder) {
  struct Row { const char* path; const char* folder; bool inside; };
  const Row rows[] = {{"/m/a.mp3", "/m", true},       {"/m/sub/a.mp3", "/m", true}, {"/m//a.mp3", "/m", true},
                      {"/m/a.mp3", "/m/", true},      {"/m/a.mp3", "//m", true},    {"/mx/a.mp3", "/m", false},
                      {"/m", "/m", false},            {"/m/", "/m", false},         {"/m/", "/m/", false},
                      {"/other/a.mp3", "/m", false},  {"/a.mp3", "/", true},        {"/m/a.mp3", "", false},
                      {"m/a.mp3", "m", true},         {"m/a.mp3", "/m", false},     {"/M/a.mp3", "/m", false},
                      {"/m\\a.mp3", "/m", false}};
  for (const Row& r : rows) EXPECT_EQ(liesInside(r.path, r.folder), r.inside) << r.path << " in " << r.folder;
}

TEST(LibraryScan, PathOrder) {
  struct Row { const char* a; const char* b; int order; };
  const Row rows[] = {{"/m/a.mp3", "/m//a.mp3", 0}, {"/m/a", "/m/a/", -1},  {"a\\b.mp3", "a/b.mp3", 1},
                      {"/m/B", "/m/a", -1},         {"/m/a", "/m/\xc3\xa4", -1}, {"/m/a b", "/m/a/b", 1},
                      {"/m", "/m/a", -1}};
  for (const Row& r : rows) {
    EXPECT_EQ(comparePaths(r.a, r.b), r.order) << r.a << " vs " << r.b;
    EXPECT_EQ(comparePaths(r.b, r.a), -r.order) << r.b << " vs " << r.a;
  }
  // The byte-wise comparison gives path::compare's order on paths built from
  // separators, names and odd bytes.
  std::mt19937 rng(7);
  const std::string alphabet[] = {"/", "//", "a", "b", "a b", "\\", ".", "..", "\xc3\xa4", "\xff", " ", "A"};
  auto randomPath = [&] {
    std::string p;
    for (int n = int(rng() % 6); n >= 0; --n) p += alphabet[rng() % std::size(alphabet)];
    return fs::path(p);
  };
  for (int i = 0; i < 20000; ++i) {
    const fs::path x = randomPath(), y = randomPath();
    const int expected = x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
    ASSERT_EQ(comparePaths(x, y), expected) << x << " vs " << y;
  }
  LibraryTrack t;
  t.path = "/m/Mein Lied.final.mp3";
  EXPECT_EQ(t.displayTitle(), "Mein Lied.final");
  t.path = "/m/\xe4.mp3";
  EXPECT_EQ(t.displayTitle(), "\xc3\xa4") << "display text is sanitized";
  t.tags.title = "Titel";
  EXPECT_EQ(t.displayTitle(), "Titel");
  EXPECT_EQ(tmpPathFor("/d/karaoke.txt"), fs::path("/d/karaoke.txt.tmp"));
}

// A track's path keeps only its text: its order, equality and parts must be
// those of std::filesystem::path on the same bytes, or sorted snapshots,
// binary searches and the karaoke index's map would disagree.
TEST(LibraryScan, TrackPathIsThePathOrderAndParts) {
  const std::string tricky[] = {"", "/", "//", "/m", "/m/", "/m//", "m", "m/", "/m/a.mp3", "/m//a.mp3", "//m/a.mp3",
                                "/m/a.mp3/", "/m/./a.mp3", "/m/../a.mp3", "/m/.", "/m/..", "/m/.hidden", "/m/a.",
                                "/m/a..mp3", "/m/a.tar.gz", "/m/A.mp3", "/m/a.MP3", "/m/\xc3\xa4.mp3", "/m/a\xcc\x88.mp3",
                                "/m/\xe4.mp3", "/m/\xff\xfe", "/m/a\\b.mp3", "/m/a b/c", "/m/a/b c", "/m/ ", "/\x01/a"};
  std::vector<std::string> paths(std::begin(tricky), std::end(tricky));
  std::mt19937 rng(11);
  const std::string alphabet[] = {"/", "//", "a", "B", ".", "..", ".mp3", "\\", "\xc3\xa4", "\xff", " "};
  for (int i = 0; i < 300; ++i) {
    std::string p;
    for (int n = int(rng() % 6); n >= 0; --n) p += alphabet[rng() % std::size(alphabet)];
    paths.push_back(p);
  }
  const PathLess less;
  for (const std::string& a : paths) {
    const fs::path fa(a);
    const TrackPath ta(a);
    EXPECT_EQ(ta.native(), a);
    EXPECT_EQ(fs::path(ta).native(), a);
    EXPECT_EQ(ta.filename(), fa.filename()) << a;
    EXPECT_EQ(ta.fileNameText(), fa.filename().native()) << a;
    EXPECT_EQ(ta.parent_path(), fa.parent_path()) << a;
    EXPECT_EQ(ta.extension(), fa.extension()) << a;
    EXPECT_EQ(ta.stem(), fa.stem()) << a;
    for (const std::string& b : paths) {
      const fs::path fb(b);
      const TrackPath tb(b);
      const int c = fa.compare(fb), expected = c < 0 ? -1 : c > 0 ? 1 : 0;
      ASSERT_EQ(comparePaths(ta, tb), expected) << a << " vs " << b;
      ASSERT_EQ(comparePaths(ta, fb), expected) << a << " vs " << b;
      ASSERT_EQ(comparePaths(fa, tb), expected) << a << " vs " << b;
      ASSERT_EQ(less(ta, tb), fa < fb) << a << " vs " << b;
      ASSERT_EQ(less(ta, fb), fa < fb) << a << " vs " << b;
      ASSERT_EQ(ta < tb, fa < fb) << a << " vs " << b;
      ASSERT_EQ(ta < fb, fa < fb) << a << " vs " << b;
      ASSERT_EQ(ta == tb, fa == fb) << a << " vs " << b;
      ASSERT_EQ(ta == fb, fa == fb) << a << " vs " << b;
      ASSERT_EQ(fb == ta, fa == fb) << a << " vs " << b;
    }
  }
  // A snapshot sorted on the text is in the order of std::filesystem::path,
  // and findTrack finds each path by either type.
  LibrarySnapshot snapshot;
  for (const std::string& p : paths) {
    if (std::any_of(snapshot.begin(), snapshot.end(), [&](const LibraryTrack& t) { return t.path == fs::path(p); }))
      continue;
    LibraryTrack t;
    t.path = p;
    snapshot.push_back(t);
  }
  std::sort(snapshot.begin(), snapshot.end(), [&](const LibraryTrack& x, const LibraryTrack& y) { return less(x.path, y.path); });
  for (size_t i = 1; i < snapshot.size(); ++i)
    ASSERT_LT(fs::path(snapshot[i - 1].path), fs::path(snapshot[i].path)) << snapshot[i - 1].path << " then " << snapshot[i].path;
  for (const std::string& p : paths) {
    const LibraryTrack* found = findTrack(snapshot, fs::path(p));
    ASSERT_NE(found, nullptr) << p;
    EXPECT_EQ(found->path, fs::path(p)) << p;
  }
}

}  // namespace
}  // namespace quor
