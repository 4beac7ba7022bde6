// [SECTION] Output device
// [SECTION] Construction and teardown
// [SECTION] Slots
// [SECTION] Files: play, pause, seek
// [SECTION] Preload and transitions
// [SECTION] Tick
// [SECTION] Radio
#include "audio/Player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/base/Log.h"
#include "app/base/Translation.h"
#include "audio/SampleBuffer.h"
#include "audio/StreamSource.h"
#include "platform/pulse.h"
#include "radio/Station.h"

namespace quor {

namespace {

// Turns decibels into a linear factor: 0 dB gives 1, -6 dB about 0.5, and 20 dB is held at 12,
// about 4. A value that is not finite, such as a broken tag might yield, counts as 0 dB.
float dbToGain(float db) {
  if (!std::isfinite(db)) db = 0.0f;
  return std::pow(10.0f, std::clamp(db, -30.0f, 12.0f) / 20.0f);
}

// For measuring intervals only; the steady clock does not jump when the system time is set.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The radio feed's PCM for the mixer's radio voice; the feed owns the data.
class BorrowedSource final : public DataSource {
 public:
  explicit BorrowedSource(DataSource& s) : s_(s) {}
  SourceRead read(float* out, uint64_t frames) override { return s_.read(out, frames); }
  void seek(uint64_t frame) override { s_.seek(frame); }
  AudioFormat format() const override { return s_.format(); }
  uint64_t cursor() const override { return s_.cursor(); }
  uint64_t length() const override { return s_.length(); }

 private:
  // The mixer owns this wrapper and may destroy it without touching the feed, but the feed has to
  // outlive every read made through it. That is why the radio code drains the mixer before it
  // destroys or repositions the feed.
  DataSource& s_;
};

// Seconds between two attempts to open the device from checkOutput.
constexpr double kReopenInterval = 3.0;

}  // namespace

// [SECTION] Output device

struct Player::Output {
  // Declared before the stream, so that the stream, which was opened on this context, is destroyed
  // first; close() keeps the same order.
  std::unique_ptr<pulse::Context> context;
  std::unique_ptr<pulse::PlaybackStream> stream;
  uint64_t underflowsBefore = 0;  // of streams closed since

