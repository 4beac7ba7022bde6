// [SECTION] Helpers: locking and waiting with a time limit
// [SECTION] Context: connection, server info, subscriptions
// [SECTION] Stream core: what record and playback streams share
// [SECTION] Record stream
// [SECTION] Playback stream

#include "platform/pulse.h"

#include "app/base/Log.h"
#include "platform/rt_priority.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <type_traits>
#include <vector>

namespace quor::pulse {

// [SECTION] Helpers: locking and waiting with a time limit

namespace {

// Shared by the connection and both stream kinds. Each starts at kConnecting, and the state
// callbacks move it on from the loop thread; the values are kept in atomics so that the owner can
// read them without the loop lock.
enum : int { kConnecting = 0, kReady = 1, kFailed = 2 };

// Below the sound server's own real-time threads, above everything normal.
constexpr int kLoopThreadPriority = 5;

// Holds the loop lock for a scope, so that early returns release it too. It is for threads other
// than the loop's own: callbacks already run with the lock held.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// Waits on the loop (its lock held) until pred holds or timeoutMs passed.
// Every callback of this layer signals the loop, so pred is re-checked on
// each event; a time event on the loop ends the wait at the deadline.
template <typename Pred>
bool waitLocked(pa_threaded_mainloop* loop, int timeoutMs, Pred pred) {
  // A condition that already holds needs no timer and no wait.
  if (pred()) return true;
  struct Timer {
    pa_threaded_mainloop* loop;
    bool fired;
  } timer{loop, false};
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  timeval tv;
  pa_gettimeofday(&tv);
  // A negative timeout counts as 0: the timer then fires on the loop's next round.
  pa_timeval_add(&tv, static_cast<pa_usec_t>(std::max(timeoutMs, 0)) * PA_USEC_PER_MSEC);
  pa_time_event* ev = api->time_new(
      api, &tv,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* u) {
        auto* t = static_cast<Timer*>(u);
        // Runs on the loop thread, under the same lock as the waiting code, so a plain bool is
        // enough.
        t->fired = true;
        pa_threaded_mainloop_signal(t->loop, 0);
      },
      &timer);
  while (!pred() && !timer.fired) pa_threaded_mainloop_wait(loop);
  // The event points at timer on this stack frame, so it has to be gone before the function
  // returns.
  if (ev) api->time_free(ev);
  // Asked once more, because the condition may have come true in the same round in which the timer
  // fired; that still counts as success.
  return pred();
}

// Runs once on the main-loop thread. Each way is logged the first time only:
// a lost server is reconnected every half second.
void raiseLoopThread(pa_mainloop_api*, void*) {
  // One bit per way, shared by all contexts of the process. fetch_or returns the bits from before,
  // so a way whose bit was already set returns without logging.
  static std::atomic<int> logged{0};
  RealtimeResult r = raiseThreadToRealtime(kLoopThreadPriority);
  const int bit = 1 << static_cast<int>(r.way);
  if (logged.fetch_or(bit) & bit) return;
  switch (r.way) {
    case RealtimeWay::RealtimeKit: logInfo("PulseAudio: Echtzeit-Priorität über RealtimeKit"); break;
    case RealtimeWay::SchedRr: logInfo("PulseAudio: Echtzeit-Priorität über SCHED_RR"); break;
    case RealtimeWay::None: logInfo("PulseAudio: keine Echtzeit-Priorität ({})", r.detail); break;
  }
}

// Size in bytes of ms milliseconds of float audio. The division comes first and yields whole
// frames, so the result never splits a frame: 10 ms at 48000 Hz stereo is 480 frames × 2 × 4 =
// 3840 bytes, and 5 ms at 44100 Hz is 220 frames, not 220.5. The 64-bit product keeps rate × ms
// from overflowing.
uint32_t bytesFor(int ms, int rate, int channels) {
  return static_cast<uint32_t>(static_cast<int64_t>(rate) * ms / 1000) *
         static_cast<uint32_t>(channels) * sizeof(float);
}

}  // namespace

// pa_strerror may return null for a number it does not know; that becomes an empty string.
std::string errorText(int error) {
  const char* t = pa_strerror(error);
  return t ? std::string(t) : std::string();
}

// [SECTION] Context: connection, server info, subscriptions

