// The room light: WLED strips on the local network follow the music with
// Quorvant's own LED effects, the colours at the picture's edge, or their own
// audio-reactive effects fed by an audio-sync stream; Philips Hue lamps follow
// the palette through the bridge. The frame loop configures and updates it on
// the main thread every frame; the Raumlicht settings page starts the probes
// and pairing below and polls their results. Network work runs on background
// tasks (one per kind) and the Hue sender thread, never in the frame.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "light/LedEffect.h"
#include "nowplaying/CoverPalette.h"
#include "platform/lan_socket.h"
#include "render/Image.h"

namespace quor {

struct AnalysisFrame;
struct Settings;

// Values are the settings' integers (wled_mode).
enum class WledMode : int { OwnEffects = 0, Ambilight = 1, WledEffects = 2 };
// Values are the settings' integers (light_colors); others behave like 0.
enum class LightColorSource : int { Visualisation = 0, Cover = 1, Fixed = 2 };

struct HueLight {
  std::string id;  // the bridge's key of the lamp
  std::string name;
};

struct HueLampState {
  float x = 0.3f;
  float y = 0.3f;
  int bri = 128;  // 1..254
};

struct WledEffect {
  int id = 0;  // WLED's effect number
  std::string name;
};

// The bridge discovery service (an HTTPS address answering with a JSON array
// of objects carrying "internalipaddress").
inline constexpr const char* kHueDiscoveryUrl = "https://discovery.meethue.com/";

inline constexpr std::uint16_t kWledRealtimePort = 21324;
inline constexpr std::uint16_t kWledAudioSyncPort = 11988;
inline constexpr int kMaxWledLeds = 4096;  // the settings' own range for wled_leds

class RoomLight {
 public:
  // One frame, filled by the frame loop; pointers refer to the caller's data
  // for the duration of update.
  struct Input {
    const AnalysisFrame* analysis = nullptr;  // the main analysis of this frame
    Palette3 palette{};                       // the renderer's current palette
    const Palette3* coverColors = nullptr;    // none without a cover
    const Image* edges = nullptr;             // screen-edge picture, only in the Ambilight mode
    std::string_view title;                   // what plays now
    float dt = 0;                             // seconds since the previous frame
    float time = 0;                           // seconds since the frame loop started
  };

  struct WledInfo {
    bool ok = false;  // the LED count is above 0
    int ledCount = 0;
    std::string name;
    std::string version;
  };

  // Each Hue operation fills only its own fields.
  struct HueResult {
    std::vector<std::string> bridges;  // discovery
    std::string username;              // pairing
    std::string error;                 // "unreachable", "button", the bridge's text or a fetch error
    std::vector<HueLight> lights;      // lamp listing
  };

  struct SetupResult {
    std::string status;  // "ready", "noaudio" or "unreachable"
    std::vector<WledEffect> effects;
  };

  // No network activity until the first configure. Tests point the bridge
  // discovery elsewhere.
  explicit RoomLight(std::string hueDiscoveryUrl = kHueDiscoveryUrl);
  // Stops the Hue sender, waits for running tasks (each bounded by its
  // deadlines), closes both senders.
  ~RoomLight();
  RoomLight(const RoomLight&) = delete;
  RoomLight& operator=(const RoomLight&) = delete;

  // Frame loop, in this order every frame.
  void configure(const Settings& settings);
  // The LED count of a finished WLED query, once, when it is new.
  std::optional<int> takeLedCount();
  bool realtimeActive() const { return realtimeOpen_; }
  int mode() const { return mode_; }  // WledMode
  void update(const Input& input);

  // Raumlicht page.
  void detectWled(const std::string& host);
  std::optional<WledInfo> takeWledInfo();
  void findHueBridges();
  void pairHue(const std::string& bridge);
  void listHueLights(const std::string& bridge, const std::string& user);
  std::optional<HueResult> takeHueResult();
  bool detectPending() const;
  bool huePending() const;
  const std::string& setupStatus() const { return setupStatus_; }
  const std::vector<WledEffect>& nativeEffects() const { return effects_; }
  int nativeEffect() const { return currentEffect_; }

 private:
  void openRealtime();
  void updateNative(const Input& input, const Palette3& palette);
  void pumpWled();
  void stopHue();
  void hueLoop();

