// The party overlays without a window: the notice queue and its lifetimes,
// the notice texts, the cut of long texts on whole characters, the card's
// place by corner and scale, and the QR image's encoding and cell size.
#include "ScratchDir.h"
#include "UiHarness.h"

#include "audio/MediaController.h"
#include "library/Library.h"
#include "remote/RemoteControl.h"
#include "app/base/Translation.h"
#include "ui/PartyOverlay.h"
#include "ui/UiFonts.h"
#include "ui/WidgetKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quor {
namespace {

using test::UiHarness;

// A media controller of the tests: no sound device, no media session.
MediaControllerOptions offline() {
  MediaControllerOptions options;
  options.player.openDevice = false;
  options.mediaSession = false;
  return options;
}

bool validUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(PartyOverlay, EllipsizeKeepsFittingTextsAndCutsWholeCodePoints) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.frame(1.0f / 60, [] {
    ImFont* font = fontForPixels(20);
    auto width = [&](const std::string& t) { return font->CalcTextSizeA(20, FLT_MAX, 0, t.c_str()).x; };
    struct Case {
      std::string text;
      std::string fitsAs;  // the longest prefix that should survive with "…"
    } cases[] = {
        {"Grüße aus Köln", "Grüße"},
        {"Ärger über Öl", "Ärger"},
        {"Motörhead – Ace", "Motörhead "},
        {"东京 夜曲 ♫", "东京"},
        {"Ω€✓ ab", "Ω€✓"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(ellipsizeText(font, 20, c.text, 10000), c.text);
      // Room for the prefix with "…" and less than one more character.
      const float room = width(c.fitsAs + "…") + 0.5f;
      const std::string cut = ellipsizeText(font, 20, c.text, room);
      EXPECT_EQ(cut, c.fitsAs + "…") << c.text;
      // Every width gives valid UTF-8 that fits (or just the ellipsis).
      for (float w = 0; w < width(c.text); w += 0.75f) {
        const std::string any = ellipsizeText(font, 20, c.text, w);
        EXPECT_TRUE(validUtf8(any)) << c.text << " at " << w;
        if (any != "…") {
          EXPECT_LE(width(any), w) << c.text;
        }
      }
    }
    EXPECT_EQ(ellipsizeText(font, 20, "", 0), "");
    EXPECT_EQ(ellipsizeText(font, 20, "Wort", 1), "…");
  });
}

TEST(PartyOverlay, NoticeTextsByNamePositionAndLength) {
  EXPECT_EQ(wishLead(""), "Neuer Wunsch: ");
  EXPECT_EQ(wishLead("Mia"), "Mia wünscht sich ");
  // The title in the quotes of the interface language.
  EXPECT_EQ(wishQuoted("Nachtzug"), "„Nachtzug“");
  applyUiLanguage(2);
  EXPECT_EQ(wishQuoted("Nachtzug"), "“Nachtzug”");
  EXPECT_EQ(wishLead("Mia"), "Mia requests ");
  applyUiLanguage(1);
  struct Line {
    const char* artist;
    int position;
    const char* expected;
  } lines[] = {{"Band", 1, "Band · als Nächstes"}, {"Band", 5, "Band · Platz 5 in der Liste"},
               {"", 1, "als Nächstes"},          {"", 5, "Platz 5 in der Liste"},
               {"Band", 0, "Band"},              {"", 0, ""}};
  for (const Line& l : lines) EXPECT_EQ(wishSecondLine(l.artist, l.position), l.expected) << l.artist << l.position;
  // A name that overflows 160 bytes is cut on a character boundary.
  for (const char* unit : {"ä", "€", "😀"}) {
    std::string name;
    while (name.size() < 400) name += unit;
    const std::string lead = wishLead(name);
    EXPECT_LE(lead.size(), 159u);
    EXPECT_GE(lead.size(), 155u);
    EXPECT_TRUE(validUtf8(lead)) << unit;
    EXPECT_EQ(lead.rfind(name.substr(0, lead.size()), 0), 0u);
  }
}

TEST(PartyOverlay, NoticeQueueDropsTheOldestAndShortensLivesWhenOthersWait) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.settings.remote_party = true;
  for (int i = 0; i < 5; ++i) h.ui.pushWishNotice("Gast " + std::to_string(i), "Titel", "", {}, i);
  ASSERT_EQ(h.ui.wishNotices.size(), 4u);
  EXPECT_EQ(h.ui.wishNotices.front().guestName, "Gast 1");

