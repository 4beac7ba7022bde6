// The context menu's decisions and what its entries do to the queue, the
// playlists and the tags, on an offline media controller.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "audio/MediaController.h"
#include "library/Library.h"
#include "library/TagWriter.h"
#include "library_ui/LibraryContextMenu.h"
#include "library/TagFields.h"

namespace fs = std::filesystem;
using namespace quor;

namespace {

// Builds a scratch folder with four one-second MP3 files and a media controller that opens no
// audio device, then checks the context menu against them. The decision tests need no controller
// and work on hand-made paths. The playback and playlist test fills a ContextMenuInput as a view
// would, hands it with a choice to applyContextChoice and reads the outcome from the queue, the
// player state and the saved playlist. Row paths and entry indexes must match the queue as it
// stands, so they are set anew after a removal. The restore test polls a background task until it
// yields its message.
struct Rig {
  fs::path dir = test::makeScratchDir("ctxmenu");
  std::unique_ptr<MediaController> media;
  std::vector<fs::path> files;
  Rig() {
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    fs::create_directories(dir / "data");
    media = std::make_unique<MediaController>(dir / "data", std::move(o));
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
      const fs::path p = dir / name;
      test::runTool({"sox", "-n", "-r", "44100", "-c", "2", (dir / "t.wav").string(), "synth", "1", "sine", "440"});
      // The file name goes in as the title tag, which is how the restore test can later recognise
      // the original title "a.mp3".
      test::runTool({"lame", "--quiet", "-b", "128", "--tt", name, (dir / "t.wav").string(), p.string()});
      files.push_back(p);
    }
  }
  // The controller goes before the folder that holds its data. The error_code overload keeps a
  // failed removal from throwing out of the destructor, which would end the whole test run.
  ~Rig() {
    media.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::unordered_set<std::string> select(std::initializer_list<size_t> indexes) {
    std::unordered_set<std::string> s;
    for (size_t i : indexes) s.insert(pathUtf8(files[i]));
    return s;
  }
};

}  // namespace

TEST(ContextMenuDecisions, EntriesPerView) {
  for (int view = 0; view <= 13; ++view) {
    const ContextMenuEntries e = contextMenuEntries(view);
    EXPECT_EQ(e.playNextAndAppend, view != 8) << view;
    EXPECT_EQ(e.removeFromQueue, view == 8) << view;
    EXPECT_EQ(e.removeFromPlaylist, view == 9) << view;
  }
  // Playback stops when the current entry is the removed one and the flag for playing is set.
  // Another index, a pause or no current entry leaves it alone.
  EXPECT_TRUE(removalStopsPlayback(2, 2, true));
  EXPECT_FALSE(removalStopsPlayback(2, 2, false));  // paused
  EXPECT_FALSE(removalStopsPlayback(2, 1, true));
  EXPECT_FALSE(removalStopsPlayback(std::nullopt, 0, true));
}

TEST(ContextMenuDecisions, QueueRowsActOnTheirEntries) {
  // A search shows queue entries 1, 3 and 4 as rows 0..2.
  const std::unordered_set<std::string> sel = {"/m/x.mp3", "/m/z.mp3"};
  ContextMenuInput in;
  in.view = 8;
  in.rowPaths = {"/m/x.mp3", "/m/y.mp3", "/m/z.mp3"};
  in.rowEntries = {1, 3, 4};
  in.selection = &sel;
  in.selected = {"/m/z.mp3", "/m/x.mp3"};  // the first selected path decides where play starts
  // The first selected path is /m/z.mp3, which is row 2, and row 2 stands for queue entry 4.
  // Returning the row number would start the wrong track.
  EXPECT_EQ(queuePlayEntry(in), 4u);
  // Removing entry 4 before entry 1 keeps the remaining index valid, since an erase shifts what
  // comes after it.
  EXPECT_EQ(queueEntriesToRemove(in), (std::vector<size_t>{4, 1}));  // last row first
  in.selected.clear();
  EXPECT_FALSE(queuePlayEntry(in));
  EXPECT_EQ(playlistWithout({"/m/x.mp3", "/m/y.mp3", "/m/x.mp3", "/m/z.mp3"}, sel),
            (std::vector<fs::path>{"/m/y.mp3"}));
}

