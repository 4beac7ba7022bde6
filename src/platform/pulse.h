// A small layer over libpulse: one connection to the sound server with its
// own threaded main loop, a record stream and a playback stream, all in
// float32. The rest of the program sees only this header.
//
// Threads: every Context runs one PulseAudio main-loop thread. Callbacks
// given to the streams run on that thread with the loop's lock held; they
// must not call back into the Context or the stream. Everything else may be
// called from any one owner thread.
//
// A lost connection (the server ended or restarted) does not come back:
// the owner closes its streams, drops the Context and connects a new one.
// Streams opened on the default device follow the server's new default by
// themselves; a stream whose device goes away is moved or reports failed().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quor::pulse {

struct DeviceInfo {
  std::string name;           // the server's device name
  std::string description;    // the name shown to people
  std::string monitorSource;  // sinks only: the source that records what the sink plays
  int rate = 0;               // native sample rate in Hz
  int channels = 0;           // native channel count
  bool suspended = false;
};

// The server's text for a libpulse error number.
std::string errorText(int error);

class RecordStream;
class PlaybackStream;

class Context {
 public:
  Context();
  ~Context();  // streams made on this context must be closed before
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Connects to the default server (PULSE_SERVER or the user's socket; a
  // server is never spawned) and subscribes to server, sink and source
  // events. Waits at most timeoutMs. Returns an error text, empty on success.
  // With `realtime` the main-loop thread, which runs the stream callbacks,
  // asks for real-time scheduling (logged once per process; refused is fine).
  std::string connect(const std::string& appName, int timeoutMs = 3000, bool realtime = false);
  bool ready() const;      // connected and not lost since
  bool failed() const;     // the connection failed or was lost
  int lastError() const;   // libpulse error number of the failure, 0 if none

  // A sink or source by name ("@DEFAULT_SINK@", "@DEFAULT_SOURCE@" work).
  std::optional<DeviceInfo> sinkInfo(const std::string& name, int timeoutMs = 2000);
  std::optional<DeviceInfo> sourceInfo(const std::string& name, int timeoutMs = 2000);

  // The server's default devices as last reported, and a counter that grows
  // by one whenever the server names another default sink (polled by owners).
  std::string defaultSink() const;
  std::string defaultSource() const;
  uint64_t defaultSinkChanges() const;
  uint64_t events() const;  // any subscribed event

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend class RecordStream;
  friend class PlaybackStream;
};

// Called with interleaved float frames; data is null for a hole in the
// stream (treat as silence of that length).
using RecordFn = std::function<void(const float* data, size_t frames, int channels)>;

struct RecordOptions {
  std::string device;        // source name; empty = the server's default source
  int rate = 48000;
  int channels = 2;
  int fragmentMs = 10;       // how often the server hands data over
  std::string streamName = "Aufnahme";
};

class RecordStream {
 public:
  RecordStream();
  ~RecordStream();
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  // Opens and starts the stream; waits until it runs or fails. With onData
  // set, data is delivered on the main-loop thread as it arrives; without,
  // the owner collects it with drain(). Returns an error text.
  std::string open(Context& context, const RecordOptions& options, RecordFn onData = {},
                   int timeoutMs = 3000);
  // Hands every fragment that has arrived to fn, on the calling thread.
  // Returns the number of frames handed over, or -1 when the stream or its
  // connection has failed.
  long long drain(const RecordFn& fn);
  void close();

  bool isOpen() const;
  bool failed() const;
  int lastError() const;
  bool suspended() const;    // the device is suspended: no data flows
  int rate() const;
  int channels() const;
  std::string deviceName() const;  // the source actually recorded

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Fills frames × channels interleaved floats; frames is at most 256.
using RenderFn = std::function<void(float* out, size_t frames, int channels)>;

struct PlaybackOptions {
  std::string device;        // sink name; empty = the default sink
  int rate = 0;              // 0 = the sink's rate
  int channels = 0;          // 0 = the sink's channel count; clamped to 1..8
  int latencyMs = 40;
  std::string streamName = "Wiedergabe";
};

class PlaybackStream {
 public:
  static constexpr size_t kMaxBlock = 256;

  PlaybackStream();
  ~PlaybackStream();
  PlaybackStream(const PlaybackStream&) = delete;
  PlaybackStream& operator=(const PlaybackStream&) = delete;

  // Opens and starts the stream; render is called on the main-loop thread
  // for exactly the frames the server asks for, in blocks of at most
  // kMaxBlock frames. Returns an error text.
  std::string open(Context& context, const PlaybackOptions& options, RenderFn render,
                   int timeoutMs = 3000);
  void close();

  bool isOpen() const;
  bool failed() const;       // the stream, its device or the connection was lost
  int lastError() const;
  int rate() const;
  int channels() const;
  std::string deviceName() const;
  uint64_t underflows() const;
  uint64_t framesWritten() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quor::pulse
