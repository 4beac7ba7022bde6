// The hand-overs between threads with real threads: the decode worker
// filling a streamed source while another thread reads and seeks it, and
// the mixer rendering on its own thread while the main thread loads and
// unloads voices. Meant to be run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "DecodeAll.h"
#include "audio/Decoder.h"
#include "audio/Mixer.h"
#include "audio/StreamSource.h"

using namespace quor;
using test::decodeAll;

TEST(StreamSourceThreads, ReaderSeesTheFileInOrderAcrossSeeks) {
  const auto path = test::audioFixture("tone.wav");
  const std::vector<float> ref = decodeAll(path);
  ASSERT_FALSE(ref.empty());
  DecodeWorker worker;  // with its thread
  std::string err;
  auto src = StreamSource::open(path, worker, err);
  ASSERT_TRUE(src) << err;
  EXPECT_EQ(src->length(), ref.size() / 2);

  std::atomic<uint64_t> mismatches{0}, frames{0};
  std::thread reader([&] {
    std::vector<float> buf(256 * 2);
    const uint64_t seeks[] = {100000, 5, 77777, 130000};
    int nextSeek = 0;
    for (int round = 0; round < 1000000; ++round) {
      if (round % 997 == 0 && nextSeek < 4) src->seek(seeks[nextSeek++]);
      const uint64_t at = src->cursor();
      SourceRead r = src->read(buf.data(), 256);
      for (uint64_t i = 0; i < r.frames * 2; ++i)
        if (buf[i] != ref[at * 2 + i]) mismatches.fetch_add(1);
      frames.fetch_add(r.frames);
      if (r.atEnd) break;
      if (r.frames == 0) std::this_thread::yield();
    }
  });
  reader.join();
  EXPECT_EQ(mismatches.load(), 0u);
  EXPECT_GT(frames.load(), 0u);
  EXPECT_EQ(src->cursor(), ref.size() / 2);
  EXPECT_TRUE(src->decodedToEnd());
}

TEST(MixerThreads, VoicesComeAndGoWhileTheAudioThreadRenders) {
  const auto path = test::audioFixture("tone.wav");
  auto mixer = std::make_unique<Mixer>();
  mixer->configure(48000, 2);  // the file is 44.1 kHz: converted
  DecodeWorker worker;
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> buf(256 * 2);
    while (!stop.load()) mixer->render(buf.data(), 256);
  });
  for (int i = 0; i < 60; ++i) {
    const int v = i % kFileVoices;
    std::string err;
    auto src = StreamSource::open(path, worker, err);
    ASSERT_TRUE(src) << err;
    ASSERT_TRUE(mixer->load(v, std::move(src)));
    mixer->setStartFrame(v, mixer->clock() + 100);
    mixer->setFade(v, VoiceFade{0.0f, 1.0f, 1000, mixer->clock()});
    mixer->start(v);
    if (i % 3 == 2) mixer->seek(v, 1000);
    (void)mixer->timing(v);
    if (i % 4 == 3) mixer->unload((v + 1) % kFileVoices);
    mixer->collect();
  }
  for (int v = 0; v < kVoiceCount; ++v) mixer->unload(v);
  mixer->drain();
  // On a busy machine the loads can all be done before the audio thread has
  // run once; it must have rendered before it is stopped.
  for (int i = 0; i < 10000 && mixer->clock() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop.store(true);
  audio.join();
  EXPECT_GT(mixer->clock(), 0u);
}
