// [SECTION] Voices (main thread)
// [SECTION] Retiring sources
// [SECTION] Rendering (audio thread)
#include "audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/SampleBuffer.h"

namespace quor {

// Both scratch buffers are sized for the largest block and channel count, 256 * 8 = 2048 floats
// for the source, so neither a format change nor a render has to allocate them again.
Mixer::Mixer()
    : sourceBuf_(new float[kMixBlock * kMixMaxChannels]), gainBuf_(new float[kMixBlock]) {
  retired_.reserve(16);
}

Mixer::~Mixer() {
  // The owner stops the device first; nothing renders any more.
  for (auto& v : voices_) v.input.store(nullptr, std::memory_order_relaxed);
}

void Mixer::configure(uint32_t sampleRate, uint32_t channels) {
  sampleRate = std::max(sampleRate, 1u);
  rate_.store(sampleRate, std::memory_order_relaxed);
  channels_.store(std::clamp(channels, 1u, kMixMaxChannels), std::memory_order_relaxed);
  for (int i = 0; i < kVoiceCount; ++i) {
    Owned& o = owned_[i];
    if (!o.source) continue;
    AudioFormat f = o.source->format();
    // Replacing the converter frees the one the audio thread's VoiceInput points to, so the raw
    // pointer is renewed right after it. This is why render() must not run here. A null converter
    // means the source is read directly.
    o.resampler = f.sampleRate == sampleRate ? nullptr : makeLinearResampler(f.channels, f.sampleRate, sampleRate);
    o.input->resampler = o.resampler.get();
  }
}

// [SECTION] Voices (main thread)

bool Mixer::load(int voice, std::unique_ptr<DataSource> source) {
  // Runs before the checks, so a rejected source still leaves the voice empty.
  unload(voice);
  if (!source) return false;
  Owned& o = owned_[voice];
  AudioFormat f = source->format();
  if (f.sampleRate == 0 || f.channels == 0 || f.channels > kMixMaxChannels) return false;
  const uint32_t rate = sampleRate();
  if (f.sampleRate != rate && f.sampleRate > 0) o.resampler = makeLinearResampler(f.channels, f.sampleRate, rate);
  o.source = std::move(source);
  o.input = std::make_unique<VoiceInput>(VoiceInput{o.source.get(), o.resampler.get(), f});
  Voice& v = voices_[voice];
  v.resetControls();
  v.publishTiming(clock(), o.source->cursor());
  // Stored last: a render that sees this pointer also sees the finished converter, format and
  // reset controls.
  v.input.store(o.input.get(), std::memory_order_seq_cst);
  return true;
}

void Mixer::unload(int voice) {
  Owned& o = owned_[voice];
  Voice& v = voices_[voice];
  v.started.store(false, std::memory_order_relaxed);
  if (o.source) {
    v.input.store(nullptr, std::memory_order_seq_cst);
    // The count is read after the input was cleared. Read as 7, a render is under way and may
    // still hold the old pointer, so the entry waits until the count moves on; read as 8, the next
    // render can only find null.
    retired_.push_back({std::move(o), renderSeq_.load(std::memory_order_seq_cst)});
    o = Owned{};
  }
  collect();
}

void Mixer::start(int voice) { voices_[voice].started.store(true, std::memory_order_release); }
void Mixer::stop(int voice) { voices_[voice].started.store(false, std::memory_order_release); }
void Mixer::setVolume(int voice, float linear) { voices_[voice].volume.store(linear, std::memory_order_relaxed); }
void Mixer::setStartFrame(int voice, uint64_t frame) {
  voices_[voice].startFrame.store(frame, std::memory_order_release);
}
void Mixer::setStopFrame(int voice, uint64_t frame) {
  voices_[voice].stopFrame.store(frame, std::memory_order_release);
}
void Mixer::setFade(int voice, const VoiceFade& fade) { voices_[voice].writeFade(fade); }

void Mixer::stopWithFade(int voice, uint64_t stopFrame, uint64_t fadeFrames) {
  // Keeps the unsigned subtraction below from wrapping: stop frame 100 with a fade of 480 gives a
  // fade of 100 starting at frame 0.
  fadeFrames = std::min(fadeFrames, stopFrame);
  setFade(voice, VoiceFade{-1.0f, 0.0f, fadeFrames, stopFrame - fadeFrames});
  setStopFrame(voice, stopFrame);
}

void Mixer::seek(int voice, uint64_t frame) {
  // kNeverFrame marks "no seek waiting", so a request for exactly that frame is lowered by one.
  if (frame == kNeverFrame) --frame;
  voices_[voice].seekRequest.store(frame, std::memory_order_release);
}

bool Mixer::seekPending(int voice, uint64_t* frame) const {
  uint64_t s = voices_[voice].seekRequest.load(std::memory_order_acquire);
  if (s == kNeverFrame) return false;
  if (frame) *frame = s;
  return true;
}

bool Mixer::atEnd(int voice) const {
  return loaded(voice) && !seekPending(voice) && voices_[voice].atEnd.load(std::memory_order_acquire);
}

// A voice still waiting for its start frame counts as playing too.
bool Mixer::playing(int voice) const {
  const Voice& v = voices_[voice];
  return loaded(voice) && v.started.load(std::memory_order_relaxed) &&
         !v.stopPassed.load(std::memory_order_acquire) && !atEnd(voice);
}

// [SECTION] Retiring sources

void Mixer::collect() {
  if (retired_.empty()) return;
  const uint64_t now = renderSeq_.load(std::memory_order_seq_cst);
  // Free when no render was running at the hand-back (even count) or one
  // has ended since (the count moved on).
  std::erase_if(retired_, [now](const Retired& r) { return (r.renderSeq & 1u) == 0 || r.renderSeq != now; });
}

void Mixer::drain() {
  for (int i = 0; i < 200 && !retired_.empty(); ++i) {
    collect();
    if (!retired_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Picks up what was let go during the last sleep; entries still in use after that stay in the
  // list.
  collect();
}

// [SECTION] Rendering (audio thread)

void Mixer::render(float* out, uint64_t frames) {
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
  const uint32_t ch = channels();
  while (frames > 0) {
    // Blocks never exceed the scratch buffers: 600 frames are mixed as 256, 256 and 88.
    uint32_t n = uint32_t(std::min<uint64_t>(frames, kMixBlock));
    mixBlock(out, n);
    out += uint64_t(n) * ch;
    frames -= n;
  }
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
}

void Mixer::mixBlock(float* out, uint32_t n) {
  const uint32_t ch = channels();
  const uint64_t b0 = clock_.load(std::memory_order_relaxed);
  std::memset(out, 0, sizeof(float) * n * ch);
  for (auto& v : voices_) mixVoice(v, b0, n, out, ch);

  eq_.process(out, n, ch, sampleRate());
  const float master = master_.load(std::memory_order_relaxed);
  if (master != 1.0f)
    for (uint64_t i = 0; i < uint64_t(n) * ch; ++i) out[i] *= master;
  if (SampleBuffer* tap = tap_.load(std::memory_order_acquire)) tap->pushInterleaved(out, n, ch);
  // Advances only after the whole block is mixed, so every voice in it works from the same b0.
  clock_.store(b0 + n, std::memory_order_release);
}

void Mixer::mixVoice(Voice& v, uint64_t b0, uint32_t n, float* mix, uint32_t outCh) {
  VoiceInput* in = v.input.load(std::memory_order_seq_cst);
  const uint64_t b1 = b0 + n;
  if (!in) {
    v.publishTiming(b1, 0);
    return;
  }
  DataSource& src = *in->source;
  uint64_t seekTo = v.seekRequest.load(std::memory_order_acquire);
  // The end flag is cleared before the request, so atEnd() can't report the old end once the seek
  // is no longer pending. The exchange clears only the request just served; a newer one posted
  // meanwhile stays for the next block.
  if (seekTo != kNeverFrame) {
    src.seek(seekTo);
    if (in->resampler) in->resampler->reset();
    v.atEnd.store(false, std::memory_order_relaxed);
    // Only now may the main thread stop counting the seek as the position.
    v.seekRequest.compare_exchange_strong(seekTo, kNeverFrame, std::memory_order_acq_rel);
  }
  v.takeFade();

  // The source position less what the converter has read ahead: cursor 1000 with 2.25 frames held
  // gives 997.75, reported as 998.
  auto heard = [&] {
    double held = in->resampler ? in->resampler->heldInputFrames() : 0.0;
    double c = double(src.cursor()) - held;
    return c > 0 ? uint64_t(std::llround(c)) : 0;
  };

  const bool go = v.started.load(std::memory_order_acquire) && !v.stopPassed.load(std::memory_order_relaxed) &&
                  !v.atEnd.load(std::memory_order_relaxed);
  if (!go) {
    // A halted voice still publishes its position, so a seek made while stopped shows up.
    v.publishTiming(b1, heard());
    return;
  }
  const uint64_t start = v.startFrame.load(std::memory_order_acquire);
  const uint64_t stop = v.stopFrame.load(std::memory_order_acquire);
  // The part of this block the voice sounds in. With b0 = 1024, n = 256, start 1100 and stop 1200,
  // 100 frames are read and mixed in from frame 76 of the block. An empty range reads nothing, so
  // the source doesn't advance before its start.
  const uint64_t lo = std::max(b0, start);
  const uint64_t hi = std::min(b1, stop);
  if (lo < hi) {
    const uint32_t m = uint32_t(hi - lo);
    const uint32_t sch = in->format.channels;
    SourceRead r = in->resampler ? in->resampler->pull(src, sourceBuf_.get(), m) : src.read(sourceBuf_.get(), m);
    const float vol = v.volume.load(std::memory_order_relaxed);
    for (uint64_t i = 0; i < r.frames; ++i) gainBuf_[i] = vol * v.fadeAt(lo + i);
    if (r.frames > 0) {
      // Taken from the last frame really delivered, which may come before hi when the source runs
      // short.
      v.fadeGain = v.fadeAt(lo + r.frames - 1);
      mixChannels(sourceBuf_.get(), sch, mix + (lo - b0) * outCh, outCh, gainBuf_.get(), r.frames);
    }
    if (r.atEnd) v.atEnd.store(true, std::memory_order_release);
  }
  // Outside the range check, so a stop frame already behind the clock also ends the voice.
  if (stop <= b1) v.stopPassed.store(true, std::memory_order_release);
  v.publishTiming(b1, heard());
}

}  // namespace quor
