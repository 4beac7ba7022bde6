// The Analyse page against the test PulseAudio server: a tone played into the
// null sink lights the capture line and the band meter, a lost server shows
// the problem line.
#include "PageDriver.h"

#include "ScopedEnv.h"
#include "audio/AnalysisFrame.h"
#include "audio/AudioAnalyzer.h"
#include "audio/AudioSource.h"
#include "sound_peers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::PageDriver;

// Reads the audio page back as text while an AudioSource captures behind it. In the first test the
// sound goes from paplay through the source's mono buffer and the analyzer into a frame handed to
// the page; in the second the server is killed under a running source. Both wait for running()
// before they go on.
PageDriver::Page audioPage = [](Ui& ui, UiContext& c, UiActions&) { ui.drawAudioPage(c); };

// The destructor returns only once paplay is gone, so the tone cannot run on into a later test.
struct Tone {
  std::string pid;
  explicit Tone(const std::string& args) { pid = test::runOutput("paplay " + args + " >/dev/null 2>&1 & echo $!"); }
  ~Tone() {
    if (!pid.empty()) test::run("kill " + pid + " 2>/dev/null; while kill -0 " + pid + " 2>/dev/null; do sleep 0.02; done");
  }
};

// Named by frequency (1000 gives settings-tone1000.wav) and reused if present, so a change to the
// sox line has no effect while an old file remains.
fs::path toneFile(int freq) {
  const fs::path p = test::testRoot() / ("settings-tone" + std::to_string(freq) + ".wav");
  if (!fs::exists(p))
    test::run("sox -n -r 48000 -c 2 -b 16 '" + p.string() + "' synth 6 sine " + std::to_string(freq) + " vol 0.5");
  return p;
}

TEST(AnalysePage, ToneInTheSinkShowsTheCaptureAndItsBand) {
  auto source = std::make_unique<AudioSource>(&loopbackThread);
  ASSERT_TRUE(test::waitFor([&] { return source->running(); }, 10.0));
  Tone tone("-d test_sink '" + toneFile(1000).string() + "'");
  // The sine was written at half volume, so its peak of about 0.5 clears 0.3. Waiting for it keeps
  // the silence before the tone out of the analysis.
  ASSERT_TRUE(test::waitFor([&] { return source->mono.recentPeak() > 0.3f; }, 15.0, 5));

  AudioAnalyzer analyzer;
  analyzer.configure(AnalyzerConfig{});
  const AnalysisFrame* frame = nullptr;
  for (int i = 0; i < 60; ++i) {
    frame = &analyzer.process(source->mono, 1.0f / 60);
    // The condition never holds, so this is a plain wait: 60 rounds of 1/60 s make about a second
    // of sound.
    test::waitFor([] { return false; }, 1.0 / 60, 16);
  }
  ASSERT_FALSE(frame->bands.empty());
  const auto peak = std::max_element(frame->bands.begin(), frame->bands.end()) - frame->bands.begin();
  const float centre = analyzer.bandCentres()[static_cast<size_t>(peak)];
  // Measured in octaves: 0.15 either way allows a centre from about 901 to 1110 Hz.
  EXPECT_NEAR(std::log2(centre / 1000.0f), 0, 0.15f) << centre;

  PageDriver d(audioPage);
  ASSERT_TRUE(d.h.ok());
  d.h.settings.audio_source = 0;
  d.h.context.source = source.get();
  d.h.context.analysis = frame;
  const std::string text = d.text();
  EXPECT_NE(text.find("Hört mit: " + source->sourceName()), std::string::npos) << text;
  EXPECT_FALSE(source->sourceName().empty());
}

TEST(AnalysePage, LostServerShowsTheProblemLine) {
  const fs::path dir = test::testRoot() / "settings-restart";
  test::PrivatePulse server(dir.string());
  ASSERT_TRUE(server.start());
  // Set before the source is made, so that it captures from the private server, the one killed
  // below.
  test::ScopedEnv privateServer("PULSE_SERVER", server.server());
  auto source = std::make_unique<AudioSource>(&loopbackThread);
  ASSERT_TRUE(test::waitFor([&] { return source->running(); }, 10.0));
  PageDriver d(audioPage);
  ASSERT_TRUE(d.h.ok());
  d.h.settings.audio_source = 0;
  d.h.context.source = source.get();
  EXPECT_NE(d.text().find("Hört mit: "), std::string::npos);
  server.kill();
  ASSERT_TRUE(test::waitFor([&] { return source->sourceState.load() == SampleSourceState::Failed; }, 10.0));
  const std::string text = d.text();
  EXPECT_NE(text.find("Kein Ausgabegerät gefunden."), std::string::npos) << text;
  EXPECT_EQ(text.find("Hört mit: "), std::string::npos);
}

}  // namespace
}  // namespace quor