struct Context::Impl {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* ctx = nullptr;
  std::atomic<int> state{kConnecting};
  std::atomic<int> error{0};
  // Counters only grow. An owner remembers the last value it saw and compares, so no callback into
  // the owner is needed.
  std::atomic<uint64_t> sinkChanges{0};
  std::atomic<uint64_t> events{0};
  mutable std::mutex mutex;  // guards the two names
  std::string defaultSink;
  std::string defaultSource;
  bool haveServerInfo = false;  // main-loop thread only

  // Runs on the loop thread at each state change; the signal at the end wakes a connect() or
  // stream wait that checks the state.
  static void onState(pa_context* c, void* u) {
    auto* self = static_cast<Impl*>(u);
    switch (pa_context_get_state(c)) {
      case PA_CONTEXT_READY: self->state = kReady; break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        self->error = pa_context_errno(c);
        // A connection that ended without an error number still gets one, so that lastError() is
        // not 0 after a loss.
        if (self->error == 0) self->error = PA_ERR_CONNECTIONTERMINATED;
        // Set after the error, so a thread that sees kFailed here also finds the reason.
        self->state = kFailed;
        break;
      default: break;
    }
    pa_threaded_mainloop_signal(self->loop, 0);
  }

  // Answers both the first query from connect() and the later ones from onEvent. A null info means
  // the query failed; the names known so far then stay.
  static void onServerInfo(pa_context*, const pa_server_info* info, void* u) {
    auto* self = static_cast<Impl*>(u);
    if (info) {
      std::string sink = info->default_sink_name ? info->default_sink_name : "";
      std::string source = info->default_source_name ? info->default_source_name : "";
      std::lock_guard lock(self->mutex);
      // The first report is only the baseline and does not count. Reports of "a", "a", "b" raise
      // the counter once, at "b".
      if (self->haveServerInfo && sink != self->defaultSink) ++self->sinkChanges;
      self->defaultSink = std::move(sink);
      self->defaultSource = std::move(source);
      self->haveServerInfo = true;
    }
    pa_threaded_mainloop_signal(self->loop, 0);
  }

  // Sink and source events only raise the counter; a server event also asks for the default names
  // again.
  static void onEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t, void* u) {
    auto* self = static_cast<Impl*>(u);
    ++self->events;
    // A new default device is announced as a change of the server.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) {
      // Dropping the reference does not cancel the query: the answer still arrives later in
      // onServerInfo.
      if (pa_operation* op = pa_context_get_server_info(c, &Impl::onServerInfo, self)) pa_operation_unref(op);
    }
    pa_threaded_mainloop_signal(self->loop, 0);
  }

  bool failedNow() const { return state.load() == kFailed; }

  // Lives on the stack of deviceInfo() while the query runs; the callback fills it through the
  // user pointer.
  struct InfoRequest {
    Impl* self;
    std::optional<DeviceInfo> info;
    bool done = false;
  };

  // The answer to one sink or source query: a pa_sink_info or pa_source_info.
  template <typename Info>
  static void onDeviceInfo(pa_context*, const Info* i, int eol, void* u) {
    auto* r = static_cast<InfoRequest*>(u);
    // libpulse calls once per entry with eol 0, then once more with eol above 0 to end the list,
    // or with a negative eol on failure. So a found device sets info first and done second, while
    // an unknown name sets done alone and leaves info empty.
    if (eol == 0 && i) {
      DeviceInfo d;
      d.name = i->name ? i->name : "";
      d.description = i->description ? i->description : "";
      d.rate = static_cast<int>(i->sample_spec.rate);
      d.channels = i->sample_spec.channels;
      // Only sinks have a monitor source, and the two info types use different state constants, so
      // the branch is chosen at compile time.
      if constexpr (std::is_same_v<Info, pa_sink_info>) {
        d.monitorSource = i->monitor_source_name ? i->monitor_source_name : "";
        d.suspended = i->state == PA_SINK_SUSPENDED;
      } else {
        d.suspended = i->state == PA_SOURCE_SUSPENDED;
      }
      r->info = std::move(d);
    } else {
      r->done = true;
    }
    pa_threaded_mainloop_signal(r->self->loop, 0);
  }

  // Fetches one sink or source description; the loop lock is held.
  std::optional<DeviceInfo> deviceInfo(bool sink, const std::string& name, int timeoutMs) {
    InfoRequest req{this, std::nullopt, false};
    if (state.load() != kReady) return std::nullopt;
    pa_operation* op =
        sink ? pa_context_get_sink_info_by_name(ctx, name.c_str(), &onDeviceInfo<pa_sink_info>, &req)
             : pa_context_get_source_info_by_name(ctx, name.c_str(), &onDeviceInfo<pa_source_info>, &req);
    if (!op) return std::nullopt;
    // Three things end the wait early: the end of the list, a lost connection, and an operation
    // that stopped running without an answer.
    bool done = waitLocked(loop, timeoutMs, [&] {
      return req.done || failedNow() || pa_operation_get_state(op) != PA_OPERATION_RUNNING;
    });
    // An operation still running would later write into req, which dies with this frame, so it
    // must be cancelled before returning.
    if (!done || pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
    // Without the end marker the answer does not count, even if an entry has already arrived.
    return req.done ? req.info : std::nullopt;
  }
};

