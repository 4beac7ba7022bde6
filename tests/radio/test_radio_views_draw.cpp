// The radio views and the station editor drawn headless: mouse input on the
// station table (drag reordering, stars, the context menu's copy), the
// editor's buttons and the search form's start against a local directory.
#include "radio/views/RadioViews.h"

#include "../ui/UiHarness.h"
#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "app/base/Translation.h"
#include "ui/WidgetKit.h"
#include "audio/MediaController.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quor {
namespace {

// Sets only these three fields; the rest, such as bitrate and play count, keep Station's own
// defaults.
Station station(std::string name, std::string url, std::string group = "") {
  Station s;
  s.name = std::move(name);
  s.url = std::move(url);
  s.group = std::move(group);
  return s;
}

// Reduces the favourites to their names in stored order, so a reordering can be compared with a
// plain list of strings.
std::vector<std::string> favoriteNames(const MediaController& media) {
  std::vector<std::string> out;
  for (const Station& s : media.stations.favorites) out.push_back(s.name);
  return out;
}

// Each test gets a fresh interface, controller and scratch directory. Tests change the members
// directly, call frame() to let the view react, then read the result from `media`, `views` or
// `clipboard`. The mouse helpers compute their points from the last drawn layout, so at least one
// frame must come before them.
class RadioViewsDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    applyUiLanguage(1);
    dir = test::makeScratchDir("radio-views");
    MediaControllerOptions o;
    // No audio device is opened, so tests can start stations on a machine without sound output.
    o.player.openDevice = false;
    o.mediaSession = false;
    media = std::make_unique<MediaController>(dir, std::move(o));
    ASSERT_TRUE(harness.ok());
    // The copy item's text goes here rather than into the harness's log.
    ImGuiIO& io = ImGui::GetIO();
    // The function casts its first argument back to the string registered as ClipboardUserData, so
    // the two assignments must be changed together.
    io.SetClipboardTextFn = [](void* self, const char* text) { *static_cast<std::string*>(self) = text; };
    io.ClipboardUserData = &clipboard;
  }
  void TearDown() override {
    // The controller works in `dir`, so it has to end before the directory is deleted.
    media.reset();
    std::filesystem::remove_all(dir);
  }

  // Draws one frame of 1/60 s. The window's fixed place and size and the scale of 1 are what the
  // pixel arithmetic in rowPoint() and starPoint() relies on.
  void frame() {
    harness.frame(1.0f / 60, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1100, 600));
      ImGui::Begin("radiotest", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      RadioViewFrame f;
      f.scale = 1;
      f.searchText = searchText;
      views.drawRadioView(*media, view, f, actions);
      ImGui::End();
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  // The scrolling area of the station table.
  static ImGuiWindow* table() {
    // ImGui keeps windows that are no longer drawn in its list, hence the check for Active. A
    // scrolling table lives in a child window whose name contains the table's id, so a partial
    // match finds it.
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string(w->Name).find("##stations") != std::string::npos) return w;
    return nullptr;
  }
  // Gives the vertical middle of a row, `x` pixels from the table's left edge. Rows are 30 px high
  // at scale 1: row 2 lies at header + 60 + 15. The scroll position is not part of the sum, so the
  // table must be at its top.
  static ImVec2 rowPoint(int row, float x) {
    ImGuiWindow* w = table();
    const float header = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y;
    return ImVec2(w->Pos.x + x, w->Pos.y + header + 30.0f * static_cast<float>(row) + 15);
  }
  // The star sits 17 px in from the right edge. A vertical scroll bar takes its width from that
  // side, so the point moves left by as much when one is shown.
  static ImVec2 starPoint(int row) {
    ImGuiWindow* w = table();
    return ImVec2(w->Pos.x + w->Size.x - 17 - (w->ScrollbarY ? ImGui::GetStyle().ScrollbarSize : 0),
                  rowPoint(row, 0).y);
  }
  // Moving, pressing and releasing each get a frame of their own, because ImGui must see the
  // pointer over an item before the press and the press before the release. Button 1 is the right
  // one.
  void click(ImVec2 p, int button = 0) {
    harness.mouse(p);
    frame();
    harness.button(button, true);
    frame();
    harness.button(button, false);
    frame();
  }
  // Moves in eight steps with a frame after each, so that ImGui sees a held button travelling
  // rather than a jump. From row 0 to row 2 it is 60 px, which makes 7.5 px a step.
  void drag(ImVec2 from, ImVec2 to) {
    harness.mouse(from);
    frame();
    harness.button(0, true);
    frame();
    for (int step = 1; step <= 8; ++step) {
      const float t = static_cast<float>(step) / 8;
      harness.mouse(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
      frame();
    }
    harness.button(0, false);
    frame();
    frame();
  }
  // The bottom line of a window: its buttons.
  static ImVec2 bottomButton(const char* window, const std::vector<const char*>& before) {
    ImGuiWindow* w = nullptr;
    for (ImGuiWindow* c : GImGui->Windows)
      if (c->Active && std::string(c->Name) == window) w = c;
    // A point outside the window's area, so that a click finds no button when the window is not
    // open.
    if (!w) return ImVec2(-1, -1);
    const ImGuiStyle& style = ImGui::GetStyle();
    float x = w->Pos.x + style.WindowPadding.x;
    for (const char* label : before) x += ImGui::CalcTextSize(label).x + 2 * style.FramePadding.x + style.ItemSpacing.x;
    return ImVec2(x + 6, w->Pos.y + w->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() / 2);
  }

  test::UiHarness harness;
  std::filesystem::path dir;
  std::unique_ptr<MediaController> media;
  RadioViews views;
  RadioViewActions actions;
  int view = kRadioViewFavorites;
  // Handed to the view again on each frame(), so a test sets it and then draws.
  std::string searchText;
  // Receives both the text copied by the context menu and the texts of a captured frame.
  std::string clipboard;
};

