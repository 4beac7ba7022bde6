// The radio tab against a stand-in station directory on loopback: the first
// search, the result rows, the star, the typed address; and the row texts.
#include "UiHarness.h"

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "ui/StationRowModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace quor;
using namespace quor::test;
namespace fs = std::filesystem;

// The second line joins country, bitrate and tags in that order with " · " and leaves out empty or
// zero parts, so {"", "", 192} gives just "192 kbit/s". The address is only a fallback: the other
// rows carry the same url and do not show it.
TEST(StationRowModel, SecondLine) {
  struct Case {
    const char *country, *tags;
    int bitrate;
    const char* line;
  } cases[] = {
      {"DE", "pop,rock", 128, "DE · 128 kbit/s · pop,rock"},
      {"", "jazz", 0, "jazz"},
      {"", "", 192, "192 kbit/s"},
      {"AT", "", 0, "AT"},
      {"", "", 0, "http://127.0.0.1:9/x"},  // nothing else known: the address
  };
  for (const Case& c : cases) {
    Station s;
    s.url = "http://127.0.0.1:9/x";
    s.countrycode = c.country;
    s.tags = c.tags;
    s.bitrate = c.bitrate;
    EXPECT_EQ(stationRowDetail(s, true), c.line);
  }
  Station chosen;
  // The highlight needs three things at once: a chosen station, the same url, and the flag that
  // says playback is running. Each EXPECT_FALSE below takes away one of them.
  chosen.url = "http://a";
  Station other = chosen;
  EXPECT_TRUE(stationRowPlaying(&chosen, other, true));
  EXPECT_FALSE(stationRowPlaying(&chosen, other, false));  // stopped: no highlight though still chosen
  other.url = "http://b";
  EXPECT_FALSE(stationRowPlaying(&chosen, other, true));
  EXPECT_FALSE(stationRowPlaying(nullptr, other, true));
  // A typed address brings no directory data, so the url doubles as the name, and the zero bitrate
  // and empty country drop out of the second line.
  const Station typed = stationFromAddress("https://radio.example/stream.mp3");
  EXPECT_EQ(typed.name, typed.url);
  EXPECT_EQ(typed.bitrate, 0);
  EXPECT_TRUE(typed.countrycode.empty());
}

namespace {

// Two rows, the number waitForResults() waits for. The first url is the one the star test looks
// up; the second row has neither bitrate nor tags.
constexpr const char* kResults = R"([
  {"name":"Erster Sender","url_resolved":"http://127.0.0.1:9/one","codec":"MP3","countrycode":"DE","bitrate":128,"tags":"pop"},
  {"name":"Zweiter Sender","url_resolved":"http://127.0.0.1:9/two","codec":"MP3","countrycode":"DE","bitrate":0,"tags":""}
])";

// Member order matters: the handler uses mutex and searches, so they are built before the server
// and destroyed after it, and api needs the server's address. The variable is therefore set before
// the constructor body creates the controller.
struct RadioRig {
  std::mutex mutex;
  std::vector<std::string> searches;
  LocalHttpServer server{[this](const HttpRequestSeen& request, HttpConnection& connection) {
    // rfind with position 0 is a prefix test. Requests for other paths get an empty list and are
    // not recorded, so the size of searches counts searches alone.
    if (request.target.rfind("/json/stations/search", 0) == 0) {
      {
        // The lock covers just the push and is released before the response goes out.
        std::lock_guard lock(mutex);
        searches.push_back(request.target);
      }
      connection.respond(200, kResults, {{"Content-Type", "application/json"}});
    } else {
      connection.respond(200, "[]", {{"Content-Type", "application/json"}});
    }
  }};
  ScopedEnv api{"QUORVANT_RADIO_API", server.url("")};
  fs::path dir = makeScratchDir("radiotab");
  std::unique_ptr<MediaController> media;
  UiHarness h;
  explicit RadioRig(int language) {
    // 1 is German and 2 is English. The language is set before the controller exists and before
    // the first frame, since the first search depends on it.
    applyUiLanguage(language);
    fs::create_directories(dir / "data");
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    media = std::make_unique<MediaController>(dir / "data", std::move(o));
    // The context only borrows the pointer; the rig keeps ownership.
    h.context.media = media.get();
    h.context.focused = true;
    // With panel and tab already open, the first frame draws the radio tab and the search starts
    // without a click.
    h.ui.musicPanelOpen = true;
    h.ui.radioTabActive = true;
  }
  ~RadioRig() {
    // The controller goes before its data directory is deleted. Language 1 is put back because the
    // setting outlives the rig and later tests look for German texts. The error_code overload
    // keeps a failed removal from throwing out of the destructor.
    media.reset();
    applyUiLanguage(1);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Returns a copy made under the lock, so a test can read it while the server may still be adding
  // requests.
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return searches;
  }
  // Frames until the results are in (at most ~10 s of polling).
  bool waitForResults() {
    for (int i = 0; i < 1000; ++i) {
      h.frame();
      // Exactly two rows count as success; any other number keeps polling until the loop gives up
      // with false.
      if (h.ui.stationResults.size() == 2) return true;
      usleep(10000);
    }
    return false;
  }
  ImGuiWindow* stations() const {
    // ImGui names a child window after its parent plus its own label and an id suffix, so only the
    // start of the name can be compared. The result is null until the list has been drawn once.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).rfind("##library/##stations", 0) == 0) return w;
    return nullptr;
  }
};

}  // namespace

