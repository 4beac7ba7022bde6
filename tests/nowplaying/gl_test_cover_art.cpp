// The cover loader on a real OpenGL context: jobs, textures, the previous
// cover, and that a newer key cancels the older job without waiting for it.
#include "nowplaying/CoverArt.h"

#include "AudioFixtures.h"
#include "GlContext.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quor {
namespace {

namespace fs = std::filesystem;

// Polls until the loader has taken its job's result (bounded); what the
// last poll said.
bool pollUntilTaken(CoverArt& art) {
  bool uploaded = false;
  for (int i = 0; i < 1000 && art.jobOutstanding(); ++i) {
    uploaded = art.poll();
    if (art.jobOutstanding()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return uploaded;
}

TEST(CoverArtLoader, JobsTexturesAndThePreviousCover) {
  test::GlContext gl;
  ASSERT_TRUE(gl.ok()) << gl.error();
  const fs::path dir = test::makeScratchDir("coverart");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(test::runTool({"convert", "rose:", (dir / "rose.png").string()}));
  const std::vector<uint8_t> rose = test::readFileBytes(dir / "rose.png");
  const Image decoded = decodeImage(rose.data(), rose.size());
  ASSERT_FALSE(decoded.empty());

  CoverArt art;
  EXPECT_FALSE(art.poll());
  int calls = 0;
  auto roseFetcher = [&](const std::atomic<bool>&) {
    ++calls;
    return rose;
  };
  art.request("file:/m/rose.mp3", roseFetcher);
  EXPECT_TRUE(pollUntilTaken(art));
  ASSERT_TRUE(art.current.texture);
  EXPECT_EQ(art.current.width, 70);
  EXPECT_EQ(art.current.height, 46);
  EXPECT_EQ(art.palette, coverPalette(decoded.width, decoded.height, decoded.pixels.data(), decoded.pixels.size()));
  // The same key again starts nothing.
  art.request("file:/m/rose.mp3", roseFetcher);
  EXPECT_FALSE(art.jobOutstanding());
  EXPECT_EQ(calls, 1);

  // A new key while its job blocks: the shown cover becomes the previous one;
  // the next key sets the job's cancel flag and returns without waiting.
  const GLuint shown = art.current.texture.get();
  std::atomic<bool> sawCancel{false};
  art.request("radio:A\nB", [&](const std::atomic<bool>& cancel) {
    for (int i = 0; i < 2000 && !cancel.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sawCancel = cancel.load();
    return rose;
  });
  EXPECT_EQ(art.previous.texture.get(), shown);
  EXPECT_FALSE(art.current.texture);
  art.request("radio:C\nD", nullptr);  // a key without a fetcher: no job
  EXPECT_FALSE(art.jobOutstanding());
  for (int i = 0; i < 1000 && !sawCancel; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(sawCancel.load());
  EXPECT_FALSE(art.poll());  // the abandoned result is never seen
  EXPECT_FALSE(art.current.texture);
  EXPECT_EQ(art.previous.texture.get(), shown);  // nothing was on show to replace it

  // Undecodable bytes: no texture, the palette stays.
  const Palette3 before = art.palette;
  art.request("sys:T\nA\n3", fetchSessionCover({1, 2, 3}));
  EXPECT_FALSE(pollUntilTaken(art));
  EXPECT_FALSE(art.current.texture);
  EXPECT_EQ(art.palette, before);

  // A session thumbnail that decodes; then reset keeps it as the previous cover.
  art.request("sys:T\nA\n" + std::to_string(rose.size()), fetchSessionCover(rose));
  EXPECT_TRUE(pollUntilTaken(art));
  const GLuint session = art.current.texture.get();
  ASSERT_NE(session, 0u);
  art.reset();
  EXPECT_TRUE(art.key.empty());
  EXPECT_EQ(art.previous.texture.get(), session);
  EXPECT_FALSE(art.current.texture);
  fs::remove_all(dir);
}

TEST(CoverArtLoader, FileCoverComesFromTheFolder) {
  test::GlContext gl;
  ASSERT_TRUE(gl.ok()) << gl.error();
  const fs::path dir = test::makeScratchDir("coverfile");
  ASSERT_FALSE(dir.empty());
  const fs::path music = test::audioFixture("tone.mp3");
  ASSERT_FALSE(music.empty());
  fs::copy_file(music, dir / "tone.mp3");
  ASSERT_TRUE(test::runTool({"convert", "wizard:", "-resize", "64x80!", (dir / "cover.jpg").string()}));
  CoverArt art;
  art.request("file:" + (dir / "tone.mp3").string(), fetchFileCover(dir / "tone.mp3"));
  EXPECT_TRUE(pollUntilTaken(art));
  EXPECT_EQ(art.current.width, 64);
  EXPECT_EQ(art.current.height, 80);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quor
