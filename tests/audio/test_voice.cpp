/*
 * Feeds the voice detector made-up microphone and music levels at 60 updates a second and checks
 * its level, presence, pitch and echo ratio. One detector is kept through a test, because its
 * state builds up from frame to frame and later checks depend on the earlier feeding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/VoiceDetector.h"

using namespace quor;

namespace {
constexpr float kDt = 1.0f / 60.0f;
}

TEST(VoiceDetector, MicrophoneHearingOnlyTheMusicShowsNoVoice) {
  VoiceDetector v;
  std::vector<float> bands(32, 0.2f);
  float maxLevel = 0, maxPresence = 0;
  for (int i = 0; i < 60 * 60; ++i) {
    // A slow swing between 0.02 and 0.18 with a 0.1 kick every 28 frames, about 0.47 s. The
    // microphone gets 0.3 of it, the ratio the detector must learn.
    const float music = 0.1f + 0.08f * std::sin(i * 0.05f) + (i % 28 == 0 ? 0.1f : 0.0f);
    v.update(0.3f * music, music, bands, kDt);
    if (i > 60 * 20) {
      maxLevel = std::max(maxLevel, v.level);
      maxPresence = std::max(maxPresence, v.presence);
    }
  }
  EXPECT_LT(maxLevel, 0.05f);
  EXPECT_LT(maxPresence, 0.05f);
  EXPECT_NEAR(v.echoRatio, 0.3f, 0.03f);
}

TEST(VoiceDetector, SpeakingAboveFloorAndEchoRaisesLevelQuickly) {
  VoiceDetector v;
  std::vector<float> low(32, 0.0f), high(32, 0.0f);
  low[4] = 1.0f;
  high[28] = 1.0f;
  for (int i = 0; i < 60 * 20; ++i) v.update(0.3f * 0.1f, 0.1f, low, kDt);  // echo only
  ASSERT_LT(v.level, 0.01f);
  // A voice on top: clearly above 1.4 x the echo estimate and 1.8 x the floor.
  int frames = 0;
  while (v.level < 0.5f && frames < 60) {
    // Echo 0.03 plus voice 0.05 makes 0.08, above 1.4 x 0.03 = 0.042.
    v.update(0.03f + 0.05f, 0.1f, high, kDt);
    ++frames;
  }
  EXPECT_LE(frames, 4);  // a few tens of milliseconds
  EXPECT_GT(v.syllablePulse, 0.5f);
  for (int i = 0; i < 60; ++i) v.update(0.03f + 0.05f, 0.1f, high, kDt);
  EXPECT_GT(v.presence, 0.9f);
  EXPECT_GT(v.pitch, 0.6f);  // moving toward band 28 of 32
  // Silence afterwards: presence fades slowly, the pitch stays.
  const float pitch = v.pitch;
  for (int i = 0; i < 60; ++i) v.update(0.0f, 0.1f, low, kDt);
  EXPECT_LT(v.presence, 0.5f);
  EXPECT_GT(v.presence, 0.2f);
  // Exact equality: the low band fed during the silence must not move the pitch.
  EXPECT_EQ(v.pitch, pitch);
}

TEST(VoiceDetector, NonFiniteLevelsAreIgnored) {
  VoiceDetector v;
  std::vector<float> bands(32, NAN);
  v.update(NAN, INFINITY, bands, NAN);
  v.update(0.05f, NAN, bands, kDt);
  for (float x : {v.level, v.syllablePulse, v.pitch, v.presence, v.noiseFloor, v.echoRatio, v.autoPeak})
    EXPECT_TRUE(std::isfinite(x));
}
