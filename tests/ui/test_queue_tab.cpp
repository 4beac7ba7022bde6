// The queue tab: selection rules and the filter as tables, then the tab
// drawn headless with keys and clicks.
#include "UiHarness.h"

#include "audio/MediaController.h"
#include "ScratchDir.h"
#include "ui/MouseQueue.h"
#include "ui/QueueModel.h"
#include "ui/UiFonts.h"
#include "ui/UiKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

using namespace quor;
using namespace quor::test;
namespace fs = std::filesystem;

// [SECTION] Decisions

TEST(QueueModel, FilterLowersOnlyAsciiLetters) {
  std::vector<QueueEntry> entries{
      {"/m/a/one.mp3", "Morning", "ABBA", false},     {"/m/b/Zwei.flac", "", "", false},
      {"/m/c/x.wav", "über den Wolken", "Reinhard", false}, {"/m/d/ÜBER.ogg", "Song", "ärzte", false},
  };
  QueueFilterCache cache;
  struct Case {
    const char* filter;
    std::vector<size_t> rows;
  } cases[] = {
      {"", {0, 1, 2, 3}},  {"abba", {0}},     {"MORNING", {0}},   {"zwei", {1}},  // file name without a title
      {"one.mp3", {0}},    {"über", {2}},     {"ÜBER", {3}},      // umlauts keep their case
      {"Ärzte", {}},       {"ärzte", {3}},    {"nothing", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cache.visibleRows(entries, c.filter), c.rows) << c.filter;
  EXPECT_EQ(cache.rebuilds(), 1u);  // typing only compares
  entries[1].title = "Abba Gold";
  EXPECT_EQ(cache.visibleRows(entries, "abba"), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(cache.rebuilds(), 2u);
}

TEST(QueueModel, ClickRules) {
  using C = RowClick;
  // Visible rows are queue indexes 0, 2, 4, 6, 8 (a filter hides the odd ones).
  const std::vector<size_t> visible{0, 2, 4, 6, 8};
  struct Case {
    const char* what;
    std::set<size_t> before;
    bool anchorValid;
    size_t anchor;
    size_t j, k;
    C click;
    std::set<size_t> after;
    size_t anchorAfter;
  } cases[] = {
      {"plain", {2, 4}, true, 2, 6, 3, {C::Plain}, {6}, 6},
      {"shift without anchor", {}, false, 0, 4, 2, {C::Plain, true}, {4}, 4},
      {"shift range over visible rows", {8}, true, 2, 6, 3, {C::Plain, true}, {2, 4, 6}, 2},
      {"shift range backwards", {}, true, 8, 2, 1, {C::Plain, true}, {2, 4, 6, 8}, 8},
      {"shift with a filtered anchor", {3}, true, 3, 6, 3, {C::Plain, true}, {6}, 6},
      {"ctrl+shift adds the range", {8}, true, 0, 4, 2, {C::Plain, true, true}, {0, 2, 4, 8}, 0},
      {"ctrl adds", {2}, true, 2, 6, 3, {C::Plain, false, true}, {2, 6}, 6},
      {"ctrl removes", {2, 6}, true, 2, 6, 3, {C::Plain, false, true}, {2}, 6},
      {"double", {2, 4}, true, 2, 8, 4, {C::Double}, {8}, 8},
      {"right on a selected row keeps", {2, 4}, true, 2, 4, 2, {C::RightPress}, {2, 4}, 2},
      {"right elsewhere selects it", {2, 4}, true, 2, 6, 3, {C::RightPress}, {6}, 6},
  };
  for (const Case& c : cases) {
    std::set<size_t> selected = c.before;
    size_t anchor = c.anchor;
    bool valid = c.anchorValid;
    applyRowClick({selected, anchor, valid}, visible, c.j, c.k, c.click);
    EXPECT_EQ(selected, c.after) << c.what;
    EXPECT_TRUE(valid) << c.what;
    EXPECT_EQ(anchor, c.anchorAfter) << c.what;
  }
}

TEST(QueueModel, LabelsAreCutOnWholeCharacters) {
  EXPECT_EQ(queueRowLabel(6, "Band – Song"), "\u2007\u20077   Band – Song##t6");  // figure spaces pad the number
  const std::string longText = std::string(592, 'a') + "äöü";  // 2-byte letters across the limit
  const std::string label = queueRowLabel(41, longText);
  EXPECT_LE(label.size(), 599u);
  ASSERT_GE(label.size(), 5u);
  EXPECT_EQ(label.substr(label.size() - 5), "##t41");  // the id stays whole
  const std::string shown = label.substr(0, label.size() - 5);
  EXPECT_NE(static_cast<unsigned char>(shown.back()), 0xC3);  // no half letter left behind
  EXPECT_EQ(queueRemoveLabel(1), "Entfernen");
  EXPECT_EQ(queueRemoveLabel(3), "3 Titel entfernen");
  EXPECT_EQ(queueStatusText(2, true, 5, 9), "2 markiert · Del entfernt");
  EXPECT_EQ(queueStatusText(0, true, 5, 9), "5 / 9 Titel");
  EXPECT_EQ(queueStatusText(0, false, 9, 9), "9 Titel · Doppelklick spielt ab");
}

// [SECTION] The tab

namespace {

struct QueueRig {
  fs::path dir = makeScratchDir("queuetab");
  std::unique_ptr<MediaController> media;
  UiHarness h;
  explicit QueueRig(size_t count, float scale = 1) : h(scale, ImVec2(1280 * scale, 720 * scale)) {
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    media = std::make_unique<MediaController>(dir / "data", std::move(o));
    std::vector<QueueEntry> entries;
    for (size_t i = 0; i < count; ++i)
      entries.push_back({"/m/t" + std::to_string(i) + ".mp3", (i % 2 ? "Odd " : "Even ") + std::to_string(i), "", false});
    media->queue.append(std::move(entries));
    h.context.media = media.get();
    h.context.focused = true;
    h.context.idleSeconds = 0;
    h.ui.musicPanelOpen = true;
  }
  ~QueueRig() {
    media.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  ImGuiWindow* tracks() const {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).rfind("##library/##tracks", 0) == 0) return w;
    return nullptr;
  }
  // The centre of visible row k.
  ImVec2 row(size_t k) const {
    ImGuiWindow* w = tracks();
    const float fs = ImGui::GetFontSize();
    const float step = fs + ImGui::GetStyle().ItemSpacing.y;
    return ImVec2(w->Pos.x + 60, w->Pos.y + w->WindowPadding.y + step * k + fs / 2);
  }
  void click(ImVec2 at, bool ctrl = false, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    h.click(at);
    io.KeyCtrl = io.KeyShift = false;
  }
  void key(int code, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeysDown[code] = true;
    h.frame();
    io.KeysDown[code] = false;
    h.frame();
    io.KeyCtrl = false;
  }
};

}  // namespace

TEST(QueueTab, NumbersStayQueuePositionsUnderAFilter) {
  QueueRig rig(6);
  ASSERT_TRUE(rig.h.ok());
  std::snprintf(rig.h.ui.queueFilter, sizeof rig.h.ui.queueFilter, "ODD");
  rig.h.frame();
  rig.h.frame();
  EXPECT_EQ(rig.h.ui.queueVisibleRows, (std::vector<size_t>{1, 3, 5}));
  // The rows under the pointer carry their queue position as the number.
  ImGuiWindow* list = rig.tracks();
  ASSERT_NE(list, nullptr);
  const struct {
    size_t k;
    const char* label;
  } rows[] = {{0, "\u2007\u20072   Odd 1##t1"}, {2, "\u2007\u20076   Odd 5##t5"}};
  for (const auto& r : rows) {
    rig.h.mouse(rig.row(r.k));
    rig.h.frame();
    rig.h.frame();
    EXPECT_EQ(ImGui::GetCurrentContext()->HoveredId, list->GetID(r.label)) << r.label;
  }
}

TEST(QueueTab, ClicksSelectAndDeleteRemoves) {
  QueueRig rig(6);
  ASSERT_TRUE(rig.h.ok());
  rig.h.frame();
  rig.h.frame();
  ASSERT_NE(rig.tracks(), nullptr);
  rig.click(rig.row(1));
  rig.click(rig.row(3), false, true);
  EXPECT_EQ(rig.h.ui.queueSelection, (std::set<size_t>{1, 2, 3}));
  rig.click(rig.row(5), true);
  EXPECT_EQ(rig.h.ui.queueSelection, (std::set<size_t>{1, 2, 3, 5}));
  rig.key(GLFW_KEY_DELETE);
  ASSERT_EQ(rig.media->queue.entries.size(), 2u);
  EXPECT_EQ(rig.media->queue.entries[0].title, "Even 0");
  EXPECT_EQ(rig.media->queue.entries[1].title, "Even 4");
  EXPECT_TRUE(rig.h.ui.queueSelection.empty());
  rig.key(GLFW_KEY_A, true);
  EXPECT_EQ(rig.h.ui.queueSelection, (std::set<size_t>{0, 1}));
}

TEST(QueueTab, KeysInTheFilterFieldEditTheText) {
  QueueRig rig(4);
  ASSERT_TRUE(rig.h.ok());
  rig.h.frame();
  rig.h.frame();
  rig.click(rig.row(2));
  ASSERT_EQ(rig.h.ui.queueSelection, (std::set<size_t>{2}));
  // The filter field lies above the list.
  ImGuiWindow* list = rig.tracks();
  const float fs = ImGui::GetFontSize();
  rig.h.click(ImVec2(list->Pos.x + 60, list->Pos.y - ImGui::GetStyle().ItemSpacing.y - fs / 2 - 2));
  rig.h.type("Even");
  rig.h.frame();
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  rig.key(GLFW_KEY_A, true);
  rig.key(GLFW_KEY_DELETE);
  EXPECT_EQ(rig.media->queue.entries.size(), 4u);
  EXPECT_EQ(rig.h.ui.queueSelection, (std::set<size_t>{2}));
  // Ctrl+A took the whole text and Delete removed it.
  EXPECT_STREQ(rig.h.ui.queueFilter, "");
}

// At 5 frames a second both clicks of a double click fall between the same
// two frames, or lie more frames apart than the library's double-click time:
// the queue of presses still plays the row.
TEST(QueueTab, DoubleClickPlaysTheRowAtFiveFramesASecond) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, double>> events;  // down, seconds after the first
  } cases[] = {
      {"both clicks between two frames", {{true, 0.0}, {false, 0.04}, {true, 0.12}, {false, 0.16}}},
      {"the clicks three frames apart", {{true, 0.0}, {false, 0.08}, {true, 0.27}, {false, 0.29}}},
  };
  for (const Case& c : cases) {
    QueueRig rig(5);
    ASSERT_TRUE(rig.h.ok());
    MouseQueue queue;
    rig.h.beforeNewFrame = [&] {
      const ImGuiIO& io = ImGui::GetIO();
      applyMouseStep(queue.next(io.MouseDoubleClickTime, io.MouseDoubleClickMaxDist));
    };
    rig.h.frame(0.2f);
    rig.h.frame(0.2f);
    const ImVec2 at = rig.row(3);
    rig.h.mouse(at);
    rig.h.frame(0.2f);
    // The events come in as the window reports them, between the frames.
    double t = 0;
    size_t next = 0;
    for (int frame = 0; frame < 8; ++frame) {
      while (next < c.events.size() && c.events[next].second < t + 0.2) {
        queue.add(0, c.events[next].first, 10 + c.events[next].second, at.x, at.y);
        ++next;
      }
      rig.h.frame(0.2f);
      t += 0.2;
    }
    ASSERT_TRUE(rig.media->queue.current.has_value()) << c.what;
    EXPECT_EQ(*rig.media->queue.current, 3u) << c.what;
  }
}