  // Alone, a notice lives 5.5 s: after 4 s it still shows.
  h.ui.wishNotices.clear();
  h.ui.pushWishNotice("Mia", "Song", "Band", {}, 1);
  for (int i = 0; i < 40; ++i) h.frame(0.1f);
  ASSERT_EQ(h.ui.wishNotices.size(), 1u);
  EXPECT_NEAR(h.ui.wishNotices.front().shown, 4.0f, 0.01f);
  // A second wish cuts its life to 3.2 s: it goes in the next frame, and the
  // frame after shows the second.
  h.ui.pushWishNotice("Ben", "Other", "", {}, 2);
  h.frame(0.1f);
  ASSERT_EQ(h.ui.wishNotices.size(), 1u);
  EXPECT_EQ(h.ui.wishNotices.front().guestName, "Ben");
  h.frame(0.1f);
  EXPECT_GT(h.ui.lastWishToastRect[2], h.ui.lastWishToastRect[0]);

  // Party mode off drops everything that waits.
  h.ui.pushWishNotice("Cem", "Third", "", {}, 3);
  h.settings.remote_party = false;
  h.frame();
  EXPECT_TRUE(h.ui.wishNotices.empty());
}

TEST(PartyOverlay, LongTitlesKeepTheToastWithinItsWidth) {
  for (ImVec2 display : {ImVec2(1920, 1080), ImVec2(640, 480)}) {
    UiHarness h(1, display);
    ASSERT_TRUE(h.ok());
    h.settings.remote_party = true;
    std::string title;
    for (int i = 0; i < 60; ++i) title += "Überlänge ";
    h.ui.pushWishNotice("", title, "Künstler", {}, 0);
    h.frame(0.5f);
    const float s = partyScale(1, display.y);
    const float W = h.ui.lastWishToastRect[2] - h.ui.lastWishToastRect[0];
    EXPECT_LE(W, std::min(900 * s, 0.7f * display.x) + (10 + 54 + 16 + 28) * s + 1) << display.y;
    EXPECT_GT(W, 0.5f * std::min(900 * s, 0.7f * display.x));
    EXPECT_NEAR((h.ui.lastWishToastRect[0] + h.ui.lastWishToastRect[2]) / 2, display.x / 2, 1);
  }
}

TEST(PartyOverlay, ScaleFollowsTheDisplayHeight) {
  EXPECT_NEAR(partyScale(1, 1080), 1.08f, 1e-5);
  EXPECT_NEAR(partyScale(1, 480), 0.62f, 1e-5);
  EXPECT_NEAR(partyScale(1, 300), 0.62f, 1e-5);
  EXPECT_NEAR(partyScale(1, 2000), 1.25f, 1e-5);
  EXPECT_NEAR(partyScale(2, 1440), 2 * 0.72f, 1e-5);
}