  std::string hueDiscoveryUrl_;
  LedEffect led_;
  lan::UdpSender realtime_;
  lan::UdpSender audioSync_;
  std::string host_;

  // The settings as last configured.
  int ledCount_ = 0;
  bool realtimeOpen_ = false;
  int mode_ = 0;
  LedEffectParams params_;
  AmbilightLayout layout_;
  bool ambientBeat_ = true;
  int colorSource_ = 0;
  Color3 fixedColor_{1.0f, 0.45f, 0.1f};
  float lightBrightness_ = 0.8f;
  bool fxAuto_ = true;
  bool fxColors_ = true;

  float realtimeAccum_ = 0;
  std::vector<std::vector<std::uint8_t>> packets_;
  Image noImage_;

  // Opening the realtime sender: a name is resolved on a task, and a failed
  // open waits a while before the next attempt.
  std::future<std::optional<lan::Ipv4Endpoint>> resolveTask_;
  std::string resolveHost_;
  std::optional<std::chrono::steady_clock::time_point> lastOpenFailure_;

  // Native mode.
  bool audioSyncOpen_ = false;
  float smoothedLevel_ = 0;
  float audioSyncAccum_ = 0;
  bool beatLatch_ = false;
  std::uint8_t frameCounter_ = 0;
  bool setupRequested_ = false;
  std::future<SetupResult> setupTask_;
  std::string setupStatus_;
  std::vector<WledEffect> effects_;
  int effectSetting_ = -1;
  int currentEffect_ = -1;
  std::string lastTitle_;
  Palette3 lastColours_ = {Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}};
  int lastBrightness_ = -1;
  float colourTimer_ = 0;
  bool dirty_ = false;
  std::string pendingBody_;
  std::future<bool> postTask_;

  // Hue, shared with the sender thread under hueMutex_.
  std::mutex hueMutex_;
  std::string hueBridge_;
  std::string hueUser_;
  std::vector<std::string> hueIds_;
  std::vector<HueLampState> hueStates_;
  bool hueRunning_ = false;  // main thread only
  std::atomic<bool> hueStop_{false};
  std::mutex stopMutex_;
  std::condition_variable stopWake_;
  std::thread hueThread_;

  std::atomic<bool> cancel_{false};  // raised by the destructor; ends a discovery fetch
  std::future<WledInfo> probeTask_;
  std::future<int> ledCountTask_;
  std::future<HueResult> hueTask_;
};

// [Background tasks and their pieces; each runs on any thread with copies.]

int queryLedCount(const std::string& host);
RoomLight::WledInfo probeWled(const std::string& host);
RoomLight::HueResult discoverHueBridges(const std::string& url, const std::atomic<bool>& cancel);
RoomLight::HueResult pairHueBridge(const std::string& bridge);
RoomLight::HueResult fetchHueLights(const std::string& bridge, const std::string& user);
// The non-empty pieces of a comma-separated text, in order, untrimmed.
std::vector<std::string> splitList(std::string_view text);
// WLED's realtime UDP protocol: one DRGB packet up to 490 LEDs, else DNRGB
// packets of at most 489 LEDs each.
std::vector<std::vector<std::uint8_t>> wledRealtimePackets(const LedBytes& bytes);
// The same into reused buffers (no allocation once they have their size).
void buildWledRealtimePackets(const LedBytes& bytes, std::vector<std::vector<std::uint8_t>>& packets);
// The palette the lights use: the visualisation's, the cover's (when there is
// one) or one made from the fixed colour, by light_colors.
Palette3 roomLightPalette(int source, const Palette3& visual, const Palette3* cover, Color3 fixed);
// The colour and brightness of lamp i of n for one frame.
HueLampState hueLampState(const Palette3& palette, const AnalysisFrame& analysis, float brightness, float time,
                          int i, int n);
std::string hueStateBody(const HueLampState& state);

RoomLight::SetupResult setupWledAudioSync(const std::string& host);
std::vector<WledEffect> parseWledAudioEffects(std::string_view eff, std::string_view fxdata);
// AudioReactive audio-sync packet, version 2, 44 bytes little-endian.
std::array<std::uint8_t, 44> wledAudioSyncPacket(const AnalysisFrame& analysis, float smoothedLevel, bool beat,
                                                 std::uint8_t frameCounter);
std::string wledStateBody(int brightness, int effect, const Palette3* palette);
bool postWledState(const std::string& host, const std::string& body);

}  // namespace quor
