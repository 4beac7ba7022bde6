// The media bar: its decisions as tables, then the bar itself driven
// headless with a media controller (a file, a station whose lag the test
// sets, nothing loaded).
#include "UiHarness.h"

#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "audio/RadioFeed.h"
#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "ui/MediaBarModel.h"
#include "ui/UiFonts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>

using namespace quor;
using namespace quor::test;
namespace fs = std::filesystem;

// [SECTION] Decisions

TEST(MediaBarModel, LayoutAndPlayIconPerSourceAndState) {
  using S = PlayerState;
  using K = PlaybackKind;
  // Each row gives the facts first and the expected layout and icon last. Buffering counts as
  // playing, so the bar offers pause there, while an error or a pause offers play.
  struct Case {
    K kind;
    S state;
    const char* sessionTitle;
    bool sessionPlaying, queueEmpty, stationChosen;
    MediaBarLayout layout;
    bool pause;
  } cases[] = {
      {K::File, S::Playing, "", false, false, false, MediaBarLayout::File, true},
      {K::File, S::Buffering, "", false, false, false, MediaBarLayout::File, true},
      {K::File, S::Paused, "", false, false, false, MediaBarLayout::File, false},
      {K::Radio, S::Playing, "", false, true, true, MediaBarLayout::Radio, true},
      {K::Radio, S::Error, "", false, true, true, MediaBarLayout::Radio, false},
      // Another application plays: its flag drives the icon.
      {K::None, S::Idle, "Song", true, true, false, MediaBarLayout::Session, true},
      {K::None, S::Idle, "Song", false, true, false, MediaBarLayout::Session, false},
      // A queue or a chosen station turns session mode off.
      {K::None, S::Idle, "Song", true, false, false, MediaBarLayout::Idle, false},
      {K::None, S::Idle, "Song", true, true, true, MediaBarLayout::Idle, false},
      {K::None, S::Idle, "", true, true, false, MediaBarLayout::Idle, false},
      {K::None, S::Error, "", false, false, false, MediaBarLayout::Idle, false},
  };
  for (const Case& c : cases) {
    MediaBarFacts f;
    f.kind = c.kind;
    f.state = c.state;
    f.sessionTitle = c.sessionTitle;
    // A row with a title stands for a session that reports, and one without a title for no session
    // at all. That is why the row with an empty title and sessionPlaying set still expects Idle
    // and the play icon.
    f.sessionReports = f.systemSession = !f.sessionTitle.empty();
    f.sessionPlaying = c.sessionPlaying;
    f.queueEmpty = c.queueEmpty;
    f.stationChosen = c.stationChosen;
    SCOPED_TRACE(testing::Message() << int(c.kind) << "/" << int(c.state) << "/" << c.sessionTitle << c.queueEmpty
                                    << c.stationChosen);
    EXPECT_EQ(mediaBarLayout(f), c.layout);
    EXPECT_EQ(mediaBarShowsPause(f), c.pause);
  }
}

