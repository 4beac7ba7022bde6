// [SECTION] Source object
// [SECTION] Ring writing
// [SECTION] Loopback capture

#include "audio/AudioSource.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "app/base/Log.h"
#include "audio/DemoSignal.h"
#include "platform/pulse.h"

namespace quor {

// [SECTION] Source object

AudioSource::AudioSource(AudioProducer p) : producer(p) {
  worker = std::jthread([this](std::stop_token st) {
    if (producer) producer(st, *this);
  });
}

AudioSource::~AudioSource() {
  worker.request_stop();
  if (worker.joinable()) worker.join();
}

void demoProducer(std::stop_token stop, AudioSource& source) { demoSignalThread(stop, source); }

std::unique_ptr<AudioSource> makeAudioSource(int audioSource) {
  return std::make_unique<AudioSource>(audioSource == 1 ? &demoProducer : &loopbackThread);
}

// [SECTION] Ring writing

void convertCapture(SampleBuffer& source, const float* data, size_t frames, int channels) {
  if (channels <= 0) return;
  const size_t ch = static_cast<size_t>(channels);
  const float r = 1.0f / static_cast<float>(channels);
  float mono[kRingBlock], left[kRingBlock], right[kRingBlock];
  size_t done = 0;
  while (done < frames) {
    const size_t n = std::min<size_t>(kRingBlock, frames - done);
    for (size_t i = 0; i < n; ++i) {
      if (!data) {
        mono[i] = left[i] = right[i] = 0.0f;
        continue;
      }
      const float* f = data + (done + i) * ch;
      float sum = 0.0f;
      for (size_t c = 0; c < ch; ++c) sum += f[c];
      mono[i] = sum * r;
      left[i] = ch > 1 ? f[0] : mono[i];
      right[i] = ch > 1 ? f[1] : mono[i];
    }
    source.mono.publish(mono, n);
    source.left.publish(left, n);
    source.right.publish(right, n);
    source.stereoSource.store(channels > 1, std::memory_order_relaxed);
    done += n;
  }
}

void writeSilence(SampleBuffer& source, size_t frames) {
  const float zeros[kRingBlock] = {};
  size_t done = 0;
  while (done < frames) {
    const size_t n = std::min<size_t>(kRingBlock, frames - done);
    source.mono.publish(zeros, n);
    source.left.publish(zeros, n);
    source.right.publish(zeros, n);
    done += n;
  }
}

// [SECTION] Loopback capture

namespace {

using Clock = std::chrono::steady_clock;

std::string hex8(int code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(code));
  return buf;
}

// What lives across connections: the server connection (kept while it
// holds), whether its absence was already said, and the default-sink
// counter seen last.
struct LoopbackState {
  std::unique_ptr<pulse::Context> context;
  bool missingServerLogged = false;
  uint64_t sinkChanges = 0;
};

// Makes sure a working server connection exists. The first failure of an
// outage is logged, the retries are not: without a sound server the program
// stays silent and says why once.
bool ensureContext(LoopbackState& st) {
  if (st.context && st.context->ready()) return true;
  st.context = std::make_unique<pulse::Context>();
  std::string err = st.context->connect("Quorvant", 2000, true);
  if (!err.empty()) {
    st.context.reset();
    if (!st.missingServerLogged) logError("PulseAudio: kein Soundserver erreichbar ({})", err);
    st.missingServerLogged = true;
    return false;
  }
  st.missingServerLogged = false;
  st.sinkChanges = st.context->defaultSinkChanges();
  return true;
}

// One capture connection to the current default sink, from opening to
// closing. True means the default sink changed and the next connection is
// to be opened at once.
bool loopbackSession(std::stop_token stop, AudioSource& src, LoopbackState& st) {
  if (!ensureContext(st)) {
    src.sourceState.store(SampleSourceState::Failed);
    return false;
  }
  pulse::Context& ctx = *st.context;
  st.sinkChanges = ctx.defaultSinkChanges();
  std::optional<pulse::DeviceInfo> sink = ctx.sinkInfo("@DEFAULT_SINK@");
  if (!sink || sink->rate <= 0 || sink->channels <= 0) {
    src.sourceState.store(SampleSourceState::Failed);
    return false;
  }
  const std::string name = sink->description;
  pulse::RecordStream rec;
  pulse::RecordOptions opt;
  opt.device = "@DEFAULT_MONITOR@";
  opt.rate = sink->rate;
  opt.channels = sink->channels;
  opt.fragmentMs = 10;
  opt.streamName = "Visualisierung";
  if (!rec.open(ctx, opt).empty()) {
    int code = ctx.failed() ? ctx.lastError() : rec.lastError();
    logError("PulseAudio: Initialize fehlgeschlagen (0x{})", hex8(code));
    src.sourceState.store(SampleSourceState::Failed);
    return false;
  }
  const int rate = rec.rate();
  const int channels = rec.channels();
  src.sampleRate.store(rate);
  src.setSourceName(name);
  src.sourceState.store(SampleSourceState::Running, std::memory_order_release);
  logInfo("PulseAudio-Loopback: {} ({} Hz, {} Kanäle)", name, rate, channels);

  Clock::time_point lastPacket = Clock::now();
  Clock::time_point filledUntil = lastPacket;
  auto toRings = [&](const float* data, size_t frames, int ch) { convertCapture(src, data, frames, ch); };
  while (true) {
    if (stop.stop_requested()) return false;
    if (ctx.defaultSinkChanges() != st.sinkChanges) return true;
    std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(10));
    long long got = rec.drain(toRings);
    if (got < 0) {
      logWarn("PulseAudio: Verbindung verloren (0x{}), verbinde neu", hex8(rec.lastError()));
      return false;
    }
    Clock::time_point t = Clock::now();
    if (got > 0) {
      lastPacket = filledUntil = t;
    } else if (t - lastPacket > std::chrono::milliseconds(60)) {
      // No data: the sink is suspended or idle. Silence keeps the rings
      // moving at the right rate, at most 8192 frames per poll.
      double gap = std::chrono::duration<double>(t - filledUntil).count();
      size_t frames = static_cast<size_t>(std::min(gap * rate, 8192.0));
      writeSilence(src, frames);
      filledUntil = t;
    }
  }
}

}  // namespace

void loopbackThread(std::stop_token stop, AudioSource& source) {
  // A little more priority where the system allows it; nothing otherwise.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), -10);

  LoopbackState st;
  while (!stop.stop_requested()) {
    if (loopbackSession(stop, source, st)) continue;
    if (st.context && st.context->failed()) st.context.reset();
    // Up to 10 steps of 50 ms; a new default sink ends the wait at once.
    for (int i = 0; i < 10; ++i) {
      if (stop.stop_requested()) break;
      if (st.context && st.context->defaultSinkChanges() != st.sinkChanges) break;
      std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(50));
    }
  }
}

}  // namespace quor