Context::Context() : impl_(std::make_unique<Impl>()) {}

Context::~Context() {
  Impl& d = *impl_;
  // No loop means connect() was never called or could not create one, and then there is no context
  // either.
  if (!d.loop) return;
  {
    LoopLock lock(d.loop);
    if (d.ctx) {
      // Callbacks go first, because disconnecting changes the context's state and would otherwise
      // call onState during the tear-down.
      pa_context_set_state_callback(d.ctx, nullptr, nullptr);
      pa_context_set_subscribe_callback(d.ctx, nullptr, nullptr);
      pa_context_disconnect(d.ctx);
      pa_context_unref(d.ctx);
      d.ctx = nullptr;
    }
  }
  // Stopping joins the loop thread, which needs the lock to finish, so the lock scope above has to
  // end before this line.
  pa_threaded_mainloop_stop(d.loop);
  pa_threaded_mainloop_free(d.loop);
}

std::string Context::connect(const std::string& appName, int timeoutMs, bool realtime) {
  Impl& d = *impl_;
  // The loop stays set after a failed attempt too, so a Context can be connected only once; a
  // retry takes a new object.
  if (d.loop) return "Verbindung schon geöffnet";
  d.loop = pa_threaded_mainloop_new();
  if (!d.loop) {
    d.state = kFailed;
    d.error = PA_ERR_INTERNAL;
    return "PulseAudio-Hauptschleife nicht verfügbar";
  }
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, appName.c_str());
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "quorvant");
  d.ctx = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(d.loop), appName.c_str(), props);
  // The context keeps its own copy of the properties.
  pa_proplist_free(props);
  if (!d.ctx) {
    d.state = kFailed;
    d.error = PA_ERR_INTERNAL;
    return errorText(PA_ERR_INTERNAL);
  }
  // The loop thread does not run yet, so up to the start below no lock is needed, and no state
  // change can slip by before the callback is in place.
  pa_context_set_state_callback(d.ctx, &Impl::onState, &d);
  // Never spawn a server: with none running the program stays silent.
  if (pa_context_connect(d.ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    d.error = pa_context_errno(d.ctx);
    d.state = kFailed;
    return errorText(d.error);
  }
  if (pa_threaded_mainloop_start(d.loop) < 0) {
    d.state = kFailed;
    d.error = PA_ERR_INTERNAL;
    return "PulseAudio-Hauptschleife startet nicht";
  }
  // From here on the loop thread is running and touches the context, so each further call needs
  // the lock. The waits below release it while they sleep.
  LoopLock lock(d.loop);
  // Priority belongs to a thread, so the request is queued to run on the loop thread and not made
  // here.
  if (realtime) pa_mainloop_api_once(pa_threaded_mainloop_get_api(d.loop), &raiseLoopThread, nullptr);
  waitLocked(d.loop, timeoutMs, [&] { return d.state.load() != kConnecting; });
  if (d.state.load() != kReady) {
    // Still connecting after the wait means the deadline passed; this is recorded as a failure
    // with its own error number, since the server reported none.
    if (d.state.load() == kConnecting) {
      d.error = PA_ERR_TIMEOUT;
      d.state = kFailed;
    }
    return errorText(d.error);
  }
  // Subscribing needs a ready context, hence after the wait.
  pa_context_set_subscribe_callback(d.ctx, &Impl::onEvent, &d);
  auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                  PA_SUBSCRIPTION_MASK_SOURCE);
  if (pa_operation* op = pa_context_subscribe(d.ctx, mask, nullptr, nullptr)) pa_operation_unref(op);
  // Waits for the first answer so that the default names are normally filled in when connect()
  // returns. Running out of time here is no failure: the result depends on the connection alone,
  // and the names arrive later. The operation may outlive this call because its callback writes to
  // the Impl, not to this stack frame.
  if (pa_operation* op = pa_context_get_server_info(d.ctx, &Impl::onServerInfo, &d)) {
    waitLocked(d.loop, timeoutMs, [&] {
      return d.failedNow() || pa_operation_get_state(op) != PA_OPERATION_RUNNING;
    });
    pa_operation_unref(op);
  }
  return d.state.load() == kReady ? std::string() : errorText(d.error);
}