TEST(MediaBarModel, TextLines) {
  using S = PlayerState;
  using K = PlaybackKind;
  struct Case {
    K kind;
    S state;
    const char *title, *artist, *error, *sTitle, *sArtist, *sApp;
    const char *line1, *line2;
    bool error2;
  } cases[] = {
      {K::File, S::Playing, "Song", "Band", "", "", "", "", "Song", "Band", false},
      {K::File, S::Playing, "", "Band", "", "", "", "", "Band", "", false},
      {K::File, S::Playing, "", "", "", "", "", "", "Unbekannter Titel", "", false},
      {K::File, S::Buffering, "Song", "Band", "", "", "", "", "Song", "Puffern …", false},
      {K::Radio, S::Playing, "", "", "", "", "", "", "Radio", "", false},
      {K::Radio, S::Playing, "Hit", "Sender", "", "", "", "", "Hit", "Sender", false},
      {K::Radio, S::Error, "", "Sender", "Stream nicht erreichbar", "", "", "", "Sender", "Stream nicht erreichbar", true},
      {K::None, S::Error, "", "", "Datei fehlt", "", "", "", "Unbekannter Titel", "Datei fehlt", true},
      {K::None, S::Idle, "", "", "", "", "", "", "Keine Musik geladen", "Dateien öffnen oder Radio wählen", false},
      // The session's texts come first, even before an error.
      {K::None, S::Error, "", "", "x", "Lied", "Sänger", "Mpv", "Lied", "Sänger  ·  Mpv", false},
      {K::None, S::Idle, "", "", "", "", "Sänger", "Mpv", "Mpv", "Sänger  ·  Mpv", false},
      {K::None, S::Idle, "", "", "", "Lied", "", "Mpv", "Lied", "Mpv", false},
      {K::None, S::Idle, "", "", "", "Lied", "Sänger", "", "Lied", "Sänger", false},
  };
  for (const Case& c : cases) {
    MediaBarFacts f;
    f.kind = c.kind;
    f.state = c.state;
    f.title = c.title;
    f.artist = c.artist;
    f.errorText = c.error;
    f.sessionTitle = c.sTitle;
    f.sessionArtist = c.sArtist;
    f.sessionApp = c.sApp;
    // Here a title or an artist alone is enough for a session, which the row with only "Sänger"
    // and "Mpv" needs.
    f.sessionReports = f.systemSession = !f.sessionTitle.empty() || !f.sessionArtist.empty();
    const MediaBarLines lines = mediaBarLines(f);
    EXPECT_EQ(lines.line1, c.line1) << c.line1;
    EXPECT_EQ(lines.line2, c.line2) << c.line1;
    EXPECT_EQ(lines.error, c.error2) << c.line1;
  }
}

// The radio's error texts are built in German (and logged so); the bar shows
// them in the interface language.
TEST(MediaBarModel, RadioErrorsReadInTheInterfaceLanguage) {
  // One set of facts serves all rows; only the error text changes between them.
  MediaBarFacts f;
  f.kind = PlaybackKind::Radio;
  f.state = PlayerState::Error;
  f.title = "Sender";
  const struct {
    const char* error;
    const char* english;
  } cases[] = {
      {"Server antwortet mit 404", "Server answers with 404"},
      {"Server nicht erreichbar (curl-Fehler 6)", "Server not reachable (curl error 6)"},
      {"Verbindung abgebrochen (curl-Fehler 56)", "Connection lost (curl error 56)"},
      {"Playlist enthält keinen abspielbaren Stream", "Playlist contains no playable stream"},
  };
  for (const auto& c : cases) {
    f.errorText = c.error;
    // In German the text passes through unchanged. In English the numbers must survive: 404 and
    // the curl codes 6 and 56 reappear in the translated sentence.
    EXPECT_EQ(mediaBarLines(f).line2, c.error);
    applyUiLanguage(2);
    EXPECT_EQ(mediaBarLines(f).line2, c.english);
    // The language is not part of the facts but state outside them, so it has to go back to German
    // before the next row's first check and before later tests that expect German texts.
    applyUiLanguage(1);
  }
}