  void close() {
    if (stream) {
      // Taken over before the stream goes, so that the total from deviceUnderflows() carries on
      // across a reopened device.
      underflowsBefore += stream->underflows();
      stream->close();
    }
    stream.reset();
    context.reset();
  }
};

bool Player::openOutput(int timeoutMs) {
  // The new context and stream stay in local variables until everything has succeeded, so each
  // early return below leaves the output closed.
  output_->close();
  auto ctx = std::make_unique<pulse::Context>();
  std::string err = ctx->connect("Quorvant", timeoutMs, true);
  if (!err.empty()) return false;
  // The sink is asked first so that the mixer runs at the device's own rate and channel count, the
  // latter held to what the mixer can handle.
  auto sink = ctx->sinkInfo(options_.device.empty() ? "@DEFAULT_SINK@" : options_.device, timeoutMs);
  if (!sink || sink->rate <= 0) return false;
  const uint32_t rate = uint32_t(sink->rate);
  const uint32_t channels = uint32_t(std::clamp(sink->channels, 1, int(kMixMaxChannels)));
  // The stream is closed here, so the mixer may change its format.
  mixer_->configure(rate, channels);
  auto stream = std::make_unique<pulse::PlaybackStream>();
  // The callback keeps this bare pointer, so the mixer must outlive the stream; the destructor
  // closes the output before it resets the mixer.
  Mixer* mixer = mixer_.get();
  pulse::PlaybackOptions po;
  po.device = options_.device;
  po.rate = int(rate);
  po.channels = int(channels);
  // 60 ms rather than 40: with every core busy a server whose threads run
  // at normal priority answered late enough to underflow a few times in ten
  // minutes at 40 ms, none at 60.
  po.latencyMs = 60;
  po.streamName = "Quorvant";
  err = stream->open(*ctx, po, [mixer](float* out, size_t frames, int ch) {
    // render() is not told a channel count and writes as many samples per frame as the mixer is
    // configured for. A stream with another count gets silence, since the buffer would not fit
    // that layout.
    if (uint32_t(ch) == mixer->channels()) {
      mixer->render(out, frames);
    } else {
      std::fill(out, out + frames * size_t(ch), 0.0f);
    }
  }, timeoutMs);
  if (!err.empty()) {
    logWarn("Audioausgabe: {}", err);
    return false;
  }
  output_->context = std::move(ctx);
  output_->stream = std::move(stream);
  tap_->sampleRate.store(int32_t(rate), std::memory_order_relaxed);
  tap_->setSourceName("Quorvant-Player");
  // Stored last and with release order: a reader that loads Running with acquire order also sees
  // the sample rate stored above.
  tap_->sourceState.store(SampleSourceState::Running, std::memory_order_release);
  return true;
}

// Run on each tick. It returns early while the device works, otherwise closes a lost one and tries
// to open it again at intervals.
void Player::checkOutput() {
  if (!options_.openDevice) return;
  Output& o = *output_;
  if (o.stream && !o.stream->failed() && !o.context->failed()) return;
  if (o.stream) {
    logWarn("Audioausgabe verloren – sie wird neu geöffnet");
    o.close();
    tap_->sourceState.store(SampleSourceState::Failed, std::memory_order_release);
    // Forgets the last attempt, so that a device just lost is reopened in this same call and not
    // only after the interval.
    lastOpenAttempt_ = 0.0;
  }
  const double now = steadySeconds();
  if (now - lastOpenAttempt_ < kReopenInterval) return;
  lastOpenAttempt_ = now;
  if (openOutput(500)) {
    if (!engineReady_) logInfo("Audioausgabe bereit ({} Hz)", mixer_->sampleRate());
    else logInfo("Audioausgabe wieder geöffnet ({} Hz)", mixer_->sampleRate());
    // Losing the device does not clear this flag, so play() goes on accepting files while
    // reopening is tried. Here it turns true for the first time only when the constructor found no
    // device.
    engineReady_ = true;
  }
}

uint64_t Player::deviceUnderflows() const {
  const Output& o = *output_;
  return o.underflowsBefore + (o.stream ? o.stream->underflows() : 0);
}

// Returns how many underflows to report now, or 0. The first ones are reported at once, later ones
// gathered over the interval: with 3 the answer is 3, a total of 5 shortly after gives 0, and the
// same total once the interval has passed gives 2.
uint64_t DropoutReport::take(uint64_t total, double now) {
  if (total <= told || (told > 0 && now - lastLine < kIntervalSeconds)) return 0;
  const uint64_t count = total - told;
  told = total;
  lastLine = now;
  return count;
}

// A user's report of gaps in the sound can then say when and how often.
void Player::reportDropouts(bool final) {
  const uint64_t total = deviceUnderflows();
  // The final report skips the interval, so that underflows still held back are not lost at
  // shutdown.
  const uint64_t count = final ? total - dropouts_.told : dropouts_.take(total, steadySeconds());
  if (count == 0) return;
  logWarn("Audioausgabe: {} Aussetzer (Gerät lief leer), {} seit dem Start", count, total);
}

// [SECTION] Construction and teardown

Player::Player(PlayerOptions options)
    : options_(std::move(options)),
      tap_(std::make_unique<SampleBuffer>()),
      mixer_(std::make_unique<Mixer>()),
      worker_(std::make_unique<DecodeWorker>(options_.openDevice)),
      output_(std::make_unique<Output>()) {
  // The format for rendering without a device; openOutput replaces it with that of the sink.
  mixer_->configure(options_.offlineRate, options_.offlineChannels);
  mixer_->setTap(tap_.get());
  tap_->setSourceName("Quorvant-Player");
  tap_->sourceState.store(SampleSourceState::Failed, std::memory_order_release);
  if (!options_.openDevice) {
    // The owner renders: the engine is there, only without a device.
    engineReady_ = true;
    tap_->sampleRate.store(int32_t(mixer_->sampleRate()), std::memory_order_relaxed);
    tap_->sourceState.store(SampleSourceState::Running, std::memory_order_release);
    return;
  }
  // The attempt made here counts towards the interval in checkOutput.
  lastOpenAttempt_ = steadySeconds();
  if (!openOutput(3000)) {
    logWarn("Keine Audioausgabe verfügbar – der Player ist deaktiviert");
    return;
  }
  engineReady_ = true;
  logInfo("Audioausgabe bereit ({} Hz)", mixer_->sampleRate());
}

Player::~Player() {
  reportDropouts(true);
  // The device first: after it nothing renders, and every source may go.
  output_->close();
  // Sources go before what they depend on: the radio voice reads from the feed and the file
  // sources were opened with the worker. Hence voices, feed, mixer, and the worker last.
  for (int i = 0; i < kVoiceCount; ++i) mixer_->unload(i);
  radio_.reset();
  mixer_.reset();
  worker_.reset();
}

void Player::pumpDecoder() { worker_->pump(); }

// [SECTION] Slots

bool Player::openSlot(int slot, const std::filesystem::path& path, std::string& error) {
  // The old source is released even if the new file then fails to open, so after a false return
  // the slot is empty.
  releaseSlot(slot);
  auto src = StreamSource::open(path, *worker_, error);
  if (!src) return false;
  if (!mixer_->load(slot, std::move(src))) {
    error = "Format wird nicht unterstützt";
    return false;
  }
  return true;
}

void Player::releaseSlot(int slot) {
  // -1 stands for "no slot" in nextSlot_ and fadingSlot_.
  if (slot >= 0) mixer_->unload(slot);
}

// Drops all sound and every plan for a transition, but leaves `state`, `current` and `errorText`
// alone. Callers set those themselves, which lets tickRadio store its error text before calling
// this.
void Player::unloadAll() {
  for (int i = 0; i < kFileVoices; ++i) releaseSlot(i);
  currentSlot_ = 0;
  nextSlot_ = fadingSlot_ = -1;
  scheduledStartFrame = 0;
  trackChanged = false;
  releaseRadio();
}

// [SECTION] Files: play, pause, seek

bool Player::play(const std::filesystem::path& path, const std::string& title, const std::string& artist,
                  const std::string& album, double hint) {
  unloadAll();
  durationHint = hint;
  errorText.clear();
  ended = false;
  // Set before the checks, so that after a failure the player still tells which file it was about.
  current = TrackInfo{PlaybackKind::File, title, artist, album, path};
  if (!engineReady_) {
    state = PlayerState::Error;
    errorText = tr("Keine Audioausgabe verfügbar");
    return false;
  }
  std::string err;
  if (!openSlot(currentSlot_, path, err)) {
    state = PlayerState::Error;
    errorText = tr("Datei kann nicht abgespielt werden");
    // The log gets the exact reason, `errorText` only the general translated message.
    logWarn("Wiedergabe fehlgeschlagen ({}): {}", err, path);
    return false;
  }
  mixer_->setVolume(currentSlot_, gain);
  mixer_->start(currentSlot_);
  state = PlayerState::Playing;
  return true;
}

void Player::stop() {
  unloadAll();
  state = PlayerState::Idle;
  current = TrackInfo{};
  errorText.clear();
}

void Player::pause() {
  if (state != PlayerState::Playing && state != PlayerState::Buffering) return;
  const int slot = current.kind == PlaybackKind::Radio ? kRadioVoice : currentSlot_;
  // A radio that is still connecting has no voice yet, so pausing it does nothing and it stays in
  // Buffering.
  if (!mixer_->loaded(slot)) return;
  // A planned join is tied to a frame of the engine's clock, not to a position in the track, so it
  // would no longer match after a pause. The preloaded file is dropped with it and has to be
  // preloaded again.
  cancelPreload();
  if (fadingSlot_ >= 0) {
    releaseSlot(fadingSlot_);
    fadingSlot_ = -1;
    // It may be in the middle of its fade-in.
    mixer_->setFade(slot, VoiceFade{1.0f, 1.0f, 0, 0});
  }
  mixer_->stop(slot);
  state = PlayerState::Paused;
}

void Player::resume() {
  if (state != PlayerState::Paused) return;
  const int slot = current.kind == PlaybackKind::Radio ? kRadioVoice : currentSlot_;
  if (!mixer_->loaded(slot)) {
    // A radio seek while paused dropped the sound: the next tick makes it.
    if (current.kind == PlaybackKind::Radio) state = PlayerState::Buffering;
    return;
  }
  mixer_->start(slot);
  state = PlayerState::Playing;
}

void Player::seek(double seconds) {
  if (current.kind != PlaybackKind::File || !mixer_->loaded(currentSlot_)) return;
  // The planned join was worked out from the old position. This also takes back a stop or fade-out
  // already set on the current voice.
  cancelPreload();
  const DataSource* src = mixer_->source(currentSlot_);
  // Frames count at the file's own rate, not the mixer's: 2.5 s at 44100 Hz is frame 110250.
  // Negative times go to the start.
  double frame = std::max(seconds, 0.0) * double(src->format().sampleRate);
  mixer_->seek(currentSlot_, uint64_t(std::llround(frame)));
}

double Player::position() const {
  if (current.kind != PlaybackKind::File || !mixer_->loaded(currentSlot_)) return 0.0;
  const DataSource* src = mixer_->source(currentSlot_);
  const double rate = double(src->format().sampleRate);
  uint64_t frame = 0;
  // While a seek waits to be carried out its target is reported, so the position does not show the
  // old place for a moment after seek().
  if (!mixer_->seekPending(currentSlot_, &frame)) frame = mixer_->timing(currentSlot_).cursor;
  return rate > 0 ? double(frame) / rate : 0.0;
}

double Player::duration() const {
  if (current.kind != PlaybackKind::File || !mixer_->loaded(currentSlot_)) return 0.0;
  const DataSource* src = mixer_->source(currentSlot_);
  const double rate = double(src->format().sampleRate);
  // A length of 0 means the source does not know it; the duration handed to play() or
  // preloadNext() then has to do.
  if (src->length() > 0 && rate > 0) return double(src->length()) / rate;
  return durationHint;
}

void Player::setGainDb(float db) {
  gain = dbToGain(db);
  if (current.kind == PlaybackKind::File && mixer_->loaded(currentSlot_)) mixer_->setVolume(currentSlot_, gain);
}

// [SECTION] Preload and transitions

bool Player::preloadNext(const std::filesystem::path& path, const TrackInfo& info, double durationSeconds,
                         float gainDb) {
  // Only one file is preloaded at a time; a second call replaces the first together with its
  // planned transition.
  cancelPreload();
  if (!engineReady_ || current.kind != PlaybackKind::File) return false;
  int slot = -1;
  // A track that is still fading out holds on to its slot, so the search passes over it, and the
  // call fails when no other slot is left.
  for (int i = 0; i < kFileVoices && slot < 0; ++i)
    if (i != currentSlot_ && i != nextSlot_ && i != fadingSlot_) slot = i;
  if (slot < 0) return false;
  std::string err;
  if (!openSlot(slot, path, err)) {
    logWarn("Vorladen fehlgeschlagen ({}): {}", err, path);
    return false;
  }
  nextGain = dbToGain(gainDb);
  mixer_->setVolume(slot, nextGain);
  nextSlot_ = slot;
  next = info;
  // Kind and path are set here whatever `info` holds, so that they match the file in the slot. All
  // of this becomes the current track in promoteNext.
  next.kind = PlaybackKind::File;
  next.path = path;
  nextDuration = durationSeconds;
  return true;
}

void Player::scheduleTransition(double startAt, double incomingOffset, double fadeSeconds) {
  // Needs a preloaded file and a current track that is playing; otherwise nothing is planned and
  // tick starts a preloaded file when the current one ends.
  if (nextSlot_ < 0 || !mixer_->loaded(currentSlot_) || state != PlayerState::Playing) return;
  const uint64_t rate = mixer_->sampleRate();
  // The engine frame and the source position come from one snapshot of the
  // audio thread, so at equal rates the join lands on the exact frame where
  // the current track reaches startAt (its end, for a gapless join).
  const VoiceTiming t = mixer_->timing(currentSlot_);
  const uint64_t srcRate = mixer_->source(currentSlot_)->format().sampleRate;
  uint64_t heard = t.cursor;
  // After a seek not yet carried out, the cursor still shows the old place, so the distance is
  // measured from the seek's target.
  mixer_->seekPending(currentSlot_, &heard);
  const double target = std::max(startAt, 0.0) * double(srcRate);
  const uint64_t targetFrame = uint64_t(std::llround(target));
  uint64_t delay = 0;
  if (targetFrame > heard) {
    const uint64_t ahead = targetFrame - heard;
    // Converts the distance from source frames to engine frames: 44100 frames ahead in a 44100 Hz
    // file are 48000 frames on a 48000 Hz device. Equal rates skip the calculation and stay exact.
    delay = srcRate == rate ? ahead : uint64_t(std::floor(double(ahead) * double(rate) / double(srcRate)));
  }
  // The join lies at least 20 ms ahead, 960 frames at 48000 Hz, because the audio thread keeps
  // running while the calls below are made. A startAt already passed therefore joins 20 ms from
  // now.
  const uint64_t minDelay = uint64_t(std::floor(0.02 * double(rate)));
  const uint64_t startFrame = t.engineFrame + std::max(delay, minDelay);
  const uint64_t fadeFrames = uint64_t(std::floor(std::max(fadeSeconds, 0.0) * double(rate)));

  if (incomingOffset > 0) {
    const double nextRate = double(mixer_->source(nextSlot_)->format().sampleRate);
    mixer_->seek(nextSlot_, uint64_t(std::llround(incomingOffset * nextRate)));
  }
  mixer_->setStartFrame(nextSlot_, startFrame);
  // Both ramps cover the same span. With a start at frame 100000 and 3 s at 48000 Hz, the next
  // track fades in from 100000 to 244000, and the current one fades out over the same frames and
  // stops at 244000.
  if (fadeFrames > 0) {
    mixer_->setFade(nextSlot_, VoiceFade{0.0f, 1.0f, fadeFrames, startFrame});
    mixer_->stopWithFade(currentSlot_, startFrame + fadeFrames, fadeFrames);
  } else {
    // Without a fade the current voice stops on the very frame where the next one starts.
    mixer_->setStopFrame(currentSlot_, startFrame);
  }
  // Started now, but held back by the start frame set above. tick promotes the track once the
  // clock has reached scheduledStartFrame, where 0 means that nothing is planned.
  mixer_->start(nextSlot_);
  scheduledStartFrame = startFrame;
}

void Player::cancelPreload() {
  if (nextSlot_ >= 0) {
    releaseSlot(nextSlot_);
    nextSlot_ = -1;
  }
  // Takes back the stop frame and the fade-out on the current voice; otherwise it would fall
  // silent at the old join with nothing to follow.
  if (scheduledStartFrame != 0 && mixer_->loaded(currentSlot_)) {
    mixer_->setStopFrame(currentSlot_, kNeverFrame);
    mixer_->setFade(currentSlot_, VoiceFade{1.0f, 1.0f, 0, 0});
  }
  scheduledStartFrame = 0;
}

void Player::promoteNext() {
  if (nextSlot_ < 0) return;
  // A track still fading from an earlier crossfade gives way.
  if (fadingSlot_ >= 0) releaseSlot(fadingSlot_);
  // After a planned join the old track may still be sounding, so it keeps its slot as the fading
  // one until tick finds it stopped. Without a plan it is over and released at once.
  if (scheduledStartFrame != 0) {
    fadingSlot_ = currentSlot_;
  } else {
    releaseSlot(currentSlot_);
    fadingSlot_ = -1;
  }
  currentSlot_ = nextSlot_;
  nextSlot_ = -1;
  scheduledStartFrame = 0;
  current = std::move(next);
  next = TrackInfo{};
  durationHint = nextDuration;
  gain = nextGain;
  state = PlayerState::Playing;
  // Stays set until something clears it; unloadAll does, so a track started by play() does not
  // count as a change.
  trackChanged = true;
}

// [SECTION] Tick

void Player::tick() {
  mixer_->collect();
  checkOutput();
  reportDropouts(false);
  if (current.kind == PlaybackKind::File) {
    if (fadingSlot_ >= 0 && !mixer_->playing(fadingSlot_)) {
      releaseSlot(fadingSlot_);
      fadingSlot_ = -1;
    }
    // Comes before the end check below: at a join without a fade the old voice has stopped by
    // plan, and that must not be taken for the end of the queue.
    if (scheduledStartFrame != 0 && mixer_->clock() >= scheduledStartFrame) {
      promoteNext();
      return;
    }
    if (mixer_->loaded(currentSlot_) && state == PlayerState::Playing) {
      // A voice that has stopped counts as finished only when no join is planned; with one
      // planned, the stop may be the join itself and the clock check above deals with it.
      const bool finished =
          mixer_->atEnd(currentSlot_) || (scheduledStartFrame == 0 && !mixer_->playing(currentSlot_));
      if (!finished) return;
      if (nextSlot_ >= 0) {
        // Ended before its planned join: the next track starts at once.
        mixer_->setStartFrame(nextSlot_, 0);
        mixer_->setFade(nextSlot_, VoiceFade{1.0f, 1.0f, 0, 0});
        mixer_->start(nextSlot_);
        promoteNext();
      } else {
        // Stopped as well, so that a later seek does not play behind the
        // back of an idle player.
        mixer_->stop(currentSlot_);
        state = PlayerState::Idle;
        // Marks a track that ran out with nothing preloaded, which the Idle state alone would not
        // tell from stop(). play() and playRadio() clear it.
        ended = true;
      }
    }
    return;
  }
  if (radio_) tickRadio();
}

// [SECTION] Radio

void Player::releaseRadio() {
  if (mixer_->loaded(kRadioVoice)) {
    mixer_->unload(kRadioVoice);
    // The voice borrowed the feed's PCM: the audio thread must have let go
    // before the feed is destroyed.
    mixer_->drain();
  }
  radio_.reset();
}

void Player::playRadio(const std::string& url, const std::string& name) {
  unloadAll();
  errorText.clear();
  ended = false;
  // A name that is only a web address is not shown; with stationName empty, tickRadio uses the
  // name the feed reports.
  stationName = isHttpUrl(name) ? std::string() : name;
  current = TrackInfo{PlaybackKind::Radio, "", stationName, "", {}};
  if (!engineReady_) {
    state = PlayerState::Error;
    errorText = tr("Keine Audioausgabe verfügbar");
    return;
  }
  // Radio starts at unit gain, so that the gain of the last file does not carry over.
  gain = 1.0f;
  if (options_.radioFactory) radio_ = options_.radioFactory(url);
  if (!radio_) {
    state = PlayerState::Error;
    errorText = tr("Wiedergabe konnte nicht gestartet werden");
    logWarn("Radio: kein Stream für {}", url);
    return;
  }
  // No voice exists yet: tickRadio creates it once the feed reports that it is playing.
  state = PlayerState::Buffering;
  logInfo("Radio: verbinde mit {}", url);
}

void Player::tickRadio() {
  RadioFeed& r = *radio_;
  // Looked up by the frames already played, so the title changes when the song is heard and not
  // when its data arrives. An empty answer keeps the last title.
  std::string title = r.titleAt(r.playedFrames());
  if (!title.empty()) current.title = title;
  if (stationName.empty()) current.artist = r.stationName();
  switch (r.state()) {
    case RadioStreamState::Playing: {
      if (!mixer_->loaded(kRadioVoice)) {
        if (state == PlayerState::Paused) return;  // resumes when asked
        if (!mixer_->load(kRadioVoice, std::make_unique<BorrowedSource>(r.dataSource()))) {
          errorText = tr("Wiedergabe konnte nicht gestartet werden");
          // This destroys the feed, so `r` must not be used afterwards. The state is set after it.
          unloadAll();
          state = PlayerState::Error;
          return;
        }
        mixer_->setVolume(kRadioVoice, gain);
        mixer_->start(kRadioVoice);
        state = PlayerState::Playing;
        // Discards an underrun noted before the voice started, so that it does not send the new
        // playback straight back to Buffering.
        r.takeUnderrun();
      } else if (state != PlayerState::Paused) {
        const bool underrun = r.takeUnderrun();
        const double buffered = r.bufferedSeconds();
        // Two thresholds keep the state from flickering: an underrun with 0.1 s buffered shows
        // Buffering, 0.5 s leaves it so, and 1.2 s returns to Playing. Only the state changes
        // here; the voice is not stopped.
        if (underrun && buffered < 0.2) state = PlayerState::Buffering;
        else if (state == PlayerState::Buffering && buffered > 1.0) state = PlayerState::Playing;
      }
      break;
    }
    case RadioStreamState::Failed: {
      // Copied before unloadAll destroys the feed that holds it.
      errorText = r.errorText();
      logWarn("Radio: {}", errorText);
      unloadAll();
      state = PlayerState::Error;
      break;
    }
    default:
      break;
  }
}

double Player::radioBehindLive() {
  if (!radio_) return 0.0;
  RadioFeed& r = *radio_;
  const double bps = r.bytesPerSecond();
  if (bps <= 0 || r.state() == RadioStreamState::Failed) return 0.0;
  const double end = double(r.endPosition()), played = double(r.playedBytePosition());
  double lag = std::max((end - played) / bps, 0.0);
  // The lag first measured while playing is taken as the normal delay of a live stream and
  // subtracted from then on; a negative baseline means not measured yet. At 16000 bytes per
  // second, 160000 bytes behind are 10 s: as the first measurement this reports 0, and a lag of 25
  // s later reports 15.
  auto& baseline = r.liveLagBaseline();
  if (r.state() == RadioStreamState::Playing && baseline.load() < 0) baseline.store(lag);
  return std::max(lag - std::max(baseline.load(), 0.0), 0.0);
}

double Player::radioBuffered() const {
  if (!radio_) return 0.0;
  const double bps = radio_->bytesPerSecond();
  if (bps <= 0) return 0.0;
  // How many seconds of already played sound the feed still reaches back: with playback at byte
  // 500000, the first byte held at 180000 and 16000 bytes per second, 20 s.
  const double v = (double(radio_->playedBytePosition()) - double(radio_->firstPosition())) / bps;
  return v > 0 ? v : 0.0;
}

void Player::radioSeekBy(double seconds) {
  if (!radio_ || radio_->state() == RadioStreamState::Failed) return;
  // The voice reads from the feed on the audio thread, so it is removed and drained before the
  // feed changes position. tickRadio loads a new one when the feed plays again.
  mixer_->unload(kRadioVoice);
  mixer_->drain();
  const double bps = radio_->bytesPerSecond();
  if (bps > 0) {
    // Held at 0 before the conversion to unsigned: 10 s back from byte 100000 at 16000 bytes per
    // second would be -60000.
    double target = std::max(double(radio_->playedBytePosition()) + bps * seconds, 0.0);
    radio_->seekToByte(uint64_t(target));
  }
  state = PlayerState::Buffering;
}

void Player::radioGoLive() {
  if (!radio_ || radio_->state() == RadioStreamState::Failed) return;
  mixer_->unload(kRadioVoice);
  mixer_->drain();
  // Has the normal delay measured anew at the next playback, so that radioBehindLive starts again
  // from 0 after the jump.
  radio_->liveLagBaseline().store(-1.0);
  radio_->seekToByte(radio_->endPosition());
  state = PlayerState::Buffering;
}

RadioSongSnapshot Player::radioSongSnapshot() const { return radio_ ? radio_->songSnapshot() : RadioSongSnapshot{}; }

}  // namespace quor
