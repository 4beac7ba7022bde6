// The interface as the application object and the frame loop use it: built
// without a window, initialised on the window, drawn once per frame from a
// UiContext, answering with the user's requests as UiActions.
#pragma once

#include "app/Settings.h"
#include "app/View.h"
#include "library_ui/LibraryWindow.h"
#include "nowplaying/CoverPalette.h"
#include "ui/SettingsPage.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

struct GLFWwindow;

namespace quor {

struct AnalysisFrame;
struct SampleBuffer;
struct MicCapture;
class MediaController;
class RemoteControl;
class RelayClient;
class RoomLight;
class Director;
namespace update {
class Updater;
}

// The per-frame record the frame loop fills, in this order.
struct UiContext {
  Settings& settings;
  const AnalysisFrame* frame = nullptr;
  const SampleBuffer* source = nullptr;
  MicCapture* microphone = nullptr;
  float fps = 60;
  float gpuMs = -1;
  float autoScale = 1;
  bool fullscreen = false;
  bool focused = false;
  double t = 0;
  float idleSeconds = 0;
  MediaController* media = nullptr;
  View* view = nullptr;
  update::Updater* updater = nullptr;
  double sleepSecondsLeft = -1;  // -1 when the sleep timer is off
  RemoteControl* remote = nullptr;
  RelayClient* relay = nullptr;
  std::string relayPhoneLink = {};  // empty unless the relay is on
  RoomLight* roomLight = nullptr;
  Director* director = nullptr;
  float exportProgress = -1;  // -1 when no export runs
  float exportSpeed = 0;
  uint32_t exportTexture = 0;
  int exportWidth = 0;
  int exportHeight = 0;
  bool alarmRinging = false;
};

// What the user asked for while the interface drew.
struct UiActions {
  bool toggleFullscreen = false;
  bool takeScreenshot = false;
  bool openFiles = false;
  bool openFolder = false;
  bool coverChanged = false;
  bool addMusicFolder = false;
  bool importStations = false;
  bool exportStations = false;
  bool installUpdate = false;
  std::string dialogContext;  // group name for imported stations
  int sleepMinutes = -1;      // -1 no change, 0 off, > 0 minutes
  bool snoozeAlarm = false;
  bool stopAlarm = false;
  bool startExport = false;
  bool cancelExport = false;
};

struct CoverInfo {
  uint32_t texture = 0;  // 0 without a cover
  float aspect = 1;
  Palette3 palette{Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}};
};

// The one native file dialog, run on its own thread.
class AsyncFileDialog {
 public:
  // kind: 0 open audio files, 1 pick a folder, 2 open station lists,
  // 3 save a station list. False while a dialog is open.
  bool open(void* nativeWindow, int kind);
  bool isOpen() const;
  // True once, when the open dialog has finished; `paths` gets its choice.
  bool takeResult(std::vector<std::filesystem::path>& paths);

 private:
  mutable std::mutex mutex_;
  bool open_ = false;
  bool done_ = false;
  std::vector<std::filesystem::path> paths_;
};

// A wished track waiting to be announced on screen.
struct WishNotice {
  std::string guestName;  // may be empty
  std::string title;
  std::string artist;
  std::filesystem::path path;
  int position = 0;  // distance from the current queue entry, 1 = next; 0 unknown
  float shown = 0;   // seconds at the front of the queue
};

// Applies the interface style for a content scale.
void applyTheme(float scale);

class Ui {
 public:
  Ui();   // no window yet
  ~Ui();  // releases textures, shuts the interface library down
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  bool init(GLFWwindow* window, float contentScale);
  UiActions draw(UiContext& context);
  void showToast(std::string text);
  CoverInfo coverInfo() const;
  void openLibraryView(const std::string& viewWord);
  void openTagEditor(const std::filesystem::path& file);
  LibraryWindow& libraryWindow() { return library_; }

  // Written by the application object.
  float scale = 1;
  float splashTime = -1;  // -1 no splash, 0 show from now
  bool settingsOpen = false;
  SettingsPage settingsPage = SettingsPage::Look;
  bool modeMenuOpen = false;
  bool musicPanelOpen = false;
  uint8_t musicPanelTab = 0;  // 0 playlist, 1 radio
  int viewMode = -1;          // mode the current view was set for
  // Queues a wish announcement; at most four wait, the oldest goes first.
  void pushWishNotice(std::string guestName, std::string title, std::string artist, std::filesystem::path path,
                      int position) {
    while (wishNotices.size() >= 4) wishNotices.pop_front();
    wishNotices.push_back({std::move(guestName), std::move(title), std::move(artist), std::move(path), position, 0});
  }
  std::deque<WishNotice> wishNotices;

  std::string toastText;
  float toastTime = 0;  // seconds left

 private:
  LibraryWindow library_;
};

}  // namespace quor
