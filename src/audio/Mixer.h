// The player's mixing engine: a fixed pool of voices (three file slots and
// one radio slot) mixed on the audio thread into the output format, then
// the equaliser, the master volume, the output tap and the device. render()
// is the whole audio-thread side; tests call it directly with no device,
// which makes every timing exact and offline.
//
// Threads: render() on the audio thread (the playback stream's callback);
// everything else on the main thread. Hand-over only through atomics; the
// audio thread never allocates or locks. A source taken out of a voice is
// freed on the main thread once the audio thread has moved past it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/DataSource.h"
#include "audio/Equalizer.h"
#include "audio/Voice.h"

namespace quor {

struct SampleBuffer;

inline constexpr int kFileVoices = 3;
inline constexpr int kRadioVoice = 3;
inline constexpr int kVoiceCount = 4;
inline constexpr uint32_t kMixBlock = 256;     // frames mixed at once
inline constexpr uint32_t kMixMaxChannels = 8;

class Mixer {
 public:
  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // ---- main thread, while render() is not running (before the device
  // starts or after it closed): the output format, clamped to 1..8 channels.
  // Converters of loaded voices are rebuilt for a new rate.
  void configure(uint32_t sampleRate, uint32_t channels);
  uint32_t sampleRate() const { return rate_.load(std::memory_order_relaxed); }
  uint32_t channels() const { return channels_.load(std::memory_order_relaxed); }
  // The tap that receives the final mix (may be null).
  void setTap(SampleBuffer* tap) { tap_.store(tap, std::memory_order_release); }

  // ---- main thread
  // Engine frames mixed so far.
  uint64_t clock() const { return clock_.load(std::memory_order_acquire); }
  void setMasterVolume(float linear) { master_.store(linear, std::memory_order_relaxed); }
  Equalizer& equalizer() { return eq_; }

  // Puts a source into an empty voice (an occupied one is unloaded first).
  // The voice starts stopped, volume 1, no start or stop frame, full fade.
  // False (and nothing loaded) for a source without rate or with more than
  // eight channels.
  bool load(int voice, std::unique_ptr<DataSource> source);
  // Takes the source out; it is freed once the audio thread let go of it.
  void unload(int voice);
  bool loaded(int voice) const { return owned_[voice].source != nullptr; }
  // The voice's source for main-thread queries (format, length, cursor).
  const DataSource* source(int voice) const { return owned_[voice].source.get(); }

  void start(int voice);   // plays from its start frame on (or at once)
  void stop(int voice);    // halts where it is; start() goes on from there
  void setVolume(int voice, float linear);
  void setStartFrame(int voice, uint64_t frame);  // 0 = at once
  void setStopFrame(int voice, uint64_t frame);   // kNeverFrame = never
  void setFade(int voice, const VoiceFade& fade);
  // A fade from the present gain to 0 that ends on the stop frame.
  void stopWithFade(int voice, uint64_t stopFrame, uint64_t fadeFrames);
  // Seek in the source's own frames, applied before the next block.
  void seek(int voice, uint64_t frame);
  // The seek still waiting for the audio thread, if any.
  bool seekPending(int voice, uint64_t* frame = nullptr) const;

  VoiceTiming timing(int voice) const { return voices_[voice].readTiming(); }
  // Started, its stop frame not passed and its source not at the end.
  bool playing(int voice) const;
  bool started(int voice) const { return voices_[voice].started.load(std::memory_order_relaxed); }
  // The source ran out (and no seek is pending).
  bool atEnd(int voice) const;

  // Frees sources the audio thread has let go of. Called by load/unload
  // and by the owner once per frame.
  void collect();
  // Waits (at most about 200 ms) until every unloaded source is freed: for
  // sources that borrow from an object about to be destroyed.
  void drain();

  // ---- audio thread
  // Mixes `frames` frames of channels() interleaved floats into out.
  void render(float* out, uint64_t frames);

 private:
  struct Owned {
    std::unique_ptr<DataSource> source;
    std::unique_ptr<Resampler> resampler;
    std::unique_ptr<VoiceInput> input;
  };
  struct Retired {
    Owned owned;
    uint64_t renderSeq;
  };

  void mixBlock(float* out, uint32_t frames);
  void mixVoice(Voice& v, uint64_t b0, uint32_t n, float* mix, uint32_t outCh);

  Voice voices_[kVoiceCount];
  Owned owned_[kVoiceCount];
  std::vector<Retired> retired_;

  Equalizer eq_;
  std::atomic<uint32_t> rate_{48000};
  std::atomic<uint32_t> channels_{2};
  std::atomic<uint64_t> clock_{0};
  std::atomic<float> master_{1.0f};
  std::atomic<SampleBuffer*> tap_{nullptr};
  // Odd while render() runs: tells the main thread when a source is free.
  std::atomic<uint64_t> renderSeq_{0};

  // Audio-thread scratch, made once.
  std::unique_ptr<float[]> sourceBuf_;
  std::unique_ptr<float[]> gainBuf_;
};

}  // namespace quor
