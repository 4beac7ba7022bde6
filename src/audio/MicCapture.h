// The microphone as a voice signal: a SampleBuffer whose mono ring the
// sound server's capture fills with the default source, converted to mono
// float samples at the rate of the current music source.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/SampleBuffer.h"

namespace quor {

struct MicDevice;

struct alignas(64) MicCapture : SampleBuffer {
  // Opens and starts the default microphone at once; afterwards sourceState
  // is Running or Failed. Nothing is retried inside: the owner makes a new
  // one. With logFailures false a failure leaves the log alone.
  MicCapture(int32_t sampleRate, bool logFailures);
  // Stops the capture before the rings go away.
  ~MicCapture();
  MicCapture(const MicCapture&) = delete;
  MicCapture& operator=(const MicCapture&) = delete;

  int32_t requestedRate;
  std::unique_ptr<MicDevice> device;
};

}  // namespace quor