// These three read atomics without the loop lock, so they do not wait for a running callback.
bool Context::ready() const { return impl_->state.load() == kReady; }
bool Context::failed() const { return impl_->state.load() == kFailed; }
int Context::lastError() const { return impl_->error.load(); }

// Blocks the caller until the answer, a failure or the timeout. On the loop thread it could not
// work, since that thread delivers the answer.
std::optional<DeviceInfo> Context::sinkInfo(const std::string& name, int timeoutMs) {
  if (!impl_->loop) return std::nullopt;
  LoopLock lock(impl_->loop);
  return impl_->deviceInfo(true, name, timeoutMs);
}

std::optional<DeviceInfo> Context::sourceInfo(const std::string& name, int timeoutMs) {
  if (!impl_->loop) return std::nullopt;
  LoopLock lock(impl_->loop);
  return impl_->deviceInfo(false, name, timeoutMs);
}

// Uses the small mutex instead of the loop lock, so polling the name is not held up by a long
// audio callback.
std::string Context::defaultSink() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->defaultSink;
}

std::string Context::defaultSource() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->defaultSource;
}

uint64_t Context::defaultSinkChanges() const { return impl_->sinkChanges.load(); }
uint64_t Context::events() const { return impl_->events.load(); }

// [SECTION] Stream core: what record and playback streams share

namespace {

// The state both stream kinds track and the steps they take alike: the
// state callback, the wait for the stream to run and the tear-down.
struct StreamCore {
  Context::Impl* ctx = nullptr;
  pa_stream* stream = nullptr;
  std::atomic<int> state{kConnecting};
  std::atomic<int> error{0};

  // u is the StreamCore.
  static void onState(pa_stream* s, void* u) {
    auto* self = static_cast<StreamCore*>(u);
    switch (pa_stream_get_state(s)) {
      case PA_STREAM_READY: self->state = kReady; break;
      case PA_STREAM_FAILED:
      case PA_STREAM_TERMINATED:
        self->error = pa_context_errno(pa_stream_get_context(s));
        // As for the context: an end without an error number, such as a stream killed on the
        // server, still yields a non-zero error.
        if (self->error == 0) self->error = PA_ERR_KILLED;
        self->state = kFailed;
        break;
      default: break;
    }
    // Wakes awaitReady().
    pa_threaded_mainloop_signal(self->ctx->loop, 0);
  }

  // After pa_stream_connect_*() returned rc: waits until the stream runs or
  // fails; on failure the stream is released. The loop lock is held.
  std::string awaitReady(int rc, int timeoutMs) {
    // Stays empty when the stream runs; the caller then keeps the stream, otherwise it is already
    // released on return.
    std::string err;
    if (rc < 0) {
      err = errorText(pa_context_errno(ctx->ctx));
    } else {
      // A lost connection ends the wait as well, so its loss is not mistaken for a slow server.
      waitLocked(ctx->loop, timeoutMs, [&] { return state.load() != kConnecting || ctx->failedNow(); });
      // Picks the closest cause: the stream's own error if it failed, else the connection's if
      // that was lost, else a timeout.
      if (state.load() != kReady)
        err = errorText(state.load() == kConnecting ? (ctx->failedNow() ? ctx->error.load() : PA_ERR_TIMEOUT)
                                                    : error.load());
    }
    if (!err.empty()) release();
    return err;
  }