TEST_F(RadioViewsDraw, DragReordersOnlyInOwnOrderWithoutFilters) {
  const std::vector<Station> abcd = {station("A", "http://127.0.0.1:9/a", "g"), station("B", "http://127.0.0.1:9/b"),
                                     station("C", "http://127.0.0.1:9/c", "g"), station("D", "http://127.0.0.1:9/d")};
  struct Case {
    const char* what;
    int from, to;
    int sort;
    std::string group;
    std::string search;
    std::vector<std::string> expected;
  };
  // A station dropped on a row takes that row's place: A moved down onto C ends behind it, D moved
  // up onto B ends before it. In the last three cases the rows shown are sorted or filtered, so a
  // row number is no position in the stored list, and the drag must leave the order alone.
  const Case cases[] = {
      {"0 onto 2", 0, 2, 0, "", "", {"B", "C", "A", "D"}},
      {"3 onto 1", 3, 1, 0, "", "", {"A", "D", "B", "C"}},
      {"sorted by name", 0, 2, 1, "", "", {"A", "B", "C", "D"}},
      {"group filter", 0, 1, 0, "g", "", {"A", "B", "C", "D"}},
      {"search text", 0, 1, 0, "", "b", {"A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    // The list is set anew for each case, since an earlier drag may have changed it.
    media->stations.favorites = abcd;
    views.favSort = c.sort;
    views.groupFilter = c.group;
    searchText = c.search;
    frames(2);
    ASSERT_NE(table(), nullptr) << c.what;
    drag(rowPoint(c.from, 120), rowPoint(c.to, 120));
    // Apart from the next case's press, which would count as a double click.
    frames(40);
    EXPECT_EQ(favoriteNames(*media), c.expected) << c.what;
  }
}

TEST_F(RadioViewsDraw, StarsContextMenuAndCopy) {
  media->stations.favorites = {station("Eins", "http://127.0.0.1:9/eins")};
  // One recent station is a favourite already and the other is not, so the same star column is
  // tested for adding in row 0 and for removing in row 1.
  media->stations.recent = {station("Zwei", "http://127.0.0.1:9/zwei?x=1&y=2"), station("Eins", "http://127.0.0.1:9/eins")};
  view = kRadioViewRecent;
  frames(2);
  ASSERT_NE(table(), nullptr);
  click(starPoint(0));
  EXPECT_TRUE(media->isFavorite("http://127.0.0.1:9/zwei?x=1&y=2"));
  // Saving may still be pending or already done by the time of the check; either shows that the
  // change was noted.
  EXPECT_TRUE(media->stationsDirty || std::filesystem::exists(media->stationsPath));
  click(starPoint(1));
  EXPECT_FALSE(media->isFavorite("http://127.0.0.1:9/eins"));

  // Right click, then the last item of the menu.
  click(rowPoint(0, 120), 1);
  // The right click also selects the row, and the selection is kept by address rather than by row
  // number.
  EXPECT_EQ(views.selectedStationUrl, "http://127.0.0.1:9/zwei?x=1&y=2");
  ImGuiWindow* popup = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
  ASSERT_NE(popup, nullptr);
  const ImGuiStyle& style = ImGui::GetStyle();
  // The last item is reached from the bottom edge: up by the window padding and half a text line.
  // Adding an item below the copy entry would make this click hit the new one.
  click(ImVec2(popup->Pos.x + 30, popup->Pos.y + popup->Size.y - style.WindowPadding.y - ImGui::GetTextLineHeight() / 2));
  // The query part with its ? and & has to arrive unchanged.
  EXPECT_EQ(clipboard, "http://127.0.0.1:9/zwei?x=1&y=2");
}

TEST_F(RadioViewsDraw, CheckMarksReplaceStars) {
  test::LocalHttpServer server([](const test::HttpRequestSeen& r, test::HttpConnection& c) {
    // Everything except /live gets a 404, so the two favourites must end with different verdicts.
    c.respond(r.target == "/live" ? 200 : 404, "", {{"Content-Type", "audio/mpeg"}});
  });
  media->stations.favorites = {station("Live", server.url("/live")), station("Dead", server.url("/dead"))};
  frames(2);
  views.stationCheck.start({server.url("/live"), server.url("/dead")});
  // The check runs in the background; this waits at most about 5 s for it, and the expectations
  // below then fail by themselves if it has not finished.
  for (int i = 0; i < 500 && views.stationCheck.running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(views.stationCheck.stateOf(server.url("/live")), 2);
  EXPECT_EQ(views.stationCheck.stateOf(server.url("/dead")), 3);
  // Drawn by hand instead of through frame(), because the capture has to be started inside the
  // frame, before the texts are drawn.
  harness.frame(1.0f / 60, [&] {
    test::UiHarness::capture();
    ImGui::Begin("radiotest");
    views.drawRadioView(*media, view, RadioViewFrame{}, actions);
    ImGui::End();
  });
  // The library's log of the frame's texts ends up on the clipboard.
  EXPECT_NE(clipboard.find("●"), std::string::npos) << clipboard;
  // With both verdicts in, no table cell may still show only the ellipsis.
  EXPECT_EQ(clipboard.find("| … |"), std::string::npos) << clipboard;
}

TEST_F(RadioViewsDraw, EditorSavesAndListensIn) {
  media->stations.favorites = {station("Eins", "http://127.0.0.1:9/eins", "Rock")};
  // A new station takes over the group being filtered by, which is checked right after the editor
  // opens.
  views.groupFilter = "Jazz";
  views.openStationEditor(std::nullopt);
  EXPECT_STREQ(views.editorGroup, "Jazz");
  // The blanks around the address are deliberate: the stored and the played address are expected
  // without them.
  copyToBuffer(views.editorUrl, sizeof views.editorUrl, "  http://127.0.0.1:9/neu  ");
  // The button's place is computed from the editor's size, so the window has to be laid out before
  // the click.
  frames(3);
  const char* save = tr("Speichern");
  // "Probehören" plays without making a favourite; the editor stays open.
  click(bottomButton("##stationeditor", {save}));
  EXPECT_TRUE(views.stationEditorOpen);
  ASSERT_TRUE(media->currentStation.has_value());
  EXPECT_EQ(media->currentStation->url, "http://127.0.0.1:9/neu");
  // With no name typed, the address serves as the name.
  EXPECT_EQ(media->currentStation->name, "http://127.0.0.1:9/neu");
  EXPECT_FALSE(media->isFavorite("http://127.0.0.1:9/neu"));
  ASSERT_FALSE(media->stations.recent.empty());
  EXPECT_EQ(media->stations.recent.front().url, "http://127.0.0.1:9/neu");

  click(bottomButton("##stationeditor", {}));
  EXPECT_FALSE(views.stationEditorOpen);
  ASSERT_EQ(media->stations.favorites.size(), 2u);
  EXPECT_EQ(media->stations.favorites[1].url, "http://127.0.0.1:9/neu");
  EXPECT_EQ(media->stations.favorites[1].name, "http://127.0.0.1:9/neu");
  EXPECT_EQ(media->stations.favorites[1].group, "Jazz");

  // A duplicate or an upper-case scheme keeps "Speichern" from saving.
  for (const char* typed : {"http://127.0.0.1:9/eins", "HTTP://127.0.0.1:9/x"}) {
    views.openStationEditor(std::nullopt);
    copyToBuffer(views.editorUrl, sizeof views.editorUrl, typed);
    frames(3);
    click(bottomButton("##stationeditor", {}));
    EXPECT_TRUE(views.stationEditorOpen) << typed;
    EXPECT_EQ(media->stations.favorites.size(), 2u) << typed;
    // A refused save leaves the editor open, so it is closed by hand before the next address is
    // tried.
    views.stationEditorOpen = false;
  }

  // Editing keeps its own address and the fields it does not show.
  media->stations.favorites[0].playCount = 5;
  media->stations.favorites[0].bitrate = 128;
  // Passing a station opens the editor for changing it; std::nullopt above opened it for a new
  // one.
  views.openStationEditor(media->stations.favorites[0]);
  EXPECT_FALSE(views.editorIsNew);
  copyToBuffer(views.editorName, sizeof views.editorName, "Eins neu");
  frames(3);
  click(bottomButton("##stationeditor", {}));
  EXPECT_FALSE(views.stationEditorOpen);
  // The changed station stays at index 0 and is not appended as another entry.
  EXPECT_EQ(media->stations.favorites[0].name, "Eins neu");
  EXPECT_EQ(media->stations.favorites[0].group, "Rock");
  EXPECT_EQ(media->stations.favorites[0].playCount, 5);
  EXPECT_EQ(media->stations.favorites[0].bitrate, 128);
}

TEST_F(RadioViewsDraw, SearchStartsOnceThenOnlyOnActions) {
  // One station for a search and an empty list for anything else, so requests for the filter lists
  // are answered without adding results.
  test::LocalHttpServer stub([](const test::HttpRequestSeen& r, test::HttpConnection& c) {
    if (r.target.starts_with("/json/stations/search"))
      c.respond(200, R"([{"stationuuid":"id-1","name":"Jazz Eins","url":"http://127.0.0.1:9/j","codec":"MP3","bitrate":128,"countrycode":"DE","tags":"jazz"}])");
    else
      c.respond(200, "[]");
  });
  test::ScopedEnv api("QUORVANT_RADIO_API", stub.url(""));
  // The controller's search reads the variable when it is made.
  MediaControllerOptions o;
  o.player.openDevice = false;
  o.mediaSession = false;
  media = std::make_unique<MediaController>(dir, std::move(o));
  view = kRadioViewSearch;
  // Counts only the search requests, since the filter lists are fetched from the same server.
  auto searches = [&] {
    size_t n = 0;
    for (const test::HttpRequestSeen& r : stub.requests()) n += r.target.starts_with("/json/stations/search") ? 1 : 0;
    return n;
  };
  // Drawing the view is what starts the first search and takes over its results, so the wait has
  // to keep drawing frames.
  for (int i = 0; i < 300 && views.stationResults.empty(); ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(views.stationResults.size(), 1u);
  EXPECT_EQ(views.searchCountry, "DE");
  EXPECT_EQ(searches(), 1u);
  std::string first;
  for (const test::HttpRequestSeen& r : stub.requests())
    if (r.target.starts_with("/json/stations/search")) first = r.target;
  EXPECT_NE(first.find("countrycode=DE"), std::string::npos) << first;
  // Typing alone does not search; more frames start nothing either.
  copyToBuffer(views.searchName, sizeof views.searchName, "Jazz");
  // Twenty frames give a search started by mistake time to show up in the count.
  frames(20);
  EXPECT_EQ(searches(), 1u);
  EXPECT_EQ(views.lastSearchState, 2);
}

// An unreachable station list says what it means and what to do, in the
// interface language.
TEST_F(RadioViewsDraw, AnUnreachableStationListSaysWhatToDo) {
  test::ScopedEnv api("QUORVANT_RADIO_API", "http://127.0.0.1:9");  // a closed port: "not reachable"
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    applyUiLanguage(language);
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    media = std::make_unique<MediaController>(dir, std::move(o));
    // `views` is used for both languages. Without the two resets the second pass would not search
    // again, and the 3 left from the first would end the wait below at once.
    views.searchStarted = false;
    views.lastSearchState = -1;
    view = kRadioViewSearch;
    // The view's texts, logged into `clipboard` as the window ends.
    auto logged = [&] {
      clipboard.clear();
      harness.frame(1.0f / 60, [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1100, 600));
        ImGui::Begin("radiotest", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        test::UiHarness::capture();
        RadioViewFrame f;
        f.scale = 1;
        views.drawRadioView(*media, view, f, actions);
        ImGui::End();
      });
      return clipboard;
    };
    for (int i = 0; i < 500 && views.lastSearchState != 3; ++i) {
      logged();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(views.lastSearchState, 3);
    // One more frame is logged, so the text checked was drawn entirely after the failure was
    // known.
    const std::string seen = logged();
    if (language == 1) {
      EXPECT_NE(seen.find("Senderliste nicht erreichbar."), std::string::npos) << seen;
      EXPECT_NE(seen.find("Prüfe die Internetverbindung"), std::string::npos) << seen;
      EXPECT_NE(seen.find("Favoriten spielen auch ohne die Senderliste"), std::string::npos) << seen;
    } else {
      // 7 is curl's code for a failed connection, which a closed port produces.
      EXPECT_NE(seen.find("Server not reachable (curl error 7)"), std::string::npos) << seen;
      EXPECT_NE(seen.find("Check the internet connection"), std::string::npos) << seen;
      EXPECT_NE(seen.find("favourites play without the station list"), std::string::npos) << seen;
      // No German remnant may stay in the English message.
      EXPECT_EQ(seen.find("erreichbar"), std::string::npos) << seen;
    }
  }
  applyUiLanguage(1);
}

}  // namespace
}  // namespace quor