// Row numbers end in line from 1 to 999: the padding is as wide as a digit.
// Japanese titles in the list reach the font bake.
TEST(QueueTab, NumbersLineUpAndTitlesGetTheirLetters) {
  QueueRig rig(1);
  ASSERT_TRUE(rig.h.ok());
  const std::string title = "\xE6\xA1\x9C\xE3\x81\xA8\xE8\x8A\xB1";  // 桜と花
  rig.media->queue.append({{"/m/x.mp3", title, "", false}});
  rig.h.frame();
  auto numberWidth = [](size_t index) {
    const std::string label = queueRowLabel(index, "x");
    return ImGui::CalcTextSize(label.substr(0, label.find("   ")).c_str()).x;
  };
  for (size_t index : {0, 9, 99, 998}) EXPECT_NEAR(numberWidth(index), numberWidth(998), 0.01f) << index + 1;
  EXPECT_FALSE(fontsCover(title));
  for (int i = 0; i < 600 && !fontsCover(title); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    rig.h.frame(0.05f);
  }
  EXPECT_TRUE(fontsCover(title));
}

// A display made small squeezes the panel; made large again, the panel
// grows back to the size it had (its first size, or the one the user gave it).
TEST(QueueTab, PanelGrowsBackWhenTheDisplayDoes) {
  QueueRig rig(20);
  ASSERT_TRUE(rig.h.ok());
  for (int i = 0; i < 3; ++i) rig.h.frame();
  ImGuiWindow* panel = UiHarness::window("##library");
  ASSERT_NE(panel, nullptr);
  const struct {
    const char* what;
    ImVec2 userSize;  // 0: keep the first size
  } cases[] = {{"first size", {0, 0}}, {"the user's size", {350, 420}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.userSize.x > 0) {
      ImGui::SetWindowSize("##library", c.userSize);
      for (int i = 0; i < 3; ++i) rig.h.frame();
    }
    const ImVec2 before = panel->Size;
    rig.h.setDisplay(ImVec2(500, 180));
    for (int i = 0; i < 3; ++i) rig.h.frame();
    EXPECT_LE(panel->Size.y, 180.0f);
    EXPECT_LE(panel->Size.x, 500.0f);
    rig.h.setDisplay(ImVec2(1280, 720));
    for (int i = 0; i < 3; ++i) rig.h.frame();
    EXPECT_FLOAT_EQ(panel->Size.x, before.x);
    EXPECT_FLOAT_EQ(panel->Size.y, before.y);
  }
}