  // Detaches every callback either stream kind may have set, then
  // disconnects; the loop lock is held.
  void release() {
    // Disconnecting triggers a last state change, and the callbacks point at an Impl that is about
    // to be freed, so they are removed first. Setting null where none was set does nothing, which
    // lets both stream kinds share this.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }

  // A stream cannot outlast its connection, so a lost connection counts as a failed stream even if
  // the stream's own state has not changed.
  bool failed() const { return state.load() == kFailed || ctx->failedNow(); }
  // The stream's own error wins; otherwise the connection's is given, which is 0 as long as
  // nothing failed there.
  int lastError() const { return state.load() == kFailed ? error.load() : ctx->error.load(); }
};

}  // namespace

// [SECTION] Record stream

struct RecordStream::Impl : StreamCore {
  // Empty when the owner collects the data with drain(); then no read callback is set.
  RecordFn onData;
  std::atomic<bool> suspended{false};
  int rate = 0;
  int channels = 0;
  std::string device;

  static void onSuspended(pa_stream* s, void* u) {
    auto* self = static_cast<Impl*>(u);
    // The query returns 1, 0 or a negative error; an error counts as not suspended.
    self->suspended = pa_stream_is_suspended(s) == 1;
  }

  static void onRead(pa_stream*, size_t, void* u) {
    auto* self = static_cast<Impl*>(u);
    self->take(self->onData);
  }

  // Hands over and drops every fragment that has arrived; the loop lock is held.
  long long take(const RecordFn& fn) {
    // Counts frames, holes included, over all fragments taken in this call.
    long long total = 0;
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(channels);
    // On error the size is (size_t)-1, which also passes this test; the peek below then turns the
    // failure into -1.
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0) return -1;
      // Nothing was there to peek at, and then there must be no drop either.
      if (bytes == 0) break;
      size_t frames = bytes / frameBytes;
      // A hole has a length but null data and is passed on as such, so that the receiver's timing
      // stays right. With 3840 bytes of stereo, frames is 3840 / 8 = 480.
      if (frames > 0 && fn) fn(static_cast<const float*>(data), frames, channels);
      total += static_cast<long long>(frames);
      // Needed for holes and without a receiver as well: until it is dropped, the next peek
      // returns the same fragment.
      pa_stream_drop(stream);
    }
    return total;
  }
};

RecordStream::RecordStream() = default;
RecordStream::~RecordStream() { close(); }

std::string RecordStream::open(Context& context, const RecordOptions& options, RecordFn onData,
                               int timeoutMs) {
  // An earlier stream ends first, so after a failed open() this object is closed, whatever it held
  // before.
  close();
  Context::Impl* c = context.impl_.get();
  // A context that was never connected has error 0, so a general "bad state" stands in for it.
  if (!c->loop || !context.ready()) return errorText(c->error ? c->error.load() : PA_ERR_BADSTATE);
  // The upper bound also keeps the channel count within the uint8_t of the sample spec below.
  if (options.rate <= 0 || options.channels <= 0 || options.channels > static_cast<int>(PA_CHANNELS_MAX))
    return errorText(PA_ERR_INVALID);
  // Held locally until everything has worked; each early return leaves impl_ empty. It is declared
  // before the lock, so it is destroyed after the lock is released.
  auto d = std::make_unique<Impl>();
  d->ctx = c;
  d->onData = std::move(onData);
  d->rate = options.rate;
  d->channels = options.channels;

  LoopLock lock(c->loop);
  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(options.rate),
                      static_cast<uint8_t>(options.channels)};
  pa_channel_map map;
  // Fills counts that have no standard layout with auxiliary channels, so the map is valid for any
  // count let through above.
  pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  d->stream = pa_stream_new(c->ctx, options.streamName.c_str(), &spec, &map);
  if (!d->stream) return errorText(pa_context_errno(c->ctx));
  // onState casts the void pointer back to StreamCore, so exactly that type has to go in. The
  // other callbacks cast to Impl and get the Impl pointer.
  pa_stream_set_state_callback(d->stream, &StreamCore::onState, static_cast<StreamCore*>(d.get()));
  pa_stream_set_suspended_callback(d->stream, &Impl::onSuspended, d.get());
  if (d->onData) pa_stream_set_read_callback(d->stream, &Impl::onRead, d.get());

  pa_buffer_attr attr;
  // The value -1 leaves a field to the server; for recording only fragsize is chosen here. A
  // fragmentMs of 0 or less counts as 1 ms, 384 bytes at 48000 Hz stereo.
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = bytesFor(std::max(options.fragmentMs, 1), options.rate, options.channels);
  const char* dev = options.device.empty() ? nullptr : options.device.c_str();
  int rc = pa_stream_connect_record(d->stream, dev, &attr, PA_STREAM_ADJUST_LATENCY);
  if (std::string err = d->awaitReady(rc, timeoutMs); !err.empty()) return err;
  const char* name = pa_stream_get_device_name(d->stream);
  d->device = name ? name : "";
  // The callback reports changes only, so the state at the start is asked for once.
  d->suspended = pa_stream_is_suspended(d->stream) == 1;
  // Moves only the pointer. The Impl keeps its address, so the callbacks registered above stay
  // valid; they may even have run before this line.
  impl_ = std::move(d);
  return {};
}

