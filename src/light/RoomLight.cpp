// The room light driver.
//
// [SECTION] Construction and the settings
// [SECTION] Frame update: realtime colours and Hue lamps
// [SECTION] WLED native mode: audio sync and state posts
// [SECTION] Settings page: probes, discovery, pairing
// [SECTION] Hue sender thread
// [SECTION] Background tasks
// [SECTION] Packets and bodies
#include "light/RoomLight.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/base/Log.h"
#include "app/base/Settings.h"
#include "app/base/TextUtil.h"
#include "audio/AnalysisFrame.h"
#include "http/Http.h"
#include "http/Json.h"
#include "light/Lan.h"

namespace quor {

namespace {

using Clock = std::chrono::steady_clock;

// Seconds between two attempts at opening an unreachable strip's sender.
constexpr auto kReopenPause = std::chrono::seconds(5);

// Tests a future without waiting. valid() comes first because wait_for() on an empty future is
// undefined; get() empties a future, so each result is reported ready until it is taken and never
// after.
template <typename T>
bool isReady(const std::future<T>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

int clampLeds(int n) { return std::clamp(n, 0, kMaxWledLeds); }

// One shared frame of default values stands in when the input carries no analysis, so the drawing
// code needs no null checks.
const AnalysisFrame& emptyFrame() {
  static const AnalysisFrame frame;
  return frame;
}

}  // namespace

// [SECTION] Construction and the settings

RoomLight::RoomLight(std::string hueDiscoveryUrl) : hueDiscoveryUrl_(std::move(hueDiscoveryUrl)) {
  params_.effect = 0;
}

// cancel_ is raised before the waits because the bridge discovery holds a reference to it; that
// reference is also why hueTask_ has to end before the members go away. The Hue thread is joined
// first, and the sockets are closed last.
RoomLight::~RoomLight() {
  cancel_ = true;
  stopHue();
  // Tasks still running are waited for; each is bounded by its deadlines.
  if (probeTask_.valid()) probeTask_.wait();
  if (hueTask_.valid()) hueTask_.wait();
  if (ledCountTask_.valid()) ledCountTask_.wait();
  if (setupTask_.valid()) setupTask_.wait();
  if (postTask_.valid()) postTask_.wait();
  if (resolveTask_.valid()) resolveTask_.wait();
  realtime_.close();
  audioSync_.close();
}

// Takes over the settings and brings senders and threads in line with them. It is meant to be
// called repeatedly: an opening that is still pending or has failed is only taken up again by the
// next call. The order of the steps counts, since audio sync needs the address of the realtime
// sender and the Hue step may return early.
void RoomLight::configure(const Settings& s) {
  // 1. The copy.
  ledCount_ = clampLeds(s.wled_leds);
  mode_ = std::clamp(s.wled_mode, 0, 2);
  params_.effect = std::clamp(s.wled_effect, 0, 8);
  params_.direction = std::clamp(s.wled_direction, 0, 3);
  params_.speed = s.wled_speed;
  params_.trail = s.wled_trail;
  params_.brightness = s.light_brightness;
  params_.dropFlash = s.wled_drop_flash;
  layout_.shape = std::clamp(s.wled_shape, 0, 2);
  layout_.sides = {s.wled_side_left, s.wled_side_top, s.wled_side_right, s.wled_side_bottom};
  layout_.start = s.wled_start;
  layout_.clockwise = s.wled_clockwise;
  layout_.reverse = s.wled_reverse;
  ambientBeat_ = s.wled_ambient_beat;
  colorSource_ = s.light_colors;
  fixedColor_ = s.light_color;
  lightBrightness_ = s.light_brightness;
  fxAuto_ = s.wled_fx_auto;
  fxColors_ = s.wled_fx_colors;

  // 2.-3. The realtime sender.
  const bool wanted = s.light_wled && !s.wled_host.empty() && ledCount_ > 0;
  const bool hostChanged = s.wled_host != host_;
  // Compares what is wanted with what is open, not with the previous settings, so a strip that did
  // not open is tried again at each call. A new LED count alone, say 60 to 120, does not reopen
  // anything.
  if (wanted != realtimeOpen_ || hostChanged) {
    host_ = s.wled_host;
    // The pause after a failure belongs to the old host; a new one is tried at once.
    if (hostChanged) lastOpenFailure_.reset();
    bool openedNow = false;
    if (wanted) {
      realtime_.close();  // a changed host must not get the old host's colours meanwhile
      openRealtime();
      openedNow = realtimeOpen_;
    } else {
      realtimeOpen_ = false;
      realtime_.close();
    }
    // Asks for the LED count once per successful opening. While an earlier answer has not been
    // fetched through takeLedCount(), no second query is started.
    if (openedNow && !ledCountTask_.valid()) ledCountTask_ = std::async(std::launch::async, queryLedCount, host_);
    // Effects and setup state describe one particular strip. Closing audio sync here as well makes
    // step 4 open it again with the new address.
    if (hostChanged) {
      effects_.clear();
      setupStatus_.clear();
      audioSyncOpen_ = false;
      audioSync_.close();
    }
  }

  // 4. The audio-sync sender of the native mode.
  const bool nativeWanted = realtimeOpen_ && mode_ == 2;
  // Acts on a change only. If open() fails, audioSyncOpen_ stays false and the next configure()
  // tries again.
  if (nativeWanted != audioSyncOpen_) {
    if (nativeWanted) {
      lan::Ipv4Endpoint to = realtime_.address();
      to.port = kWledAudioSyncPort;
      if (audioSync_.open(to)) {
        audioSyncOpen_ = true;
        // A fresh connection needs the setup task to run and the whole state to be sent. The
        // brightness computed later lies in 1..255, so -1 always counts as a change.
        setupRequested_ = true;
        dirty_ = true;
        lastBrightness_ = -1;
      }
    } else {
      audioSyncOpen_ = false;
      audioSync_.close();
    }
  }

  // 5. The chosen WLED effect.
  if (s.wled_fx != effectSetting_) {
    effectSetting_ = s.wled_fx;
    currentEffect_ = s.wled_fx;
    dirty_ = true;
  }

  // 6. Hue.
  const bool hueWanted = s.light_hue && !s.hue_bridge.empty() && !s.hue_user.empty() && !s.hue_lights.empty();
  std::vector<std::string> ids = splitList(s.hue_lights);
  {
    // hueIds_ and hueStates_ change size under one lock, because the sender thread may still be
    // running and uses the same index for both. The early return keeps the thread alive when
    // nothing about Hue has changed, so any step placed after this one would often be skipped.
    std::lock_guard lock(hueMutex_);
    if (hueWanted == hueRunning_ && s.hue_bridge == hueBridge_ && s.hue_user == hueUser_ && ids == hueIds_) return;
    hueBridge_ = s.hue_bridge;
    hueUser_ = s.hue_user;
    hueIds_ = std::move(ids);
    hueStates_.resize(hueIds_.size());
  }
  // The lock has been released by now. Joining while holding hueMutex_ would deadlock, as the
  // thread takes that mutex in every round.
  stopHue();
  hueRunning_ = hueWanted;
  if (hueWanted) {
    hueStop_ = false;
    hueThread_ = std::thread(&RoomLight::hueLoop, this);
  }
}

// A dotted address opens at once; a name is resolved on a task so that a slow
// resolver never holds the frame, and the sender opens when it has answered.
void RoomLight::openRealtime() {
  // Leaves realtimeOpen_ false on every path but success, which is what makes configure() call
  // again. For a name, the first call starts the lookup, and a later one collects the answer and
  // opens the sender.
  realtimeOpen_ = false;
  if (lastOpenFailure_ && Clock::now() - *lastOpenFailure_ < kReopenPause) return;
  std::optional<lan::Ipv4Endpoint> to;
  if (auto dotted = lan::parseDottedIpv4(host_, kWledRealtimePort)) {
    to = dotted;
  } else {
    if (!resolveTask_.valid()) {
      resolveHost_ = host_;
      resolveTask_ = std::async(std::launch::async, [h = host_] { return lan::resolveIpv4(h, kWledRealtimePort, false); });
      return;
    }
    // Still resolving. This is not a failure, so no pause is set.
    if (!isReady(resolveTask_)) return;
    auto answer = resolveTask_.get();
    // get() has already emptied resolveTask_, so the next call is free to start a lookup for the
    // current host.
    if (resolveHost_ != host_) return;  // asked for an older host; the next call asks again
    to = answer;
  }
  if (to && realtime_.open(*to)) {
    realtimeOpen_ = true;
    lastOpenFailure_.reset();
    return;
  }
  // Reached both when a name has no address and when the sender cannot be opened. The time stamp
  // holds back new attempts, and with them the repeated warning, for kReopenPause.
  lastOpenFailure_ = Clock::now();
  logWarn("WLED: {} nicht erreichbar", host_);
}

// Hands out the count the strip reported, once, and only if it is positive and differs from the
// setting. A failed query delivers 0 and so looks like no news. ledCount_ itself is not changed
// here; that happens through configure().
std::optional<int> RoomLight::takeLedCount() {
  if (!isReady(ledCountTask_)) return std::nullopt;
  const int n = clampLeds(ledCountTask_.get());
  if (n <= 0 || n == ledCount_) return std::nullopt;
  logInfo("WLED: {} LEDs (vorher {})", n, ledCount_);
  return n;
}

// [SECTION] Frame update: realtime colours and Hue lamps

void RoomLight::update(const Input& in) {
  // Called once per frame. Drawing runs on every call so that the effects advance with dt, while
  // sending is throttled separately.
  const AnalysisFrame& a = in.analysis ? *in.analysis : emptyFrame();
  const Palette3 palette = roomLightPalette(colorSource_, in.palette, in.coverColors, fixedColor_);

  if (realtimeOpen_) {
    if (mode_ == 2) {
      updateNative(in, palette);
    } else {
      const LedBytes& bytes =
          mode_ == 0 ? led_.render(a, palette, ledCount_, params_, in.dt)
                     : led_.renderAmbilight(in.edges ? *in.edges : noImage_, a, ledCount_, layout_, lightBrightness_,
                                            params_.trail, ambientBeat_ ? 1.0f : 0.0f, in.dt);
      // Sends at most 40 times a second. The remainder is dropped rather than carried over: at 60
      // frames a second two frames make 33 ms, so every second frame goes out, about 30 a second.
      realtimeAccum_ += in.dt;
      if (realtimeAccum_ >= 0.025f) {
        realtimeAccum_ = 0;
        buildWledRealtimePackets(bytes, packets_);
        for (const auto& p : packets_) realtime_.send(p);
      }
    }
  }

  // Runs in every mode, so that a finished post is collected even after native mode has been left.
  pumpWled();

  // Only computes the states; the sender thread picks up whichever is newest when a lamp's turn
  // comes. States in between are overwritten, so slow lamps cause no backlog.
  if (hueRunning_) {
    std::lock_guard lock(hueMutex_);
    const int n = static_cast<int>(hueStates_.size());
    for (int i = 0; i < n; ++i) hueStates_[static_cast<size_t>(i)] = hueLampState(palette, a, lightBrightness_, in.time, i, n);
  }
}

// Source 1 is the cover and 2 the fixed colour; anything else, and 1 without a cover, gives the
// visual's palette. The fixed colour becomes a dark, a plain and a pale shade: (1, 0.5, 0) yields
// (0.55, 0.275, 0), itself and (1, 0.6, 0.2).
Palette3 roomLightPalette(int source, const Palette3& visual, const Palette3* cover, Color3 fixed) {
  if (source == 1 && cover) return *cover;
  if (source != 2) return visual;
  const Color3 c = fixed;
  return {Color3{0.55f * c.r, 0.55f * c.g, 0.55f * c.b}, c,
          Color3{std::min(0.8f * c.r + 0.2f, 1.0f), std::min(0.8f * c.g + 0.2f, 1.0f), std::min(0.8f * c.b + 0.2f, 1.0f)}};
}

// Spreads the lamps evenly over a palette cycle that takes 50 seconds, and turns the colour into
// CIE xy plus brightness. n must be at least 1.
HueLampState hueLampState(const Palette3& palette, const AnalysisFrame& a, float brightness, float time, int i, int n) {
  HueLampState s;
  const float g = std::fmod(static_cast<float>(i) / static_cast<float>(n) + time * 0.02f, 1.0f);
  const float intensity = std::clamp(a.level * 0.45f + 0.25f + a.beatPulse * 0.4f, 0.0f, 1.0f);
  // Folds the cycle into a triangle, so the palette runs forward and back without a jump at the
  // wrap. Lamp 1 of 4 at time 0 has g = 0.25 and t = 0.5; lamp 3 has g = 0.75 and also t = 0.5.
  const float t = std::clamp(g < 0.5f ? 2.0f * g : 2.0f - 2.0f * g, 0.0f, 1.0f);
  const Color3 c = boostSaturation(gradientColor(palette, t));
  // The matrix below expects linear light, so the sRGB curve is undone first.
  auto linear = [](float v) { return v > 0.04045f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.92f; };
  const float r = linear(c.r), gr = linear(c.g), b = linear(c.b);
  const float X = 0.4124f * r + 0.3576f * gr + 0.1805f * b;
  const float Y = 0.2126f * r + 0.7152f * gr + 0.0722f * b;
  const float Z = 0.0193f * r + 0.1192f * gr + 0.9505f * b;
  const float sum = X + Y + Z;
  // Black has no chromaticity and would divide by zero; the D65 white point takes its place.
  if (sum <= 1e-6f) {
    s.x = 0.3127f;
    s.y = 0.329f;
  } else {
    s.x = X / sum;
    s.y = Y / sum;
  }
  // The range of the Hue API is 1..254. Silence still leaves an intensity of 0.25: at brightness
  // 0.8 that is 0.25 * 0.8 * 253 = 50.6, so bri is 51.
  s.bri = std::clamp(1 + static_cast<int>(std::trunc(intensity * brightness * 253.0f)), 1, 254);
  return s;
}

// transitiontime counts in tenths of a second, so a lamp fades to the new state in 100 ms instead
// of jumping.
std::string hueStateBody(const HueLampState& s) {
  char body[128];
  std::snprintf(body, sizeof body, "{\"on\":true,\"xy\":[%.4f,%.4f],\"bri\":%d,\"transitiontime\":1}",
                static_cast<double>(s.x), static_cast<double>(s.y), s.bri);
  return body;
}

// [SECTION] WLED native mode: audio sync and state posts

void RoomLight::updateNative(const Input& in, const Palette3& palette) {
  // Feeds the strip's own effects: audio packets go out at up to 50 a second from the start, while
  // state posts wait until the setup task has reported "ready".
  if (!audioSyncOpen_) return;
  const AnalysisFrame& a = in.analysis ? *in.analysis : emptyFrame();
  // Exponential smoothing that depends on elapsed time, not on the frame rate. At dt = 1/60 about
  // 9.5 % of the gap is closed per frame.
  smoothedLevel_ += (1.0f - std::exp(-6.0f * in.dt)) * (a.level - smoothedLevel_);
  // A beat may last a single frame that falls between two packets; it is held until a packet has
  // carried it.
  beatLatch_ = beatLatch_ || a.beat;

  audioSyncAccum_ += in.dt;
  if (audioSyncAccum_ >= 0.02f) {
    audioSyncAccum_ = 0;
    const auto packet = wledAudioSyncPacket(a, smoothedLevel_, beatLatch_, frameCounter_);
    // Wraps from 255 to 0.
    frameCounter_ = static_cast<std::uint8_t>(frameCounter_ + 1);
    audioSync_.send(packet);
    beatLatch_ = false;
  }

  // Collecting comes before starting. If a new setup has been requested while an older one was
  // running, the old answer is consumed first and its status is replaced by "setup" in the same
  // frame.
  if (isReady(setupTask_)) {
    SetupResult r = setupTask_.get();
    setupStatus_ = r.status;
    // An empty list means the effects could not be read or none fits, so the previous list is
    // kept.
    if (!r.effects.empty()) effects_ = std::move(r.effects);
    dirty_ = true;
  }
  if (setupRequested_ && !setupTask_.valid()) {
    setupRequested_ = false;
    setupStatus_ = "setup";
    setupTask_ = std::async(std::launch::async, setupWledAudioSync, host_);
  }
  if (setupStatus_ != "ready") return;

  if (in.title != lastTitle_) {
    // The first title after the start is only remembered; the effect changes from the second one
    // on.
    const bool wasEmpty = lastTitle_.empty();
    lastTitle_ = std::string(in.title);
    if (fxAuto_ && !wasEmpty && effects_.size() >= 2) {
      // The C runtime's generator, never seeded: the first pick is the same
      // every run, the sequence differs from title to title.
      size_t k = static_cast<size_t>(std::rand()) % effects_.size();
      // Avoids picking the running effect again by stepping to the next one, round the end if
      // needed: with 5 effects and k = 4 already running, k becomes 0. This needs the two effects
      // checked above.
      if (effects_[k].id == currentEffect_) k = (k + 1) % effects_.size();
      currentEffect_ = effects_[k].id;
      dirty_ = true;
    }
  }
  // A negative setting leaves the choice open; the first effect of the name-sorted list is used.
  if (currentEffect_ < 0 && !effects_.empty()) {
    currentEffect_ = effects_[0].id;
    dirty_ = true;
  }
  colourTimer_ += in.dt;
  // Compares with the colours last posted, not with those of the previous frame, so a slow drift
  // adds up until one channel is more than 0.04 away. The timer restarts with each new body, which
  // keeps colour changes alone at least a second apart.
  if (fxColors_ && colourTimer_ >= 1.0f) {
    for (size_t c = 0; c < 3; ++c) {
      const Color3 p = palette[c], q = lastColours_[c];
      if (std::fabs(p.r - q.r) > 0.04f || std::fabs(p.g - q.g) > 0.04f || std::fabs(p.b - q.b) > 0.04f) dirty_ = true;
    }
  }
  // Never 0, since the body also says "on": 0.8 becomes 204, and 0 becomes 1.
  const int bri = std::clamp(static_cast<int>(std::lround(lightBrightness_ * 255.0f)), 1, 255);
  if (bri != lastBrightness_) dirty_ = true;
  if (dirty_) {
    dirty_ = false;
    colourTimer_ = 0;
    lastBrightness_ = bri;
    if (fxColors_) lastColours_ = palette;
    // Replaces a body that has not been sent yet. Nothing is lost, because each body carries the
    // complete state. Without fxColors_ the palette is left out and the strip keeps its own
    // colours.
    pendingBody_ = wledStateBody(bri, currentEffect_, fxColors_ ? &palette : nullptr);
  }
}

void RoomLight::pumpWled() {
  // Keeps at most one post under way, so that requests cannot overtake each other and a slow strip
  // never holds the frame. The result is taken only to free the slot; a failed post is not
  // repeated.
  if (postTask_.valid()) {
    if (!isReady(postTask_)) return;
    postTask_.get();
  }
  if (!pendingBody_.empty() && !host_.empty()) {
    postTask_ = std::async(std::launch::async, postWledState, host_, pendingBody_);
    pendingBody_.clear();
  }
}

// [SECTION] Settings page: probes, discovery, pairing

void RoomLight::detectWled(const std::string& host) { probeTask_ = std::async(std::launch::async, probeWled, host); }

// Gives the result once; afterwards the future is empty and detectPending() is false.
std::optional<RoomLight::WledInfo> RoomLight::takeWledInfo() {
  if (!isReady(probeTask_)) return std::nullopt;
  return probeTask_.get();
}

// Discovery, pairing and the lamp list share hueTask_ and one result type. Assigning over a
// running std::async future blocks until that task ends, so callers start the next step only once
// huePending() is false.
void RoomLight::findHueBridges() {
  hueTask_ = std::async(std::launch::async, [url = hueDiscoveryUrl_, this] { return discoverHueBridges(url, cancel_); });
}

void RoomLight::pairHue(const std::string& bridge) { hueTask_ = std::async(std::launch::async, pairHueBridge, bridge); }

void RoomLight::listHueLights(const std::string& bridge, const std::string& user) {
  hueTask_ = std::async(std::launch::async, fetchHueLights, bridge, user);
}

std::optional<RoomLight::HueResult> RoomLight::takeHueResult() {
  if (!isReady(hueTask_)) return std::nullopt;
  return hueTask_.get();
}

bool RoomLight::detectPending() const { return probeTask_.valid() && !isReady(probeTask_); }
bool RoomLight::huePending() const { return hueTask_.valid() && !isReady(hueTask_); }

// [SECTION] Hue sender thread

void RoomLight::stopHue() {
  // Does nothing without a running thread, so it can be called at any time. The join also waits
  // for a request that is under way.
  if (!hueThread_.joinable()) return;
  {
    // The flag is set under the mutex of the wait. Otherwise it could change between the thread's
    // check and its going to sleep, and the wake-up would be missed for that pause.
    std::lock_guard lock(stopMutex_);
    hueStop_ = true;
  }
  stopWake_.notify_all();
  hueThread_.join();
}

// One lamp per request, the lamps in turn, 110 ms between the end of one
// request and the start of the next; a stop wakes the pause at once.
void RoomLight::hueLoop() {
  size_t i = 0;
  while (!hueStop_) {
    std::string host, path, body;
    {
      // Everything the request needs is copied under the lock and sent after its release, so
      // update() never waits for the network.
      std::lock_guard lock(hueMutex_);
      if (!hueIds_.empty()) {
        // Wraps the turn and also keeps i valid if configure() has just shortened the list.
        i %= hueIds_.size();
        path = "/api/" + hueUser_ + "/lights/" + hueIds_[i] + "/state";
        body = hueStateBody(hueStates_[i]);
        host = hueBridge_;
        ++i;
      }
    }
    // Lamp ids and the user name come from the bridge and the settings;
    // lan::request refuses any that would bend the request line.
    if (!path.empty()) (void)lan::request(host, "PUT", path, body, 800);
    const auto until = Clock::now() + std::chrono::milliseconds(110);
    std::unique_lock lock(stopMutex_);
    stopWake_.wait_until(lock, until, [this] { return hueStop_.load(); });
  }
}

// [SECTION] Background tasks

namespace {

// The "count" of "leds" in a /json/info answer, within the settings' range;
// 0 when absent or not a number.
int ledCountOf(const JsonValue& root) {
  // A missing "leds" object and a negative count both end up as 0, which the callers treat as no
  // usable answer.
  const JsonValue* leds = root.find("leds");
  if (!leds) return 0;
  return clampLeds(leds->getInt("count", 0));
}

}  // namespace

// Blocks for the length of the request, so it belongs on a task. 0 stands for every failure: no
// answer, another status, or a body that is not JSON.
int queryLedCount(const std::string& host) {
  const lan::Response r = lan::request(host, "GET", "/json/info", "", 2000);
  if (r.status != 200) return 0;
  const auto root = json::parse(r.body);
  return root ? ledCountOf(*root) : 0;
}

RoomLight::WledInfo probeWled(const std::string& host) {
  RoomLight::WledInfo info;
  const lan::Response r = lan::request(host, "GET", "/json/info", "", 2000);
  if (r.status != 200) return info;
  const auto root = json::parse(r.body);
  if (!root) return info;
  info.ledCount = ledCountOf(*root);
  // Name and version are text from the device, so control characters are removed before they are
  // passed on.
  info.name = withoutControlChars(root->getString("name"));
  info.version = withoutControlChars(root->getString("ver"));
  // Any web server may answer with 200 and JSON; only a positive LED count makes it count as a
  // strip.
  info.ok = info.ledCount > 0;
  return info;
}

// An error is set only if the fetch fails. An answer that is not an array, or that lists no
// address, gives an empty result without an error.
RoomLight::HueResult discoverHueBridges(const std::string& url, const std::atomic<bool>& cancel) {
  RoomLight::HueResult result;
  std::string body;
  const std::string err = http::fetch(url, body, 65536, cancel);
  if (!err.empty()) {
    result.error = err;
    return result;
  }
  const auto root = json::parse(body);
  if (!root || root->type != JsonValue::Type::Array) return result;
  for (const JsonValue& e : root->items) {
    const std::string_view ip = e.getString("internalipaddress");
    if (!ip.empty()) result.bridges.emplace_back(ip);
  }
  return result;
}

// Asks the bridge for a user name, which it grants only shortly after its link button has been
// pressed. The bridge reports refusals inside the JSON body, so only status 0 counts as
// unreachable here.
RoomLight::HueResult pairHueBridge(const std::string& bridge) {
  RoomLight::HueResult result;
  const lan::Response r = lan::request(bridge, "POST", "/api", "{\"devicetype\":\"quorvant#pc\"}", 3000);
  if (r.status == 0) {
    result.error = "unreachable";
    return result;
  }
  const auto root = json::parse(r.body);
  if (!root || root->type != JsonValue::Type::Array || root->items.empty()) return result;
  const JsonValue& first = root->items.front();
  if (const JsonValue* ok = first.find("success"); ok && ok->type == JsonValue::Type::Object)
    result.username = std::string(ok->getString("username"));
  if (const JsonValue* e = first.find("error"); e && e->type == JsonValue::Type::Object) {
    const JsonValue* type = e->find("type");
    // Error 101 of the Hue API means that the link button has not been pressed. It gets a fixed
    // word of its own so that the caller can tell it from other errors and try again.
    if (type && type->type == JsonValue::Type::Number && type->number == 101) result.error = "button";
    else result.error = withoutControlChars(e->getString("description"));
  }
  return result;
}

RoomLight::HueResult fetchHueLights(const std::string& bridge, const std::string& user) {
  RoomLight::HueResult result;
  const lan::Response r = lan::request(bridge, "GET", "/api/" + user + "/lights", "", 3000);
  if (r.status != 200) {
    result.error = "unreachable";
    return result;
  }
  const auto root = json::parse(r.body);
  // The lamps come as an object keyed by lamp id. A bridge error comes as an array and therefore
  // leaves the list empty without an error.
  if (!root || root->type != JsonValue::Type::Object) return result;
  for (const JsonValue::Member& m : root->members)
    result.lights.push_back(HueLight{m.key, std::string(m.value.getString("name"))});
  return result;
}

// Splits at commas and drops empty parts: "3,,7," gives "3" and "7", and an empty text gives
// nothing. Spaces are kept as part of an entry.
std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t comma = text.find(',', pos);
    const size_t end = comma == std::string_view::npos ? text.size() : comma;
    if (end > pos) out.emplace_back(text.substr(pos, end - pos));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

// Runs several blocking requests in a row, so it belongs on a task. It makes sure the strip
// receives audio sync and then reads the effects that react to sound. The status ends as
// "unreachable", "noaudio" or "ready", and updateNative() posts only on the last.
RoomLight::SetupResult setupWledAudioSync(const std::string& host) {
  RoomLight::SetupResult result;
  const lan::Response cfg = lan::request(host, "GET", "/json/cfg", "", 3000);
  const auto root = cfg.status == 200 ? json::parse(cfg.body) : std::nullopt;
  if (!root) {
    result.status = "unreachable";
    return result;
  }
  const JsonValue* um = root->find("um");
  const JsonValue* ar = um ? um->find("AudioReactive") : nullptr;
  if (!ar) {
    result.status = "noaudio";
    return result;
  }
  std::string version;
  const lan::Response info = lan::request(host, "GET", "/json/info", "", 2000);
  if (info.status == 200)
    if (const auto infoRoot = json::parse(info.body)) version = std::string(infoRoot->getString("ver"));
  int major = 0, minor = 0;
  const bool both = std::sscanf(version.c_str(), "%d.%d", &major, &minor) == 2;
  // The mode to write depends on the version: "0.14.0" gives 2, while "0.15.0" and "1.0" give 6.
  // An unreadable version falls back to 2.
  const int wanted = both && (major > 0 || minor >= 15) ? 6 : 2;
  const JsonValue* sync = ar->find("sync");
  const int current = sync ? sync->getInt("mode", 0) : 0;
  const JsonValue* enabledValue = ar->find("enabled");
  // A missing "enabled" counts as on; a value that is not a boolean counts as off and is written
  // anew.
  const bool enabled = !enabledValue || (enabledValue->type == JsonValue::Type::Bool && enabledValue->boolean);
  // Writes the configuration only when needed. A strip already in mode 2 or 6 keeps its mode, even
  // if the version would suggest the other one.
  if ((current != 2 && current != 6) || !enabled) {
    char body[96];
    std::snprintf(body, sizeof body, "{\"um\":{\"AudioReactive\":{\"enabled\":true,\"sync\":{\"mode\":%d}}}}", wanted);
    if (lan::request(host, "POST", "/json/cfg", body, 3000).status != 200) {
      result.status = "unreachable";
      return result;
    }
    logInfo("WLED: Audio-Sync auf Empfang gestellt (Modus {})", wanted);
  }
  const lan::Response eff = lan::request(host, "GET", "/json/eff", "", 3000);
  const lan::Response fx = lan::request(host, "GET", "/json/fxdata", "", 3000);
  // Failing to read the lists does not spoil the setup; the status is still "ready", only without
  // effects to choose from.
  if (eff.status == 200 && fx.status == 200) result.effects = parseWledAudioEffects(eff.body, fx.body);
  result.status = "ready";
  return result;
}

// Pairs two parallel arrays, names and descriptors. An effect's id is its position there, so
// skipped entries must not shift the count, and the id is stored before sorting changes the order.
std::vector<WledEffect> parseWledAudioEffects(std::string_view effText, std::string_view fxText) {
  std::vector<WledEffect> out;
  const auto eff = json::parse(effText);
  const auto fx = json::parse(fxText);
  if (!eff || !fx || eff->type != JsonValue::Type::Array || fx->type != JsonValue::Type::Array) return out;
  const size_t n = std::min(eff->items.size(), fx->items.size());
  for (size_t i = 0; i < n; ++i) {
    const JsonValue& d = fx->items[i];
    const std::string_view descriptor = d.type == JsonValue::Type::String ? std::string_view(d.text) : std::string_view();
    // The fourth field of "name@sliders;colours;palette;flags".
    std::string_view flags;
    size_t start = 0;
    int field = 0;
    // Runs one step past the end so that a last field without a closing semicolon is found too. In
    // "!,!;!,!;!;1f" the fourth field is "1f", which passes the test below; a descriptor with
    // fewer fields leaves flags empty.
    for (size_t k = 0; k <= descriptor.size(); ++k) {
      if (k == descriptor.size() || descriptor[k] == ';') {
        if (field == 3) {
          flags = descriptor.substr(start, k - start);
          break;
        }
        ++field;
        start = k + 1;
      }
    }
    // Keeps effects marked for one-dimensional strips that use volume (v) or frequency (f).
    const bool audio = flags.find('1') != std::string_view::npos &&
                       (flags.find('v') != std::string_view::npos || flags.find('f') != std::string_view::npos);
    if (!audio) continue;
    const JsonValue& e = eff->items[i];
    if (e.type != JsonValue::Type::String) continue;
    // Reserved slots hold a position in the list but are not effects.
    if (e.text.empty() || e.text == "RSVD" || e.text == "-") continue;
    out.push_back(WledEffect{static_cast<int>(i), e.text});
  }
  std::stable_sort(out.begin(), out.end(), [](const WledEffect& a, const WledEffect& b) { return a.name < b.name; });
  return out;
}

bool postWledState(const std::string& host, const std::string& body) {
  return lan::request(host, "POST", "/json/state", body, 1500).status == 200;
}

// [SECTION] Packets and bodies

void buildWledRealtimePackets(const LedBytes& bytes, std::vector<std::vector<std::uint8_t>>& packets) {
  // Up to 490 LEDs fit one packet: 2 + 3 * 490 = 1472 bytes, the most a UDP datagram carries in a
  // 1500-byte Ethernet frame. The caller passes the same vectors again each time, so their memory
  // is reused.
  const size_t n = bytes.size();
  if (n <= 490) {
    packets.resize(1);
    auto& p = packets[0];
    p.resize(2 + 3 * n);
    p[0] = 2;  // DRGB
    p[1] = 2;  // seconds the strip keeps the colours after the last packet
    if (n > 0) std::memcpy(p.data() + 2, bytes.data(), 3 * n);
    return;
  }
  // Rounds up. 1000 LEDs give 1488 / 489 = 3 packets with 489, 489 and 22 LEDs.
  const size_t count = (n + 488) / 489;
  packets.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const size_t start = k * 489;
    const size_t leds = std::min<size_t>(489, n - start);
    auto& p = packets[k];
    p.resize(4 + 3 * leds);
    p[0] = 4;  // DNRGB
    p[1] = 2;
    // Index of the packet's first LED, high byte first: the third packet starts at 978, sent as 3
    // and 210.
    p[2] = static_cast<std::uint8_t>(start >> 8);
    p[3] = static_cast<std::uint8_t>(start & 0xff);
    std::memcpy(p.data() + 4, bytes.data() + start, 3 * leds);
  }
}

std::vector<std::vector<std::uint8_t>> wledRealtimePackets(const LedBytes& bytes) {
  std::vector<std::vector<std::uint8_t>> packets;
  buildWledRealtimePackets(bytes, packets);
  return packets;
}

std::array<std::uint8_t, 44> wledAudioSyncPacket(const AnalysisFrame& a, float smoothedLevel, bool beat,
                                                 std::uint8_t frameCounter) {
  // Builds WLED's 44-byte audio sync packet at fixed offsets. Starting from zeros also supplies
  // the end of the header string and the padding bytes.
  std::array<std::uint8_t, 44> p{};
  std::memcpy(p.data(), "00002", 5);
  auto putFloat = [&p](size_t at, float v) { std::memcpy(p.data() + at, &v, 4); };  // little-endian host
  putFloat(8, std::clamp(a.level, 0.0f, 1.0f) * 255.0f);
  putFloat(12, std::clamp(smoothedLevel, 0.0f, 1.0f) * 255.0f);
  p[16] = beat ? 1 : 0;
  p[17] = frameCounter;

  const int n = static_cast<int>(a.bands.size());
  float magnitude = 0.0f;
  float majorPeak = 1.0f;
  if (n > 0) {
    static constexpr double kEdges[17] = {43,   86,   129,  216,  301,  430,  560,  818, 1120,
                                          1421, 1895, 2412, 3015, 3704, 4479, 7106, 9259};
    const double span = std::log(533.333);
    // Maps a frequency to the nearest analysis band, taking the bands as evenly spaced on a log
    // scale from 30 Hz to 30 * 533.333 = 16000 Hz. With 64 bands, 43 Hz falls on band 4 and 86 Hz
    // on band 11. Both ends are clamped to valid indices.
    auto bin = [&](double f) {
      const double x = std::max(0.0, 0.5 + static_cast<double>(n - 1) * std::log(f / 30.0) / span);
      return std::min(static_cast<int>(std::trunc(x)), n - 1);
    };
    // Each of the 16 channels takes the loudest band between its two edges, both included.
    // Neighbours share the band at their common edge, so no channel is empty even when there are
    // few bands.
    for (int k = 0; k < 16; ++k) {
      const int lo = bin(kEdges[k]);
      const int hi = std::max(bin(kEdges[k + 1]), lo);
      float m = 0.0f;
      for (int j = lo; j <= hi; ++j) m = std::max(m, a.bands[static_cast<size_t>(j)]);
      p[18 + static_cast<size_t>(k)] = static_cast<std::uint8_t>(std::trunc(std::clamp(m, 0.0f, 1.0f) * 255.0f + 0.5f));
    }
    int loudest = -1;
    float top = 0.0f;
    for (int j = 0; j < n; ++j)
      if (a.bands[static_cast<size_t>(j)] > top) {
        top = a.bands[static_cast<size_t>(j)];
        loudest = j;
      }
    if (loudest >= 0) {
      magnitude = top * 1024.0f;
      // The inverse of bin(): band 32 of 64 lies at about 728 Hz. max() avoids dividing by zero
      // when there is a single band.
      const double f = 30.0 * std::pow(533.333, static_cast<double>(loudest) / std::max(1, n - 1));
      majorPeak = static_cast<float>(std::clamp(f, 1.0, 11025.0));
    }
  }
  // Zero crossings (34..35) stay 0.
  putFloat(36, magnitude);
  putFloat(40, majorPeak);
  return p;
}

// A negative effect or a null palette leaves its part out, so the strip keeps what it has; with
// neither, "seg" is an empty object. The comma between the two parts is written only if both
// exist. Brightness goes in unchecked, so the caller keeps it in 1..255.
std::string wledStateBody(int brightness, int effect, const Palette3* palette) {
  std::string b = "{\"on\":true,\"bri\":" + std::to_string(brightness) + ",\"seg\":{";
  if (effect >= 0) b += "\"fx\":" + std::to_string(effect);
  if (palette) {
    if (effect >= 0) b += ",";
    b += "\"pal\":4,\"col\":[";
    for (size_t c = 0; c < 3; ++c) {
      const Color3 col = (*palette)[c];
      // Rounds and clamps a channel to a byte: 0.5 gives 128, and values above 1 give 255.
      auto ch = [](float v) { return std::to_string(std::clamp(static_cast<int>(std::lround(v * 255.0f)), 0, 255)); };
      if (c > 0) b += ",";
      b += "[" + ch(col.r) + "," + ch(col.g) + "," + ch(col.b) + "]";
    }
    b += "]";
  }
  b += "}}";
  return b;
}

}  // namespace quor