// The clock and the title card under the panel do not show through it.
TEST(QueueTab, PanelIsOpaque) {
  QueueRig rig(3);
  ASSERT_TRUE(rig.h.ok());
  rig.h.frame();
  rig.h.frame();
  ImGuiWindow* panel = UiHarness::window("##library");
  ASSERT_NE(panel, nullptr);
  ASSERT_GT(panel->DrawList->VtxBuffer.Size, 0);
  EXPECT_EQ((panel->DrawList->VtxBuffer[0].col >> IM_COL32_A_SHIFT) & 0xFF, 255u);
}

// The panel's shuffle and repeat buttons are the queue's own switches: shuffle
// puts the playing entry first of a new order and off goes back to the list's
// order; repeat goes off, all, track, off.
TEST(QueueTab, ShuffleAndRepeatButtonsSwitchTheQueue) {
  QueueRig rig(40);
  ASSERT_TRUE(rig.h.ok());
  PlayQueue& queue = rig.media->queue;
  queue.current = 7;
  rig.h.frame();
  ImGuiWindow* panel = UiHarness::window("##library");
  ASSERT_NE(panel, nullptr);
  const auto press = [&](const char* id) {
    const ImGuiID item = panel->GetID(id);
    rig.h.beforeNewFrame = [item] { ImGui::ActivateItem(item); };
    rig.h.frame();
    rig.h.beforeNewFrame = {};
    rig.h.frame();
  };
  std::vector<size_t> straight(40);
  for (size_t i = 0; i < straight.size(); ++i) straight[i] = i;
  press("##shuffle");
  ASSERT_TRUE(queue.shuffle);
  ASSERT_EQ(queue.order.size(), 40u);
  EXPECT_EQ(queue.order.front(), 7u);
  EXPECT_NE(queue.order, straight);
  EXPECT_TRUE(std::is_permutation(queue.order.begin(), queue.order.end(), straight.begin()));
  press("##shuffle");
  EXPECT_FALSE(queue.shuffle);
  EXPECT_EQ(queue.order, straight);
  for (int want : {kRepeatAll, kRepeatTrack, kRepeatOff}) {
    press("##repeat");
    EXPECT_EQ(queue.repeat, want);
  }
}