// fn runs with the loop lock held and so holds up the loop thread; it should be short. A result of
// 0 means that nothing has arrived yet.
long long RecordStream::drain(const RecordFn& fn) {
  if (!impl_) return -1;
  LoopLock lock(impl_->ctx->loop);
  if (impl_->state.load() != kReady || impl_->ctx->failedNow()) return -1;
  return impl_->take(fn);
}

void RecordStream::close() {
  if (!impl_) return;
  {
    // Uses the context's loop, so the Context must still exist here. Once released, no callback
    // refers to the Impl and it can be freed without the lock.
    LoopLock lock(impl_->ctx->loop);
    impl_->release();
  }
  impl_.reset();
}

// Stays true after a failure until close(). The getters below give 0, false or an empty string on
// a closed stream.
bool RecordStream::isOpen() const { return impl_ != nullptr; }
bool RecordStream::failed() const { return impl_ && impl_->failed(); }
int RecordStream::lastError() const { return impl_ ? impl_->lastError() : 0; }
bool RecordStream::suspended() const { return impl_ && impl_->suspended.load(); }
int RecordStream::rate() const { return impl_ ? impl_->rate : 0; }
int RecordStream::channels() const { return impl_ ? impl_->channels : 0; }
std::string RecordStream::deviceName() const { return impl_ ? impl_->device : std::string(); }

// [SECTION] Playback stream

struct PlaybackStream::Impl : StreamCore {
  RenderFn render;
  // Raised on the loop thread, read by the owner; each open() starts again from 0 with a new Impl.
  std::atomic<uint64_t> underflows{0};
  std::atomic<uint64_t> written{0};
  int rate = 0;
  int channels = 0;
  std::string device;
  std::vector<float> spare;  // used when the server offers no write buffer of its own

  static void onUnderflow(pa_stream*, void* u) { ++static_cast<Impl*>(u)->underflows; }

  // Splits a request into blocks of at most kMaxBlock frames: 600 frames become 256, 256 and 88.
  // The pointer advances by frames × channels because the samples are interleaved.
  void fill(float* out, size_t frames) {
    const size_t ch = static_cast<size_t>(channels);
    for (size_t done = 0; done < frames; done += kMaxBlock) {
      size_t n = std::min(kMaxBlock, frames - done);
      render(out + done * ch, n, channels);
    }
  }