TEST(PartyOverlay, CardSitsInItsCornerAndRowsComeFromTheQueue) {
  const std::filesystem::path dir = test::makeScratchDir("party");
  {
    MediaController media(dir, offline());
    UiHarness h(1, ImVec2(1920, 1080));
    ASSERT_TRUE(h.ok());
    h.context.media = &media;
    const float s = 1.08f;
    auto card = [&] {
      const float* r = h.ui.remoteCardRect;
      return std::array<float, 4>{r[0], r[1], r[2], r[3]};
    };

    h.settings.remote_qr_corner = 1;
    h.frame(1.0f / 60, [&] { h.ui.drawPartyScreen(h.context, "http://192.168.1.20:8765/?k=abc"); });
    auto rect = card();
    EXPECT_NEAR(rect[1], 74, 0.01);
    EXPECT_NEAR(rect[2], 1920 - 36 * s, 0.01);
    const float emptyHeight = rect[3] - rect[1];
    EXPECT_GT(h.ui.qrSize, 20);
    // R is a whole number of pixels per module.
    const float modules = static_cast<float>(h.ui.qrSize + 8);
    const float R = std::floor(std::floor(s * 150) / modules) * modules;
    EXPECT_NEAR(emptyHeight, 22 * s + 14 * s + 12 * s + 1.6f * 16 * s + 16 * s + 1 + 18 * s + R + 22 * s, 0.01);

    // Two entries after the current one give two rows of 70 s.
    for (const char* t : {"Eins", "Zwei", "Drei"}) media.queue.entries.push_back({dir / (std::string(t) + ".mp3"), t, "X"});
    media.queue.current = 0;
    media.player.current.kind = PlaybackKind::File;
    h.settings.remote_qr_corner = 3;
    h.frame(1.0f / 60, [&] { h.ui.drawPartyScreen(h.context, "http://192.168.1.20:8765/?k=abc"); });
    rect = card();
    EXPECT_NEAR(rect[3] - rect[1], emptyHeight - 1.6f * 16 * s + 2 * 70 * s, 0.01);
    // Above the media bar, as far as it is faded in.
    EXPECT_NEAR(rect[3], 1080 - 36 * s - std::max(0.0f, h.ui.mediaBarReserve * h.ui.mediaBarAlpha), 0.01);
    EXPECT_NEAR(rect[2], 1920 - 36 * s, 0.01);

    // A station playing shows no rows again.
    media.player.current.kind = PlaybackKind::Radio;
    h.frame(1.0f / 60, [&] { h.ui.drawPartyScreen(h.context, "http://192.168.1.20:8765/?k=abc"); });
    EXPECT_NEAR(card()[3] - card()[1], emptyHeight, 0.01);

    // Without a remote the overlay draws nothing and clears the rectangle.
    h.settings.remote_enabled = true;
    h.settings.remote_qr_overlay = true;
    h.frame();
    EXPECT_EQ(card(), (std::array<float, 4>{0, 0, 0, 0}));
  }
  std::filesystem::remove_all(dir);
}

// The card and what lies around it leave each other room at every size:
// it keeps below the round buttons at the top, above the media bar, inside
// the display, takes at most a quarter of the picture, and waits while the
// music panel lies over its place. It shrinks (fewer titles, then the code
// alone) rather than cover them, and shows wherever its code fits.
TEST(PartyOverlay, CardLeavesRoomForTheButtonsTheBarAndThePanel) {
  const std::filesystem::path dir = test::makeScratchDir("party-room");
  const struct {
    ImVec2 display;
    float scale;
    bool shownWithBar;  // with the media bar shown
  } cases[] = {{{320, 180}, 1, false}, {{480, 270}, 1, false}, {{640, 360}, 1, true}, {{800, 450}, 1, true},
               {{1280, 720}, 1, true}, {{1920, 1080}, 1, true}, {{2560, 1440}, 2, true}, {{640, 360}, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.display.x << "x" << c.display.y << " scale " << c.scale);
    MediaController media(dir, offline());
    for (const char* t : {"Eins", "Zwei", "Drei", "Vier"})
      media.queue.entries.push_back({dir / (std::string(t) + ".mp3"), t, "X"});
    media.queue.current = 0;
    media.player.current.kind = PlaybackKind::File;
    UiHarness h(c.scale, c.display);
    ASSERT_TRUE(h.ok());
    h.context.media = &media;
    h.context.focused = true;
    const float a = c.scale, W = c.display.x, H = c.display.y;
    for (int corner : {1, 3}) {
      SCOPED_TRACE(corner);
      h.settings.remote_qr_corner = corner;
      for (bool panel : {false, true}) {
        SCOPED_TRACE(panel ? "with the music panel" : "without a panel");
        h.ui.musicPanelOpen = panel;
        // Until the media bar has faded in.
        for (int i = 0; i < 40; ++i)
          h.frame(1.0f / 60, [&] { h.ui.drawPartyScreen(h.context, "http://192.168.1.20:8765/?k=abc"); });
        const float* r = h.ui.remoteCardRect;
        const bool shown = r[2] > r[0];
        if (!panel) {
          EXPECT_EQ(shown, c.shownWithBar);
        }
        if (!shown) continue;
        // The heart at the top left is 44 high at 18 from the top.
        EXPECT_GE(r[1], 18 * a + 44 * a);
        EXPECT_GE(r[0], 0);
        EXPECT_LE(r[2], W);
        ASSERT_GT(h.ui.mediaBarAlpha, 0.99f);
        EXPECT_LE(r[3], H - h.ui.mediaBarReserve + 0.5f);
        EXPECT_LE((r[2] - r[0]) * (r[3] - r[1]), 0.25f * W * H);
        if (panel) {
          ImGuiWindow* window = UiHarness::window("##library");
          ASSERT_NE(window, nullptr);
          const bool apart = r[2] <= window->Pos.x || window->Pos.x + window->Size.x <= r[0] ||
                             r[3] <= window->Pos.y || window->Pos.y + window->Size.y <= r[1];
          EXPECT_TRUE(apart);
        }
      }
    }
    h.ui.musicPanelOpen = false;
  }
  std::filesystem::remove_all(dir);
}