// Opened on a low display, the panel reaches down to the media bar but not
// into it, at scale 1 and 2.
TEST(QueueTab, PanelLeavesTheMediaBarFree) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    QueueRig rig(20, scale);
    ASSERT_TRUE(rig.h.ok());
    rig.h.ui.musicPanelOpen = false;
    rig.h.setDisplay(ImVec2(640 * scale, 360 * scale));
    for (int i = 0; i < 3; ++i) rig.h.frame();
    rig.h.ui.musicPanelOpen = true;
    for (int i = 0; i < 3; ++i) rig.h.frame();
    ImGuiWindow* panel = UiHarness::window("##library");
    ImGuiWindow* bar = UiHarness::window("##mediabar");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(panel->Active && bar->Active);
    EXPECT_LE(panel->Pos.y + panel->Size.y, bar->Pos.y) << "panel " << panel->Pos.y << "+" << panel->Size.y;
    EXPECT_GE(panel->Pos.y, 74 * scale - 0.5f);
  }
}

// A row cut by the panel's edge ends in "…"; a short one is written whole.
TEST(QueueTab, RowsCutByThePanelEndInAnEllipsis) {
  QueueRig rig(0);
  ASSERT_TRUE(rig.h.ok());
  const std::string longTitle = "Café del Mar — Nocturnal Sessions at the Edge of the Bay, Extended Sunset Mix";
  rig.media->queue.append({{"/m/long.mp3", longTitle, "Orchestra of the Long Evening", false},
                           {"/m/short.mp3", "Ebbe", "", false}});
  rig.h.ui.musicPanelOpen = false;
  std::string seen;
  UiActions actions;
  for (int i = 0; i < 2; ++i) {
    rig.h.frame(1.0f / 60, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(360, 500));
      ImGui::Begin("queuetest", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      UiHarness::capture();
      rig.h.ui.drawQueueTab(*rig.media, actions);
      ImGui::End();
    });
    seen = rig.h.text();
  }
  EXPECT_EQ(seen.find(longTitle), std::string::npos) << seen;
  const size_t head = seen.find("Orchestra of the");
  ASSERT_NE(head, std::string::npos) << seen;
  const std::string row = seen.substr(head, seen.find('\n', head) - head);
  EXPECT_NE(row.find("…"), std::string::npos) << row;
  EXPECT_NE(seen.find("Ebbe"), std::string::npos) << seen;
}
