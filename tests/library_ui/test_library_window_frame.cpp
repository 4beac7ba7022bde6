// The library window drawn by the interface on a synthetic display: the
// search field, the window's size on a narrow display, and the album card's
// single and double click.
#include "UiHarness.h"

#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "AudioFixtures.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quor {
namespace {

namespace fs = std::filesystem;

struct WindowRig {
  fs::path dir = test::makeScratchDir("library-frame");
  std::unique_ptr<MediaController> media;
  explicit WindowRig(test::UiHarness& h) {
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    media = std::make_unique<MediaController>(dir / "data", std::move(o));
    std::vector<LibraryTrack> tracks;
    for (int i = 1; i <= 4; ++i) {
      LibraryTrack t;
      t.path = dir / ("n" + std::to_string(i) + ".mp3");
      t.tags.title = "Lied " + std::to_string(i);
      t.tags.artist = "Aurora";
      t.tags.album = "Nordlicht";
      t.tags.track = 5 - i;
      t.tags.duration = 90;
      tracks.push_back(t);
    }
    media->library.replaceTracks(tracks);
    h.context.media = media.get();
  }
  ~WindowRig() {
    media.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A playlist that cannot be written (its folder cannot be made) is not
// shown, and the window says why in a toast, in the interface's language;
// the same for the context menu's "add to playlist". Once the folder can be
// made, the list is created and shown.
TEST(LibraryWindowFrame, APlaylistThatCannotBeWrittenIsNotShownAndSaysWhy) {
  test::UiHarness h;
  ASSERT_TRUE(h.ok());
  WindowRig rig(h);
  Library& library = rig.media->library;
  const fs::path blocker = rig.dir / "data" / "playlists";
  fs::create_directories(blocker.parent_path());
  { std::ofstream(blocker) << "kein Ordner"; }
  LibraryWindow& w = h.ui.libraryWindow;
  w.open("full");
  h.frame();
  EXPECT_FALSE(w.createPlaylist(library, "Neu"));
  EXPECT_NE(w.view, kViewPlaylist);
  EXPECT_TRUE(library.listPlaylists().empty());
  h.frame();
  EXPECT_NE(h.ui.toastText.find("Die Playlist „Neu“ konnte nicht gespeichert werden: "), std::string::npos)
      << h.ui.toastText;
  EXPECT_NE(h.ui.toastText.find("Not a directory"), std::string::npos) << h.ui.toastText;
  EXPECT_TRUE(w.notice.empty());

  // The name stays as the user gave it, even where it is a German word.
  applyUiLanguage(2);
  ContextMenuInput input;
  input.selected = {rig.dir / "n1.mp3"};
  std::string notice;
  applyContextChoice(*rig.media, input, {ContextChoice::AddToPlaylist, "Neu"}, &notice);
  EXPECT_EQ(trMessage(notice), "The playlist “Neu” could not be saved: Not a directory");
  applyUiLanguage(1);

  fs::remove(blocker);
  EXPECT_TRUE(w.createPlaylist(library, "Neu"));
  EXPECT_EQ(w.view, kViewPlaylist);
  EXPECT_EQ(w.currentPlaylist, "Neu");
  EXPECT_EQ(library.listPlaylists(), std::vector<std::string>{"Neu"});
}

// A title saved in the tag editor reaches the play queue at once.
TEST(LibraryWindowFrame, ATitleSavedInTheTagEditorShowsInTheQueue) {
  test::UiHarness h;
  ASSERT_TRUE(h.ok());
  WindowRig rig(h);
  const fs::path wav = rig.dir / "t.wav", mp3 = rig.dir / "t.mp3";
  ASSERT_TRUE(test::runTool({"sox", "-n", "-r", "44100", "-c", "2", wav.string(), "synth", "1", "sine", "440"}));
  ASSERT_TRUE(test::runTool({"lame", "--quiet", "--id3v2-only", "--tt", "Alt", "--ta", "Band", wav.string(), mp3.string()}));
  rig.media->appendToQueue({mp3});
  ASSERT_EQ(rig.media->queue.entries.size(), 1u);
  ASSERT_EQ(rig.media->queue.entries[0].title, "Alt");
  LibraryWindow& w = h.ui.libraryWindow;
  w.tagEditor.makeTextures = false;
  w.openTagEditor({mp3});
  std::snprintf(w.tagEditor.editFields[0].text, 256, "Neu");
  w.tagEditor.fieldEdited(0);
  w.tagEditor.startSave(rig.dir / "tag-backups");
  for (int i = 0; i < 1000 && (w.tagEditor.saving() || w.tagEditorOpen()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h.frame();
  }
  EXPECT_FALSE(w.tagEditorOpen());
  EXPECT_EQ(rig.media->queue.entries[0].title, "Neu");
  EXPECT_EQ(rig.media->queue.entries[0].artist, "Band");
  EXPECT_TRUE(rig.media->queueDirty);
}

TEST(LibraryWindowFrame, TypedSearchIsStoredLoweredAndShownAsTyped) {
  test::UiHarness h;
  ASSERT_TRUE(h.ok());
  WindowRig rig(h);
  LibraryWindow& w = h.ui.libraryWindow;
  w.open("full");
  h.frame();
  h.frame();
  EXPECT_EQ(w.rows.size(), 4u);
  h.click(ImVec2(300, 103));
  h.type("ABC");
  h.frame();
  h.frame();
  EXPECT_STREQ(w.searchBuffer, "ABC");
  EXPECT_EQ(w.searchText, "abc");
  EXPECT_TRUE(w.rows.empty());
}

// A search belongs to the view it was typed in: the favourites do not show
// "Keine Treffer." for a search among the tracks, and the field names the
// view it searches. Back in the tracks, all of them show again.
TEST(LibraryWindowFrame, ASearchFiltersOnlyTheViewItWasTypedIn) {
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    applyUiLanguage(language);
    test::UiHarness h;
    ASSERT_TRUE(h.ok());
    WindowRig rig(h);
    Station radio;
    radio.name = "Radio Nordwind";
    radio.url = "http://127.0.0.1:9/nordwind";
    rig.media->stations.favorites.push_back(radio);
    LibraryWindow& w = h.ui.libraryWindow;
    w.open("full");
    h.frame();
    h.frame();
    h.click(ImVec2(300, 103));
    h.type("lied 1");
    h.frame();
    h.frame();
    ASSERT_EQ(w.rows.size(), 1u);

    h.context.media = nullptr;  // drawn here, with its texts logged
    LibraryWindow::Actions actions;
    auto draw = [&] {
      test::UiHarness::capture();
      w.draw(*rig.media, 1, 0, actions);
    };
    w.open("stations");
    h.frame(1.0f / 60, draw);
    h.frame(1.0f / 60, draw);
    EXPECT_EQ(h.text().find(tr("Keine Treffer.")), std::string::npos) << h.text();
    EXPECT_NE(h.text().find("Radio Nordwind"), std::string::npos) << h.text();
    EXPECT_NE(h.text().find(language == 1 ? "In „Favoriten“ suchen …" : "Search “Favourites” …"), std::string::npos)
        << h.text();
    EXPECT_STREQ(w.searchBuffer, "");

    w.open("full");
    h.frame(1.0f / 60, draw);
    h.frame(1.0f / 60, draw);
    EXPECT_EQ(w.rows.size(), 4u);
  }
  applyUiLanguage(1);
}

// A text cut by its column ends in "…", in the track table and in the
// station table; what fits is written whole.
TEST(LibraryWindowFrame, CutCellsEndInAnEllipsis) {
  test::UiHarness h;
  ASSERT_TRUE(h.ok());
  WindowRig rig(h);
  const std::string longTitle = "Café del Mar — Nocturnal Sessions at the Edge of the Bay, Extended Sunset Mix";
  const std::string longStation = "Radio Nordwind — die ganze Nacht Musik von der Küste bis in die Berge, ohne Pause";
  auto tracks = *rig.media->library.snapshot();
  tracks[0].tags.title = longTitle;
  rig.media->library.replaceTracks(std::vector<LibraryTrack>(tracks.begin(), tracks.end()));
  Station radio;
  radio.name = longStation;
  radio.url = "http://127.0.0.1:9/nordwind";
  radio.tags = "Pop";
  rig.media->stations.favorites.push_back(radio);
  h.context.media = nullptr;
  LibraryWindow& w = h.ui.libraryWindow;
  LibraryWindow::Actions actions;
  auto draw = [&] {
    test::UiHarness::capture();
    w.draw(*rig.media, 1, 0, actions);
  };
  const struct {
    const char* view;
    std::string text, whole;
  } cases[] = {{"full", longTitle, "| Lied 2 |"}, {"stations", longStation, "| Pop |"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    w.open(c.view);
    for (int i = 0; i < 3; ++i) h.frame(1.0f / 60, draw);
    const std::string& log = h.text();
    EXPECT_EQ(log.find(c.text), std::string::npos) << log;
    // The head of the text, then "…".
    const size_t head = log.find(c.text.substr(0, 12));
    ASSERT_NE(head, std::string::npos) << log;
    const size_t end = log.find_first_of("\n", head);
    const std::string cell = log.substr(head, end == std::string::npos ? std::string::npos : end - head);
    EXPECT_NE(cell.find("…"), std::string::npos) << cell;
    EXPECT_NE(log.find(c.whole), std::string::npos) << log;
  }
}

// Typed in lower case, a title in capitals of another script is found.
TEST(LibraryWindowFrame, TypedSearchIgnoresLetterCaseInEveryScript) {
  test::UiHarness h;
  ASSERT_TRUE(h.ok());
  WindowRig rig(h);
  auto tracks = *rig.media->library.snapshot();
  tracks[0].tags.title = "\xd0\x9a\xd1\x83\xd0\xba\xd1\x83\xd1\x88\xd0\xba\xd0\xb0";  // Кукушка
  tracks[1].tags.title = "\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0";                               // Ёлка
  rig.media->library.replaceTracks(std::vector<LibraryTrack>(tracks.begin(), tracks.end()));
  LibraryWindow& w = h.ui.libraryWindow;
  w.open("full");
  h.frame();
  h.frame();
  h.click(ImVec2(300, 103));
  h.type("\xd0\xba\xd1\x83\xd0\xba\xd1\x83\xd1\x88\xd0\xba\xd0\xb0");  // кукушка
  h.frame();
  h.frame();
  ASSERT_EQ(w.rows.size(), 1u);
  EXPECT_EQ(w.rows[0]->tags.title, tracks[0].tags.title);
}

// What the window says: the music folders' view names every format the scan
// reads, and a count of one album says so.
TEST(LibraryWindowFrame, TextsSayWhatIsTrue) {
  test::UiHarness h;
  ASSERT_TRUE(h.ok());
  WindowRig rig(h);
  h.context.media = nullptr;  // drawn here, with its texts logged
  LibraryWindow& w = h.ui.libraryWindow;
  LibraryWindow::Actions actions;
  auto draw = [&] {
    test::UiHarness::capture();
    w.draw(*rig.media, 1, 0, actions);
  };
  w.open("full");
  w.view = kViewMusicFolders;
  h.frame(1.0f / 60, draw);
  const std::string folders = h.text();
  for (const char* format : {"MP3", "FLAC", "WAV", "OGG", "Opus", "M4A", "AAC"})
    EXPECT_NE(folders.find(format), std::string::npos) << format << " in: " << folders;
  w.open("albums");
  h.frame(1.0f / 60, draw);
  h.frame(1.0f / 60, draw);
  ASSERT_EQ(w.albums.size(), 1u);
  EXPECT_NE(h.text().find("1 Album"), std::string::npos) << h.text();
  EXPECT_EQ(h.text().find("1 Alben"), std::string::npos) << h.text();
}

// At 1280x720 every header of the track table is written whole, with room
// for the sort arrow, in both languages and at scale 1 and 2.
TEST(LibraryWindowFrame, ColumnHeadersFitAt1280x720) {
  for (int language : {1, 2}) {
    for (float scale : {1.0f, 2.0f}) {
      applyUiLanguage(language);
      test::UiHarness h(scale, ImVec2(1280 * scale, 720 * scale));
      ASSERT_TRUE(h.ok());
      WindowRig rig(h);
      h.ui.libraryWindow.open("full");
      for (int i = 0; i < 3; ++i) h.frame();
      ImGuiContext& g = *ImGui::GetCurrentContext();
      int checked = 0;
      for (int t = 0; t < g.Tables.GetMapSize(); ++t) {
        const ImGuiTable* table = g.Tables.TryGetMapData(t);
        if (!table || table->ColumnsCount != 8 || table->LastFrameActive != g.FrameCount) continue;
        for (int c = 0; c < table->ColumnsCount; ++c) {
          const ImGuiTableColumn& column = table->Columns[c];
          const char* name = ImGui::TableGetColumnName(table, c);
          EXPECT_LE(column.ContentMaxXHeadersIdeal, column.MaxX + 0.5f)
              << name << " at scale " << scale << " in " << (language == 1 ? "German" : "English");
          ++checked;
        }
      }
      EXPECT_EQ(checked, 8);
    }
  }
  applyUiLanguage(1);
}

// The empty library sends the user to "Musikordner": that entry can be
// pointed at without scrolling the sidebar, in both languages, at scale 1
// and 2, also on a small display. Found by moving the pointer down the
// sidebar's column and asking the library which item it is over.
TEST(LibraryWindowFrame, MusicFoldersEntryIsInViewInTheEmptyLibrary) {
  const struct {
    ImVec2 display;
    float scale;
  } cases[] = {{{1280, 720}, 1}, {{2560, 1440}, 2}, {{640, 360}, 1}};
  for (int language : {1, 2}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.display.x << "x" << c.display.y << " scale " << c.scale << " language "
                                      << language);
      applyUiLanguage(language);
      test::UiHarness h(c.scale, c.display);
      ASSERT_TRUE(h.ok());
      WindowRig rig(h);
      rig.media->library.replaceTracks({});
      // The media bar's room at the bottom, as the running program keeps it.
      h.ui.mediaBarReserve = 110 * c.scale;
      LibraryWindow& w = h.ui.libraryWindow;
      w.open("full");
      for (int i = 0; i < 3; ++i) h.frame();
      ImGuiWindow* win = test::UiHarness::window("##librarywindow");
      ASSERT_NE(win, nullptr);
      const std::string label = std::string(tr("Musikordner")) + "##" + std::to_string(kViewMusicFolders);
      ImGuiContext& g = *ImGui::GetCurrentContext();
      bool found = false;
      const float x = win->Pos.x + win->WindowPadding.x + 40 * c.scale;
      const float bottom = std::min(win->Pos.y + win->Size.y, c.display.y);
      for (float y = win->Pos.y; y < bottom && !found; y += 4 * c.scale) {
        h.mouse(ImVec2(x, y));
        h.frame();
        for (ImGuiWindow* child : g.Windows) {
          if (child->RootWindow != win || child->IDStack.empty()) continue;
          if (g.HoveredId != 0 && g.HoveredId == ImHashStr(label.c_str(), 0, child->IDStack.back())) found = true;
        }
      }
      EXPECT_TRUE(found);
      EXPECT_EQ(w.view, kViewAll);
    }
  }
  applyUiLanguage(1);
}

TEST(LibraryWindowFrame, NarrowDisplayKeepsTheWindowInside) {
  for (float width : {480.0f, 1280.0f}) {
    test::UiHarness h(1, ImVec2(width, 720));
    ASSERT_TRUE(h.ok());
    WindowRig rig(h);
    h.ui.libraryWindow.open("full");
    h.frame();
    h.frame();
    ImGuiWindow* win = test::UiHarness::window("##librarywindow");
    ASSERT_NE(win, nullptr);
    EXPECT_GE(win->Pos.x, 0);
    EXPECT_LE(win->Pos.x + win->Size.x, width);
    // min(display - 32, 1180), but at least min(display, 560).
    EXPECT_NEAR(win->Size.x, std::max(std::min(width - 32, 1180.0f), std::min(width, 560.0f)), 0.5f);
  }
}

TEST(LibraryWindowFrame, AlbumCardOpensAfterTheDoubleClickTimeAndPlaysOnADoubleClick) {
  test::UiHarness h;
  ASSERT_TRUE(h.ok());
  WindowRig rig(h);
  LibraryWindow& w = h.ui.libraryWindow;
  w.open("albums");
  h.frame();
  h.frame();
  ASSERT_EQ(w.albums.size(), 1u);
  const ImVec2 card(343, 213);
  h.click(card);  // three frames of 1/60 s
  EXPECT_TRUE(w.selectedAlbum.empty());
  for (int i = 0; i < 30; ++i) h.frame();
  EXPECT_EQ(w.selectedAlbum, "Aurora\nNordlicht");
  EXPECT_TRUE(rig.media->queue.entries.empty());

  // Back to the grid, then a double click: it plays and never opens.
  w.selectedAlbum.clear();
  w.rowKey.clear();
  h.frame();
  h.mouse(card);
  h.frame();
  for (int i = 0; i < 2; ++i) {
    h.button(0, true);
    h.frame();
    h.button(0, false);
    h.frame();
  }
  for (int i = 0; i < 30; ++i) h.frame();
  EXPECT_TRUE(w.selectedAlbum.empty());
  ASSERT_EQ(rig.media->queue.entries.size(), 4u);
  // By track number: the album's own order, not the path order.
  EXPECT_EQ(rig.media->queue.entries[0].path.filename(), "n4.mp3");
  EXPECT_FALSE(rig.media->queue.shuffle);
}

TEST(LibraryWindowFrame, HistoryTablesCannotBeResortedTheFullListCan) {
  const struct {
    int view;
    int sortAfterClick;
  } cases[] = {{6, 2}, {0, 1}};  // "Meistgespielt", "Alle Titel"
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    test::UiHarness h;
    ASSERT_TRUE(h.ok());
    WindowRig rig(h);
    std::vector<LibraryTrack> played(*rig.media->library.snapshot());
    for (LibraryTrack& t : played) t.playCount = 2;
    rig.media->library.replaceTracks(played);
    LibraryWindow& w = h.ui.libraryWindow;
    w.open("full");
    w.view = c.view;
    h.frame();
    h.frame();
    ASSERT_EQ(w.rows.size(), 4u);  // a table is drawn
    h.click(ImVec2(330, 192));     // the "Titel" header
    h.frame();
    EXPECT_EQ(w.sortColumn, c.sortAfterClick);
  }
}

}  // namespace
}  // namespace quor
