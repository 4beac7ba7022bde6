// The cover of another player's session on a real OpenGL context: the
// cover-changed signal once per track, the card waiting for its cover, and
// the cover record the frame loop reads.
#include "AudioFixtures.h"
#include "GlContext.h"
#include "ScratchDir.h"
#include "UiHarness.h"
#include "audio/MediaController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quor {
namespace {

TEST(NowPlayingCover, SessionThumbnailBecomesTheCover) {
  test::GlContext gl;
  ASSERT_TRUE(gl.ok()) << gl.error();
  const std::filesystem::path dir = test::makeScratchDir("npcover");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(test::runTool({"convert", "-size", "600x400", "gradient:red-blue", (dir / "a.png").string()}));
  ASSERT_TRUE(test::runTool({"convert", "-size", "300x300", "xc:green", (dir / "b.png").string()}));
  {
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    MediaController media(dir / "data", std::move(o));
    media.lyrics.online = false;
    test::UiHarness h;
    ASSERT_TRUE(h.ok());
    h.context.media = &media;
    media.sessionInfo.title = "Song";
    media.sessionInfo.artist = "Band";
    media.sessionInfo.appName = "mpv";
    media.sessionInfo.thumbnail = test::readFileBytes(dir / "a.png");

    int signals = 0;
    for (int i = 0; i < 500 && !h.ui.coverInfo().texture; ++i) {
      signals += h.frame(0.001f).coverChanged;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const CoverInfo c = h.ui.coverInfo();
    ASSERT_NE(c.texture, 0u);
    EXPECT_FLOAT_EQ(c.aspect, 1.5f);
    EXPECT_EQ(c.palette, h.ui.coverArt.palette);
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(h.ui.titleCard.coverState, 1);  // the card waited for it

    // Another picture for the same track: a new cover, no second signal.
    media.sessionInfo.thumbnail = test::readFileBytes(dir / "b.png");
    const uint32_t first = c.texture;
    for (int i = 0; i < 500 && h.ui.coverInfo().texture == first; ++i) {
      signals += h.frame(0.001f).coverChanged;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FLOAT_EQ(h.ui.coverInfo().aspect, 1.0f);
    EXPECT_EQ(signals, 1);
    h.context.media = nullptr;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quor