TEST(ContextMenuActions, PlayRemoveAndPlaylists) {
  Rig rig;
  ASSERT_FALSE(rig.dir.empty());
  MediaController& m = *rig.media;
  m.appendToQueue(rig.files);
  ASSERT_EQ(m.queue.entries.size(), 4u);

  // Rows 1 and 3 (entries 1 and 3) selected in the queue view: play starts at 1.
  auto sel = rig.select({1, 3});
  ContextMenuInput in;
  in.view = 8;
  in.rowPaths = rig.files;
  in.rowEntries = {0, 1, 2, 3};
  in.selection = &sel;
  in.selected = {rig.files[1], rig.files[3]};
  // Turned on beforehand so that the check below shows Play switching it off.
  m.queue.shuffle = true;
  applyContextChoice(m, in, {ContextChoice::Play, ""});
  EXPECT_FALSE(m.queue.shuffle);
  EXPECT_EQ(m.queue.current, 1u);

  // Removing the playing entry stops; removing it while paused does not.
  ASSERT_EQ(m.player.state, PlayerState::Playing);
  // Entries 3 and 1 go, leaving a.mp3 and c.mp3. Entry 1 is the one playing, hence the stop.
  applyContextChoice(m, in, {ContextChoice::RemoveFromQueue, ""});
  ASSERT_EQ(m.queue.entries.size(), 2u);
  EXPECT_EQ(m.queue.entries[0].path, rig.files[0]);
  EXPECT_EQ(m.queue.entries[1].path, rig.files[2]);
  EXPECT_NE(m.player.state, PlayerState::Playing);

  m.playIndex(0);
  ASSERT_EQ(m.player.state, PlayerState::Playing);
  {
    m.togglePlay();
    ASSERT_EQ(m.player.state, PlayerState::Paused);
    auto first = rig.select({0});
    // The queue has shrunk to two entries, so the rows are described again before the next choice
    // uses them.
    in.rowPaths = {rig.files[0], rig.files[2]};
    in.rowEntries = {0, 1};
    in.selection = &first;
    applyContextChoice(m, in, {ContextChoice::RemoveFromQueue, ""});
    EXPECT_EQ(m.player.state, PlayerState::Paused);
    EXPECT_EQ(m.queue.entries.size(), 1u);
  }

  // Playlists: adding a track already there adds it again; removing takes every occurrence.
  ASSERT_TRUE(m.library.savePlaylist("Liste", {rig.files[0]}));
  ContextMenuInput lib;
  lib.view = 0;
  lib.selected = {rig.files[0], rig.files[1]};
  EXPECT_TRUE(applyContextChoice(m, lib, {ContextChoice::AddToPlaylist, "Liste"}));
  EXPECT_EQ(m.library.loadPlaylist("Liste"), (std::vector<fs::path>{rig.files[0], rig.files[0], rig.files[1]}));
  // One selected path is enough to drop both copies of a.mp3 from the list of three.
  auto zero = rig.select({0});
  ContextMenuInput pl;
  pl.view = 9;
  pl.currentPlaylist = "Liste";
  pl.selection = &zero;
  pl.selected = {rig.files[0]};
  EXPECT_TRUE(applyContextChoice(m, pl, {ContextChoice::RemoveFromPlaylist, ""}));
  EXPECT_EQ(m.library.loadPlaylist("Liste"), (std::vector<fs::path>{rig.files[1]}));
}

TEST(ContextMenuActions, RestoreJobIsPolledAndReported) {
  Rig rig;
  ASSERT_FALSE(rig.dir.empty());
  const fs::path backups = rig.dir / "tag-backups";
  TrackTags t = readTags(rig.files[0]);
  t.title = "Neu";
  // An empty string means success. The write leaves a backup of the earlier tags in the given
  // folder, and the restore depends on it.
  ASSERT_EQ(writeTags(rig.files[0], t, {}, backups), "");
  ASSERT_EQ(writeTags(rig.files[1], t, {}, backups), "");
  TagRestoreTask task;
  ToolFrame frame;
  EXPECT_FALSE(task.poll(nullptr, frame));
  // The third file was never rewritten and has no backup, so the count below is 2 and it is absent
  // from the touched paths.
  task.start({rig.files[0], rig.files[1], rig.files[2]}, backups);
  EXPECT_TRUE(task.running());  // the menu entry is disabled until the result is taken
  std::optional<std::string> toast;
  for (int i = 0; i < 1000 && !toast; ++i) {
    toast = task.poll(&rig.media->library, frame);
    if (!toast) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(toast);
  EXPECT_EQ(*toast, "Tags wiederhergestellt: 2");
  EXPECT_FALSE(task.running());
  EXPECT_EQ(frame.touched, (std::vector<fs::path>{rig.files[0], rig.files[1]}));
  EXPECT_TRUE(frame.rowsChanged);
  EXPECT_EQ(readTags(rig.files[0]).title, "a.mp3");

  // Cleared so that the empty touched list below speaks for the second run alone.
  frame = {};
  task.start({rig.files[2]}, backups);
  toast.reset();
  for (int i = 0; i < 1000 && !toast; ++i) {
    toast = task.poll(nullptr, frame);
    if (!toast) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(toast);
  EXPECT_EQ(*toast, "Keine Sicherung der Tags gefunden.");
  EXPECT_TRUE(frame.touched.empty());
}