// The plain QR card outside party mode keeps the same room: below the
// round buttons, above the media bar, with a smaller code where the room
// is short and none where not one pixel a module fits.
TEST(PartyOverlay, QrCardKeepsAboveTheMediaBar) {
  const std::filesystem::path dir = test::makeScratchDir("qr-room");
  const struct {
    ImVec2 display;
    float scale;
    bool shown;
  } cases[] = {{{320, 180}, 1, false}, {{640, 360}, 1, true}, {{1280, 720}, 1, true}, {{2560, 1440}, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.display.x << "x" << c.display.y << " scale " << c.scale);
    MediaController media(dir, offline());
    Library library{"/nonexistent"};
    RemoteControl remote{library, KaraokeCheck{}};
    UiHarness h(c.scale, c.display);
    ASSERT_TRUE(h.ok());
    h.context.media = &media;
    h.context.focused = true;
    h.context.remote = &remote;
    h.context.relayLink = "https://127.0.0.1:9/#r=room4711abcdefgh&t=phoneTokenAbc123&k=AAECAwQFBgcICQoLDA0ODxAREhMUFRYX";
    h.settings.remote_enabled = true;
    h.settings.remote_qr_overlay = true;
    h.settings.remote_party = false;
    for (int corner : {0, 3}) {
      SCOPED_TRACE(corner);
      h.settings.remote_qr_corner = corner;
      for (int i = 0; i < 40; ++i) h.frame();  // until the media bar has faded in
      ASSERT_GT(h.ui.mediaBarAlpha, 0.99f);
      const float* r = h.ui.remoteCardRect;
      const bool shown = r[2] > r[0];
      EXPECT_EQ(shown, c.shown);
      if (!shown) continue;
      EXPECT_GE(r[1], (18 + 44) * c.scale);
      EXPECT_LE(r[3], c.display.y - h.ui.mediaBarReserve + 0.5f);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(PartyOverlay, QrImageIsMadeOncePerTextWithWholePixelCells) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.ui.setQrText("HELLO");
  EXPECT_EQ(h.ui.qrSize, 21);  // version 1
  const std::vector<bool> first = h.ui.qrModules;
  h.ui.qrModules.assign(first.size(), false);
  h.ui.setQrText("HELLO");  // same text: not encoded again
  EXPECT_EQ(h.ui.qrModules, std::vector<bool>(first.size(), false));
  h.ui.setQrText("http://192.168.178.20:8765/?k=abcdefghjkmnpqrs");
  EXPECT_GT(h.ui.qrSize, 21);
  h.ui.setQrText("HELLO");
  EXPECT_EQ(h.ui.qrModules, first);

  // Side 200 with 21 + 8 modules: 6-pixel cells, a square of 174 pixels.
  h.frame(1.0f / 60, [&] {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int before = list->VtxBuffer.Size;
    h.ui.drawQrCode(list, ImVec2(10, 20), 200, 1);
    ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    for (int i = before; i < list->VtxBuffer.Size; ++i) {
      const ImVec2 p = list->VtxBuffer[i].pos;
      lo = ImVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
      hi = ImVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    EXPECT_NEAR(lo.x, 10, 0.6);
    EXPECT_NEAR(lo.y, 20, 0.6);
    EXPECT_NEAR(hi.x, 184, 0.6);
    EXPECT_NEAR(hi.y, 194, 0.6);
    const int none = list->VtxBuffer.Size;
    h.ui.drawQrCode(list, ImVec2(10, 20), 200, 0);
    EXPECT_EQ(list->VtxBuffer.Size, none);
  });
}

}  // namespace
}  // namespace quor
