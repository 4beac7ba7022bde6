// The Raumlicht page: which lamps count as chosen, what it shows before and
// after a strip was found, and the whole detection and pairing against a
// fake strip and bridge on a private loopback network.
#include "../light/light_peers.h"
#include "PageDriver.h"
#include "ScratchDir.h"
#include "app/base/Settings.h"
#include "light/RoomLight.h"
#include "ui/UiPages.h"
#include "ui/WidgetKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quor {
namespace {

using namespace std::chrono_literals;

std::vector<HueLight> lamps(std::initializer_list<const char*> ids) {
  std::vector<HueLight> out;
  for (const char* id : ids) out.push_back({id, std::string("Lampe ") + id});
  return out;
}

TEST(LightPage, HueLampChoiceIsRebuiltFromTheListedLamps) {
  EXPECT_TRUE(hueLampSelected("3,10", "3"));
  EXPECT_TRUE(hueLampSelected("3,10", "10"));
  EXPECT_FALSE(hueLampSelected("3,10", "1"));
  EXPECT_FALSE(hueLampSelected("", "1"));
  struct Case {
    std::vector<HueLight> listed;
    const char* before;
    size_t toggled;
    bool on;
    const char* after;
  } cases[] = {
      {lamps({"1", "3", "10"}), "3,10", 0, true, "1,3,10"},
      {lamps({"1", "3"}), "3,10", 1, false, ""},     // 10 is not listed: dropped
      {lamps({"1", "3", "10"}), "10,3", 0, false, "3,10"},  // list order, not stored order
      {lamps({"1", "3"}), "", 1, true, "3"},
      {lamps({"12", "2"}), "12", 1, true, "12,2"},   // "2" is not part of "12"
  };
  for (const Case& c : cases) EXPECT_EQ(rebuildHueLights(c.listed, c.before, c.toggled, c.on), c.after) << c.before;
}

TEST(LightPage, OwnEffectRowFollowsTheStoredEffect) {
  const int table[][2] = {{8, 0}, {0, 1}, {3, 4}, {7, 8}, {-1, 0}, {9, 0}, {100, 0}};
  for (const auto& row : table) EXPECT_EQ(wledEffectRow(row[0]), row[1]) << row[0];
}

test::PageDriver lightPage() {
  return test::PageDriver([](Ui& ui, UiContext& c, UiActions&) { ui.drawLightPage(c); });
}

TEST(LightPage, ModeBlockWaitsForAFoundStripAndFrameSidesAddUp) {
  test::PageDriver page = lightPage();
  ASSERT_TRUE(page.h.ok());
  RoomLight light("http://127.0.0.1:9/discovery");
  page.h.context.roomLight = &light;
  std::string text = page.text();
  EXPECT_NE(text.find("WLED"), std::string::npos);
  EXPECT_EQ(text.find("Betriebsart"), std::string::npos);

  Settings& s = page.h.settings;
  s.wled_leds = 60;
  s.wled_mode = 1;
  s.wled_shape = 2;
  s.wled_side_left = 10, s.wled_side_top = 20, s.wled_side_right = 10, s.wled_side_bottom = 20;
  text = page.text();
  EXPECT_NE(text.find("Betriebsart"), std::string::npos);
  EXPECT_NE(text.find("Zusammen 60 von 60 LEDs"), std::string::npos);
  EXPECT_NE(text.find("Ruhe"), std::string::npos);

  // A step past the limit is held at 2000.
  s.wled_side_left = 2000;
  page.press(test::PageDriver::id("+", test::PageDriver::id("##sideL")));
  EXPECT_EQ(s.wled_side_left, 2000);
  page.press(test::PageDriver::id("-", test::PageDriver::id("##sideL")));
  EXPECT_EQ(s.wled_side_left, 1999);

  // Own effects: the stored effect 8 and anything outside 0..7 show "Auto".
  s.wled_mode = 0;
  for (int effect : {8, -3, 12}) {
    s.wled_effect = effect;
    text = page.text();
    EXPECT_NE(text.find("Auto"), std::string::npos) << effect;
    EXPECT_NE(text.find("Nachleuchten"), std::string::npos);
  }
}

TEST(LightPage, AddressFieldsAreFilledOnceAndCutOnWholeCharacters) {
  test::PageDriver page = lightPage();
  ASSERT_TRUE(page.h.ok());
  RoomLight light("http://127.0.0.1:9/discovery");
  page.h.context.roomLight = &light;
  // 126 ASCII bytes, then "ä" (2 bytes) would end at byte 128: no room for
  // the terminating zero, so the field ends before it.
  page.h.settings.wled_host = std::string(126, 'a') + "äb";
  page.h.settings.hue_bridge = std::string(62, 'h') + "€";
  page.frame();
  EXPECT_EQ(std::string(page.h.ui.wledHostEdit), std::string(126, 'a'));
  EXPECT_EQ(std::string(page.h.ui.hueBridgeEdit), std::string(62, 'h'));
  // Later setting changes do not refill the fields, and typing stores nothing.
  page.h.settings.wled_host = "10.0.0.9";
  page.frame();
  EXPECT_EQ(std::string(page.h.ui.wledHostEdit), std::string(126, 'a'));
  EXPECT_EQ(page.h.settings.wled_host, "10.0.0.9");
}

TEST(LightPage, NothingButTheTitleWithoutARoomLight) {
  test::PageDriver page = lightPage();
  ASSERT_TRUE(page.h.ok());
  const std::string text = page.text();
  EXPECT_NE(text.find("Raumlicht"), std::string::npos);
  EXPECT_EQ(text.find("Helligkeit"), std::string::npos);
}

// [Private network: the page against the fake strip and bridge]

TEST(LightPageNamespace, PeerTestsPassInAPrivateNetwork) {
  test::expectPassInLanNamespace("LightPagePeer.*");
}

class LightPagePeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::insideLanNamespace()) GTEST_SKIP() << "runs inside LightPageNamespace";
    dir_ = test::makeScratchDir("light-page");
    ASSERT_FALSE(dir_.empty());
    std::ofstream(dir_ / "config.json")
        << R"({"info":"{\"ver\":\"0.15.0\",\"name\":\"Regal\",\"leds\":{\"count\":491}}",)"
        << R"("lights":"{\"1\":{\"name\":\"Stehlampe\"},\"3\":{\"name\":\"Decke\"}}",)"
        << R"("discovery":"[{\"internalipaddress\":\"127.0.0.1\"}]"})";
    peer_ = std::make_unique<test::PyPeer>(
        std::vector<std::string>{"fake_wled.py", (dir_ / "config.json").string(), (dir_ / "log").string()});
    ASSERT_TRUE(peer_->ready());
  }
  void TearDown() override {
    peer_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Frames until the status line shows `text`, at most 15 s.
  static bool waitForText(test::PageDriver& page, const std::string& text) {
    for (int i = 0; i < 1500; ++i) {
      if (page.text().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::filesystem::path dir_;
  std::unique_ptr<test::PyPeer> peer_;
};

TEST_F(LightPagePeer, FindsTheStripPairsTheBridgeAndChoosesLamps) {
  test::PageDriver page = lightPage();
  ASSERT_TRUE(page.h.ok());
  RoomLight light("http://127.0.0.1/discovery");
  page.h.context.roomLight = &light;
  Settings& s = page.h.settings;

  // No strip at this address: nothing stored.
  s.wled_host = "127.0.0.2";
  page.frame();
  page.press(test::PageDriver::id("Verbinden##wled"));
  ASSERT_TRUE(waitForText(page, "Unter dieser Adresse antwortet kein WLED."));
  EXPECT_EQ(s.wled_leds, 0);
  EXPECT_FALSE(s.light_wled);

  // The field's text is what gets stored once the strip answers.
  copyToBuffer(page.h.ui.wledHostEdit, sizeof page.h.ui.wledHostEdit, "127.0.0.1");
  page.press(test::PageDriver::id("Verbinden##wled"));
  ASSERT_TRUE(waitForText(page, "WLED „Regal“ gefunden: 491 LEDs"));
  EXPECT_EQ(s.wled_host, "127.0.0.1");
  EXPECT_EQ(s.wled_leds, 491);
  EXPECT_TRUE(s.light_wled);
  EXPECT_NE(page.text().find("Betriebsart"), std::string::npos);

  // Discovery fills the bridge field only.
  page.press(test::PageDriver::id("Suchen##hue"));
  ASSERT_TRUE(waitForText(page, "Bridge gefunden"));
  EXPECT_STREQ(page.h.ui.hueBridgeEdit, "127.0.0.1");
  EXPECT_EQ(s.hue_bridge, "");

  // The first pairing meets an unpressed link button, the second pairs and
  // lists the lamps at once.
  page.press(test::PageDriver::id("Koppeln"));
  ASSERT_TRUE(waitForText(page, "Bitte zuerst den runden Knopf auf der Bridge drücken"));
  EXPECT_EQ(s.hue_user, "");
  page.press(test::PageDriver::id("Koppeln"));
  ASSERT_TRUE(waitForText(page, "Gekoppelt."));
  EXPECT_EQ(s.hue_bridge, "127.0.0.1");
  EXPECT_EQ(s.hue_user, "quorUser42");
  ASSERT_TRUE(waitForText(page, "Stehlampe"));
  EXPECT_NE(page.text().find("Decke"), std::string::npos);
  ASSERT_EQ(page.h.ui.hueLamps.size(), 2u);

  s.hue_lights = "3,7";
  const ImGuiWindow* w = ImGui::FindWindowByName(test::kPageWindow);
  const ImGuiID lamp1 = ImHashStr("Stehlampe", 0, ImHashStr("1", 0, w->ID));
  page.press(lamp1);
  EXPECT_EQ(s.hue_lights, "1,3");
}

}  // namespace
}  // namespace quor
