// The music input when the visualizer listens to whatever the PC plays: a
// SampleBuffer with one producer thread of its own, either the loopback
// capture of the default playback device or the demo signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <thread>

#include "audio/SampleBuffer.h"

namespace quor {

struct AudioSource;

// The function the producer thread runs; it owns the source's writing side
// for the thread's whole life and returns when a stop is requested.
using AudioProducer = void (*)(std::stop_token stop, AudioSource& source);

struct alignas(64) AudioSource : SampleBuffer {
  // Starts the worker at once: it calls producer(stop token, *this).
  explicit AudioSource(AudioProducer producer);
  // Requests the stop and joins the worker.
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  AudioProducer producer;
  std::jthread worker;
};

// The system-sound producer: records the default sink's monitor through
// PulseAudio, follows a new default sink and a restarted server, and fills
// silence while no data comes (a suspended sink).
void loopbackThread(std::stop_token stop, AudioSource& source);

// The demo signal as a producer of this source.
void demoProducer(std::stop_token stop, AudioSource& source);

// The source for the setting audio_source: 1 the demo signal, anything
// else the system sound.
std::unique_ptr<AudioSource> makeAudioSource(int audioSource);

// One capture block into the three rings, in blocks of at most 512 frames;
// data null means silence of that length.
void convertCapture(SampleBuffer& source, const float* data, size_t frames, int channels);

// Zeros into the three rings (the silence fill); stereoSource is left alone.
void writeSilence(SampleBuffer& source, size_t frames);

}  // namespace quor