TEST(RadioTab, FirstSearchAsksForGermanyOnlyInGerman) {
  // Each language gets its own rig, so the recorded searches start empty and exactly one is
  // expected, although several frames may have been drawn while waiting.
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    RadioRig rig(language);
    ASSERT_TRUE(rig.h.ok());
    ASSERT_TRUE(rig.waitForResults());
    const auto searches = rig.seen();
    ASSERT_EQ(searches.size(), 1u);
    const bool asksGermany = searches[0].find("countrycode=DE") != std::string::npos;
    EXPECT_EQ(asksGermany, language == 1) << searches[0];
    EXPECT_EQ(rig.h.ui.stationCountry, language == 1 ? "DE" : "");
    EXPECT_EQ(rig.h.ui.stationResults[0].name, "Erster Sender");
  }
}

TEST(RadioTab, TheStarKeepsAFavouriteInStationsTsv) {
  RadioRig rig(1);
  ASSERT_TRUE(rig.h.ok());
  ASSERT_TRUE(rig.waitForResults());
  rig.h.frame();
  ImGuiWindow* list = rig.stations();
  ASSERT_NE(list, nullptr);
  // Rows come after the "Sender verwalten …" button and the section title.
  const float s = rig.h.ui.uiScale;
  const float W = list->ContentRegionRect.GetWidth();
  // The first row's star: tried down the star column from the list's top.
  const float firstRowY = list->Pos.y + list->WindowPadding.y;
  bool starred = false;
  // Clicks go down in steps of 4 pixels, 15 scaled pixels left of the right edge. The loop stops
  // at the first hit, so no further click can reach the same star or the second row.
  for (float y = firstRowY; y < firstRowY + 200 * s && !starred; y += 4) {
    rig.h.click(ImVec2(list->ContentRegionRect.Min.x + W - 15 * s, y));
    starred = rig.media->isFavorite("http://127.0.0.1:9/one");
  }
  ASSERT_TRUE(starred);
  EXPECT_EQ(rig.media->stations.favorites.size(), 1u);
  EXPECT_FALSE(rig.media->currentStation.has_value());  // the star plays nothing
  // The check below reads the file on disk, so the change has to be written out first.
  rig.media->saveIfDirty();
  std::ifstream in(rig.media->stationsPath);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("http://127.0.0.1:9/one"), std::string::npos) << text.str();
}

TEST(RadioTab, ATypedAddressPlaysAsItsOwnName) {
  RadioRig rig(2);
  ASSERT_TRUE(rig.h.ok());
  rig.h.frame();
  // Fills the input buffer directly instead of sending keys; sizeof bounds the copy to the array.
  std::snprintf(rig.h.ui.customStreamUrl, sizeof rig.h.ui.customStreamUrl, "http://127.0.0.1:9/typed.mp3");
  // The "Abspielen" button sits at the right end of the address row.
  ImGuiWindow* panel = UiHarness::window("##library");
  ASSERT_NE(panel, nullptr);
  bool played = false;
  // Searches upwards from 10 to just under 120 pixels above the panel's bottom edge, at most 28
  // clicks, and stops once a station is chosen.
  for (float y = panel->Pos.y + panel->Size.y - 10; y > panel->Pos.y + panel->Size.y - 120 && !played; y -= 4) {
    rig.h.click(ImVec2(panel->Pos.x + panel->Size.x - panel->WindowPadding.x - 10, y));
    played = rig.media->currentStation.has_value();
  }
  ASSERT_TRUE(played);
  EXPECT_EQ(rig.media->currentStation->url, "http://127.0.0.1:9/typed.mp3");
  EXPECT_EQ(rig.media->currentStation->name, "http://127.0.0.1:9/typed.mp3");
}

// An unreachable station list says what to do, in the interface language.
TEST(RadioTab, AnUnreachableStationListSaysWhatToDo) {
  ScopedEnv api("QUORVANT_RADIO_API", "http://127.0.0.1:9");  // a closed port: "not reachable"
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    applyUiLanguage(language);
    const fs::path dir = makeScratchDir("radiotab-down");
    {
      // This inner block destroys the harness and then the controller before the directory is
      // removed.
      MediaControllerOptions o;
      o.player.openDevice = false;
      o.mediaSession = false;
      MediaController media(dir, std::move(o));
      UiHarness h;
      ASSERT_TRUE(h.ok());
      std::string seen;
      const std::string advice = language == 1 ? "Prüfe die Internetverbindung und suche dann noch einmal."
                                               : "Check the internet connection, then search again.";
      // At most 500 frames with 10 ms pauses, so a failing lookup has about five seconds to show
      // its message.
      for (int i = 0; i < 500 && seen.find(advice) == std::string::npos; ++i) {
        // Draws the tab alone in a plain window of fixed size. The capture starts after Begin and
        // before the tab, so the tab's text ends up in h.text().
        h.frame(1.0f / 60, [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(420, 700));
          ImGui::Begin("radiotest", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
          UiHarness::capture();
          h.ui.drawRadioTab(media, h.settings);
          ImGui::End();
        });
        seen = h.text();
        usleep(10000);
      }
      EXPECT_NE(seen.find(advice), std::string::npos) << seen;
      // A German word in the English run would mean part of the message stayed untranslated.
      if (language == 2) {
        EXPECT_EQ(seen.find("erreichbar"), std::string::npos) << seen;
      }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  applyUiLanguage(1);
}