TEST(MediaBarModel, TimeTexts) {
  // Seconds are cut, not rounded: 65.9 gives 1:05 and 59.999 gives 0:59. Minutes run on past the
  // hour, so 3725 s reads 62:05, and a negative position shows as 0:00.
  struct Case {
    double position, duration;
    const char* text;
  } cases[] = {
      {0, 0, "0:00 / 0:00"},         {65.9, 200, "1:05 / 3:20"},  {3725, 3725.99, "62:05 / 62:05"},
      {-3, 10, "0:00 / 0:10"},       {59.999, 60, "0:59 / 1:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatTimePair(c.position, c.duration), c.text);
  // The lag is rounded to the nearest second, unlike the times above: 9.6 becomes 10 and 9.4
  // becomes 9.
  EXPECT_EQ(radioLagText(9.6), "-0:10");
  EXPECT_EQ(radioLagText(9.4), "-0:09");
  EXPECT_EQ(radioLagText(75), "-1:15");
}

TEST(MediaBarModel, RadioButtonsAndStatus) {
  // The rows sit on both sides of each limit. Back needs at least 1.0 s buffered, forward needs a
  // lag of at least 3.5 s, and forward jumps to live up to and including 18 s; at 18.01 s it no
  // longer does.
  struct Case {
    double behind, buffered;
    bool back, forward, live;
  } cases[] = {
      {0, 0, false, false, true},      {3.49, 0.99, false, false, true}, {3.5, 1.0, true, true, true},
      {18, 30, true, true, true},      {18.01, 30, true, true, false},   {120, 120, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(radioBackEnabled(c.buffered), c.back) << c.buffered;
    EXPECT_EQ(radioForwardEnabled(c.behind), c.forward) << c.behind;
    EXPECT_EQ(radioForwardGoesLive(c.behind), c.live) << c.behind;
  }
  // The live mark goes off at 3.5 s, the same lag at which the forward button becomes usable, so
  // the two never show together while playing.
  EXPECT_TRUE(radioShowsLive(PlayerState::Playing, 3.4));
  EXPECT_FALSE(radioShowsLive(PlayerState::Playing, 3.5));
  EXPECT_FALSE(radioShowsLive(PlayerState::Paused, 0));  // a paused station is always time-shifted
}

TEST(MediaBarModel, PlaceAndNearness) {
  // The bar is centred: (1280 - 680) / 2 = 300. Its height is 66 px at scale 1 plus the second row
  // passed as the last argument, so 66 + 14 = 80 here and 132 + 28 = 160 in the narrow case.
  const BarRect wide = mediaBarRect(1280, 720, 1, 14);
  EXPECT_FLOAT_EQ(wide.width, 680);
  EXPECT_FLOAT_EQ(wide.left, 300);
  EXPECT_FLOAT_EQ(wide.height, 80);
  EXPECT_FLOAT_EQ(wide.top, 720 - 80 - 16);
  const BarRect narrow = mediaBarRect(400, 300, 2, 28);
  // A window too small for the full width leaves 16 px per side, times the scale: 400 - 2 * 32 =
  // 336.
  EXPECT_FLOAT_EQ(narrow.width, 336);
  EXPECT_FLOAT_EQ(narrow.height, 160);
  // The near zone reaches 50 px above the bar and 40 px to either side. With the bar from 300 to
  // 980, x = 261 and 1019 are near, while 260 and 1020 are just outside. Without focus no position
  // counts.
  struct Case {
    bool focused;
    float x, y;
    bool near;
  } cases[] = {
      {true, 640, 700, true},   {false, 640, 700, false}, {true, 640, wide.top - 49, true},
      {true, 640, wide.top - 51, false}, {true, 261, 700, true},  {true, 260, 700, false},
      {true, 1019, 700, true},  {true, 1020, 700, false},
  };
  for (const Case& c : cases) EXPECT_EQ(pointerNearMediaBar(wide, 1, c.focused, c.x, c.y), c.near) << c.x << "," << c.y;
}

// [SECTION] The bar

namespace {

// A station whose distance from the live edge and whose retained audio the
// test chooses.
struct ShiftFeed : RadioFeed {
  std::atomic<double> baseline{0.0};
  SineSource pcmSource{48000, 2, 440.0, 0.0f};
  double lagSeconds = 10;
  uint64_t seekedTo = 0;
  bool seeked = false;
  // Thirty seconds of audio at the 16000 bytes per second that bytesPerSecond() reports. Since
  // firstPosition() is 0, all of it counts as retained behind the playing position.
  static constexpr uint64_t kPlayed = 16000 * 30;
  RadioStreamState state() const override { return RadioStreamState::Playing; }
  bool takeUnderrun() override { return false; }
  std::string errorText() const override { return {}; }
  std::string stationName() const override { return "Shift"; }
  double bytesPerSecond() const override { return 16000.0; }
  std::atomic<double>& liveLagBaseline() override { return baseline; }
  DataSource& dataSource() override { return pcmSource; }
  double bufferedSeconds() const override { return 5.0; }
  uint64_t playedBytePosition() const override { return kPlayed; }
  uint64_t firstPosition() const override { return 0; }
  // The live edge lies lagSeconds past the played position: 10 s gives 480000 + 160000 = 640000.
  // The 16000 must match bytesPerSecond(), or the lag worked out from these positions differs from
  // the one the test set.
  uint64_t endPosition() const override { return kPlayed + static_cast<uint64_t>(lagSeconds * 16000); }
  // Only records the request. The played position stays put, so the lag does not shrink after a
  // seek.
  void seekToByte(uint64_t position) override {
    seekedTo = position;
    seeked = true;
  }
  RadioSongSnapshot songSnapshot() const override { return {}; }
  int64_t playedFrames() const override { return 0; }
  std::string titleAt(int64_t) override { return "Band - Titel"; }
};

struct BarRig {
  fs::path dir = makeScratchDir("mediabar");
  // Not owned: the factory below hands the feed to its caller and keeps this pointer for the test.
  // It is null until a station has been started, and must not be used after the player has let go
  // of the feed.
  ShiftFeed* feed = nullptr;
  std::unique_ptr<MediaController> media;
  UiHarness h;
  BarRig() {
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    // The factory ignores the address and returns the fake, so no station is contacted. It
    // captures this, so a rig must stay where it was built and not be copied or moved.
    o.player.radioFactory = [this](const std::string&) {
      auto f = std::make_unique<ShiftFeed>();
      feed = f.get();
      return f;
    };
    media = std::make_unique<MediaController>(dir / "data", std::move(o));
    h.context.media = media.get();
    h.context.focused = true;
    h.context.idleSeconds = 1000;
  }
  ~BarRig() {
    // The controller was given a folder inside dir, so it goes before the directory is removed.
    // The harness still holds its raw pointer afterwards, so no frame may be drawn from here on.
    media.reset();
    // With an error code, remove_all reports a failed removal without throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Recomputes where the bar is drawn, for a 1280 x 720 window at scale 1. The idle layout has a
  // row of buttons as its second row, one text line plus the frame padding above and below; the
  // others have a 14 px row.
  BarRect rect(MediaBarLayout layout) const {
    const float fs = ImGui::GetFontSize();
    const float rowTwo = layout == MediaBarLayout::Idle ? fs + 2 * ImGui::GetStyle().FramePadding.y : 14;
    return mediaBarRect(1280, 720, 1, rowTwo);
  }
};

}  // namespace

TEST(MediaBar, SeeksOnlyOnReleaseAtThePointer) {
  BarRig rig;
  ASSERT_TRUE(rig.h.ok());
  const fs::path file = longAudioFixture(".wav", 40);
  ASSERT_EQ(rig.media->enqueuePaths({file}), 1u);
  rig.media->playIndex(0);
  for (int i = 0; i < 30; ++i) rig.h.frame();
  // The targets below are fractions of the duration, so it has to be known before the drag starts.
  ASSERT_GT(rig.media->player.duration(), 39.0);
  const BarRect bar = rig.rect(MediaBarLayout::File);
  // The seek bar spans the content width, 6 px below the 40 px row.
  const float x0 = bar.left + 14, W = bar.width - 28;
  // 10 px padding, 40 px row and 6 px gap lead to the seek row, and 7 more to the middle of its 14
  // px height.
  const float y = bar.top + 10 + 46 + 7;
  // The pointer rests on the bar for one frame before the button goes down, so the press meets an
  // item already hovered.
  rig.h.mouse(ImVec2(x0 + W / 2, y));
  rig.h.frame();
  rig.h.button(0, true);
  rig.h.frame();
  rig.h.mouse(ImVec2(x0 + W * 0.75f, y));  // dragged on: still not sought
  rig.h.frame();
  EXPECT_TRUE(rig.h.ui.seeking);
  EXPECT_LT(rig.media->player.position(), 5.0);
  // At three quarters of a 40 s file the target is about 30 s, while the player itself is still
  // near the start.
  EXPECT_NEAR(rig.h.ui.seekTarget, 0.75 * rig.media->player.duration(), 0.5);
  // Dragging back to the middle makes the release point differ from the earlier target: landing
  // near 20 s, not 30, shows that the last pointer position counts.
  rig.h.mouse(ImVec2(x0 + W / 2, y));
  rig.h.frame();
  rig.h.button(0, false);
  rig.h.frame();
  EXPECT_FALSE(rig.h.ui.seeking);
  EXPECT_NEAR(rig.media->player.position(), rig.media->player.duration() / 2, 1.0);
}

TEST(MediaBar, TimeShiftStatusLeadsBackToLive) {
  BarRig rig;
  ASSERT_TRUE(rig.h.ok());
  Station station;
  station.name = "Shift";
  station.url = "http://127.0.0.1:9/shift";
  rig.media->playStation(station);
  // The feed pointer is checked after this update, because the lag can only be set once the
  // factory has made the feed.
  rig.media->update();
  ASSERT_NE(rig.feed, nullptr);
  rig.feed->lagSeconds = 10;
  for (int i = 0; i < 10; ++i) {
    rig.media->update();
    rig.h.frame();
  }
  ASSERT_EQ(rig.media->player.current.kind, PlaybackKind::Radio);
  ASSERT_NEAR(rig.media->player.radioBehindLive(), 10, 0.5);
  // "-0:10" sits at the text column's start on line 2: after the three
  // buttons (32 + 2 + 40 + 2 + 32) and the 12 px gap.
  const BarRect bar = rig.rect(MediaBarLayout::Radio);
  const float fs = ImGui::GetFontSize();
  // The buttons and their gaps take 108 px, and the 12 px gap makes 120. With the 14 px padding
  // the column starts at 300 + 134 = 434.
  const float columnX = bar.left + 14 + 120;
  const float line2Y = bar.top + 10 + (40 - 2 * fs - 2) / 2 + fs + 2;
  rig.h.click(ImVec2(columnX + 20, line2Y + fs / 2));
  ASSERT_TRUE(rig.feed->seeked);
  // The click must aim at the exact live edge, not at a step forward from the played position.
  EXPECT_EQ(rig.feed->seekedTo, rig.feed->endPosition());
}

TEST(MediaBar, PointerNearTheBottomFadesOnlyTheBarIn) {
  for (bool focused : {true, false}) {
    SCOPED_TRACE(focused);
    BarRig rig;
    ASSERT_TRUE(rig.h.ok());
    // Far above the near zone, so the bar has no reason to stay while the interface fades out.
    rig.h.mouse(ImVec2(640, 100));
    for (int i = 0; i < 60 * 5; ++i) rig.h.frame();  // the interface hides
    ASSERT_FALSE(rig.h.ui.uiVisible);
    EXPECT_LT(rig.h.ui.mediaBarAlpha, 0.01f);
    EXPECT_EQ(rig.h.ui.mediaBarReserve, 0);
    // Focus changes only after everything is hidden, so both runs start from the same state and
    // differ in this one fact.
    rig.h.context.focused = focused;
    const BarRect bar = rig.rect(MediaBarLayout::Idle);
    // Within 50 px above the bar: pointer motion alone is no input that
    // wakes the interface, only the bar answers.
    rig.h.mouse(ImVec2(bar.left - 30, bar.top - 45));
    for (int i = 0; i < 30; ++i) rig.h.frame();
    EXPECT_LT(rig.h.ui.uiAlpha, 0.01f);
    if (focused) {
      EXPECT_GT(rig.h.ui.mediaBarAlpha, 0.95f);
      // A visible bar reserves its height plus the 16 px margin below it; hidden, it reserves
      // nothing, as checked above.
      EXPECT_FLOAT_EQ(rig.h.ui.mediaBarReserve, 16 + bar.height);
    } else {
      EXPECT_LT(rig.h.ui.mediaBarAlpha, 0.01f);
    }
  }
}

TEST(MediaBar, NothingLoadedOffersFilesAndRadio) {
  BarRig rig;
  ASSERT_TRUE(rig.h.ok());
  for (int i = 0; i < 30; ++i) rig.h.frame();
  const BarRect bar = rig.rect(MediaBarLayout::Idle);
  const float row2Y = bar.top + 10 + 46;
  const float fs = ImGui::GetFontSize();
  // "Dateien" is the first button of the second row.
  rig.h.mouse(ImVec2(bar.left + 14 + 10, row2Y + fs / 2));
  rig.h.frame();
  rig.h.button(0, true);
  rig.h.frame();
  rig.h.button(0, false);
  // The click is reported in the actions of the frame that sees the release, so that frame's
  // return value has to be read directly; an extra frame in between would lose it.
  EXPECT_TRUE(rig.h.frame().openFiles);
  EXPECT_FALSE(rig.h.ui.musicPanelOpen);
}

// A Japanese title reaches the font bake from the bar itself (the fallback
// fonts come from fontconfig); a character beyond U+FFFF, which the library's
// 16-bit characters cannot hold, shows as one replacement glyph.
TEST(MediaBar, TitlesInAnyScriptGetTheirLetters) {
  BarRig rig;
  ASSERT_TRUE(rig.h.ok());
  const std::string title = "\xE5\xA4\x9C\xE6\x98\x8E\xE3\x81\x91\xE3\x81\xAE\xE6\xAD\x8C";  // 夜明けの歌
  // The title expected below equals the file name without its extension, so naming the copy is
  // what brings the Japanese text into the bar.
  const fs::path named = rig.dir / (title + ".wav");
  fs::copy_file(longAudioFixture(".wav", 5), named);
  ASSERT_EQ(rig.media->enqueuePaths({named}), 1u);
  rig.media->playIndex(0);
  ASSERT_EQ(rig.media->player.current.title, title);
  // The letters must be absent at first, or the wait below would end at once and prove nothing
  // about the bar asking for them.
  EXPECT_FALSE(fontsCover(title));
  // Drawing goes on while waiting, because the bar's own frames must bring the title to the font
  // bake. The loop ends on success or after 600 rounds, at least 6 s.
  for (int i = 0; i < 600 && !fontsCover(title); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    rig.h.frame(0.05f);
  }
  EXPECT_TRUE(fontsCover(title));

  ImFont* font = ImGui::GetFont();
  // The lookup without fallback returns null for an absent glyph, so this shows that U+FFFD itself
  // is in the font.
  ASSERT_NE(font->FindGlyphNoFallback(0xFFFD), nullptr);
  EXPECT_EQ(font->FallbackChar, 0xFFFD);  // not "?"
  const char* emoji = "\xF0\x9F\x8E\xB5";  // U+1F3B5, four bytes
  // Equal width to a single U+FFFD means the four bytes were read as one character. One substitute
  // per byte would come out about as wide as the four question marks below.
  EXPECT_FLOAT_EQ(ImGui::CalcTextSize(emoji).x, ImGui::CalcTextSize("\xEF\xBF\xBD").x);
  EXPECT_LT(ImGui::CalcTextSize(emoji).x, ImGui::CalcTextSize("????").x);
}
