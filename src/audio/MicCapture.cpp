#include "audio/MicCapture.h"

#include <optional>
#include <string>

#include "app/base/Log.h"
#include "platform/pulse.h"

namespace quor {

struct MicDevice {
  pulse::Context context;
  pulse::RecordStream captureDevice;  // closed before the context by member order
};

MicCapture::MicCapture(int32_t rate, bool logFailures)
    : requestedRate(rate), device(std::make_unique<MicDevice>()) {
  sampleRate.store(rate);
  MicDevice& d = *device;
  std::optional<pulse::DeviceInfo> mic;
  if (d.context.connect("Quorvant Mikrofon", 2000).empty()) mic = d.context.sourceInfo("@DEFAULT_SOURCE@");
  if (!mic || rate <= 0) {
    if (logFailures) logWarn("Kein Mikrofon verfügbar");
    sourceState.store(SampleSourceState::Failed);
    return;
  }
  pulse::RecordOptions opt;
  opt.device = mic->name;
  opt.rate = rate;
  opt.channels = 1;
  opt.fragmentMs = 10;
  opt.streamName = "Mikrofon";
  // The capture thread writes each block whole into the mono ring.
  std::string err = d.captureDevice.open(d.context, opt, [this](const float* data, size_t frames, int) {
    if (!data) return;
    mono.publish(data, frames);
  });
  if (!err.empty()) {
    if (logFailures) logWarn("Mikrofon lässt sich nicht starten (Zugriff gesperrt?)");
    sourceState.store(SampleSourceState::Failed);
    return;
  }
  setSourceName(mic->description);
  sourceState.store(SampleSourceState::Running, std::memory_order_release);
  logInfo("Mikrofon: {} ({} Hz)", mic->description, rate);
}

MicCapture::~MicCapture() {
  // The capture callback writes into this object: stop it first.
  if (device) device->captureDevice.close();
  device.reset();
}

}  // namespace quor