  // The server asks for nbytes: exactly that many frames are rendered.
  static void onWrite(pa_stream* s, size_t nbytes, void* u) {
    auto* self = static_cast<Impl*>(u);
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(self->channels);
    size_t frames = nbytes / frameBytes;
    // The server's buffer may hold less than was asked for, so the request is served in several
    // rounds until no frame is left.
    while (frames > 0) {
      void* data = nullptr;
      size_t bytes = frames * frameBytes;
      size_t chunk = 0;
      if (pa_stream_begin_write(s, &data, &bytes) == 0 && data) chunk = std::min(frames, bytes / frameBytes);
      // No buffer, or one too small for a single frame. A buffer that was begun has to be
      // cancelled before spare takes its place.
      if (chunk == 0) {
        if (data) pa_stream_cancel_write(s);
        // spare holds kMaxBlock frames, so a round that uses it is limited to that.
        chunk = std::min(frames, kMaxBlock);
        data = self->spare.data();
      }
      self->fill(static_cast<float*>(data), chunk);
      // With no free callback given, libpulse copies data that is not its own buffer, so spare can
      // be filled again in the next round.
      if (pa_stream_write(s, data, chunk * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      self->written += chunk;
      frames -= chunk;
    }
  }
};

PlaybackStream::PlaybackStream() = default;
PlaybackStream::~PlaybackStream() { close(); }

std::string PlaybackStream::open(Context& context, const PlaybackOptions& options, RenderFn render,
                                 int timeoutMs) {
  close();
  Context::Impl* c = context.impl_.get();
  if (!c->loop || !context.ready()) return errorText(c->error ? c->error.load() : PA_ERR_BADSTATE);
  // fill() calls render without checking it, so an empty one is refused here.
  if (!render) return errorText(PA_ERR_INVALID);
  int rate = options.rate;
  int channels = options.channels;
  if (rate <= 0 || channels <= 0) {
    // Asked before the loop lock is taken below, because sinkInfo() locks and waits by itself.
    auto sink = context.sinkInfo(options.device.empty() ? "@DEFAULT_SINK@" : options.device, timeoutMs);
    if (!sink) return errorText(c->failedNow() ? c->error.load() : PA_ERR_NOENTITY);
    // Each value is filled in on its own: a request for 44100 Hz with 0 channels keeps its rate
    // and takes only the channel count from the sink.
    if (rate <= 0) rate = sink->rate;
    if (channels <= 0) channels = sink->channels;
  }
  // Applies to both sources of the count: a sink with 10 channels is opened with 8.
  channels = std::clamp(channels, 1, 8);
  if (rate <= 0) return errorText(PA_ERR_INVALID);

  auto d = std::make_unique<Impl>();
  d->ctx = c;
  d->render = std::move(render);
  d->rate = rate;
  d->channels = channels;
  // Allocated up front, so the write callback needs no memory of its own: 512 floats for stereo.
  d->spare.assign(kMaxBlock * static_cast<size_t>(channels), 0.0f);

  LoopLock lock(c->loop);
  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate), static_cast<uint8_t>(channels)};
  pa_channel_map map;
  pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  d->stream = pa_stream_new(c->ctx, options.streamName.c_str(), &spec, &map);
  if (!d->stream) return errorText(pa_context_errno(c->ctx));
  pa_stream_set_state_callback(d->stream, &StreamCore::onState, static_cast<StreamCore*>(d.get()));
  pa_stream_set_write_callback(d->stream, &Impl::onWrite, d.get());
  pa_stream_set_underflow_callback(d->stream, &Impl::onUnderflow, d.get());

  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  // The target fill level sets the latency: 40 ms at 48000 Hz stereo is 1920 frames, 15360 bytes.
  // The remaining fields are left to the server.
  attr.tlength = bytesFor(std::max(options.latencyMs, 1), rate, channels);
  attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
  const char* dev = options.device.empty() ? nullptr : options.device.c_str();
  int rc = pa_stream_connect_playback(d->stream, dev, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
  if (std::string err = d->awaitReady(rc, timeoutMs); !err.empty()) return err;
  const char* name = pa_stream_get_device_name(d->stream);
  d->device = name ? name : "";
  // render may already have been called by now, as the server asks for data while the stream
  // starts.
  impl_ = std::move(d);
  return {};
}

void PlaybackStream::close() {
  if (!impl_) return;
  {
    // As with recording, the Context has to outlive this call; after it, render is no longer
    // called.
    LoopLock lock(impl_->ctx->loop);
    impl_->release();
  }
  impl_.reset();
}

bool PlaybackStream::isOpen() const { return impl_ != nullptr; }
bool PlaybackStream::failed() const { return impl_ && impl_->failed(); }
int PlaybackStream::lastError() const { return impl_ ? impl_->lastError() : 0; }
int PlaybackStream::rate() const { return impl_ ? impl_->rate : 0; }
int PlaybackStream::channels() const { return impl_ ? impl_->channels : 0; }
std::string PlaybackStream::deviceName() const { return impl_ ? impl_->device : std::string(); }
// Both counters read 0 once the stream is closed, so final values have to be fetched before
// close().
uint64_t PlaybackStream::underflows() const { return impl_ ? impl_->underflows.load() : 0; }
uint64_t PlaybackStream::framesWritten() const { return impl_ ? impl_->written.load() : 0; }

}  // namespace quor::pulse
