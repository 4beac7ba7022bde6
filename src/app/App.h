// The application object: owns every long-lived object of the program,
// creates the window, runs the start-up sequence, the frame loop and the
// shutdown on the main thread, and tears everything down in reverse order.
//
// Members are declared in construction order; the destructor's reverse order
// keeps every referenced object alive longer than its users (the relay before
// the remote control, the remote control before the media controller).
#pragma once

#include "app/base/Screenshot.h"
#include "app/base/Settings.h"
#include "app/StartOptions.h"
#include "app/base/Timers.h"
#include "render/View.h"
#include "audio/AudioAnalyzer.h"
#include "audio/AudioSource.h"
#include "audio/MediaController.h"
#include "audio/MicCapture.h"
#include "audio/Director.h"
#include "audio/SampleBuffer.h"
#include "audio/VoiceDetector.h"
#include "light/RoomLight.h"
#include "nowplaying/CoverPalette.h"
#include "remote/RemoteControl.h"
#include "render/EdgeSampler.h"
#include "render/Renderer.h"
#include "render/VideoExport.h"
#include "app/AppImage.h"
#include "ui/Ui.h"
#include "update/Updater.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct GLFWwindow;
struct GLFWmonitor;

namespace quor {

class InstanceLock;

// The window system's lifetime: initialised with the App (its error callback
// first), terminated after the window is gone.
struct GlfwSession {
  GlfwSession();
  ~GlfwSession();
  GlfwSession(const GlfwSession&) = delete;
  GlfwSession& operator=(const GlfwSession&) = delete;
  bool ready = false;
};

// Destroys the window when one exists.
struct WindowDeleter {
  void operator()(GLFWwindow* window) const;
};

// The "--voice-demo" voice at run time t, which the voice layer draws instead
// of the voice follower's output; its 32 bands live in one process-wide array.
VoiceFrame syntheticVoice(float t);

class App {
 public:
  explicit App(StartOptions&& options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Start-up, frame loop, shutdown: 0, or 1 after a fatal start-up error or
  // a failed test screenshot.
  int run();

  // The running single-instance lock, polled for raise requests every frame.
  void setInstanceLock(InstanceLock* lock) { instanceLock_ = lock; }

  RelayConfig relayConfig() const;

  // Window callbacks; they reach the App through the window's user pointer.
  void onContentScale(GLFWwindow* window, float xscale, float yscale);
  void onDrop(GLFWwindow* window, int count, const char** paths);

 private:
  // [start-up and window: App.cpp]
  bool startUp();
  void shutDown();
  // The exit saves when the display went away under the program: from the
  // window system's error path, so without OpenGL or window calls.
  void saveAfterDisplayLoss();
  bool createWindow();
  void tryCreateWindow(int minor);
  void toggleFullscreen();
  void showFatalError(const std::string& text) const;
  void raiseWindow();

  // [frame loop: AppFrameLoop.cpp]
  void frameLoop();
  void updateAudioSource();
  const SampleBuffer* chooseSampleSource();
  void takeMediaFlags();
  std::string nowPlayingTitle() const;
  void updateMicrophone(int sampleRate, double t);
  void updateAutoCycle(const AnalysisFrame& frame, float dt);
  void analyse(const SampleBuffer& source, float dt, float t);
  void processFileRequests(const UiActions& actions);
  void renderVisualization(int width, int height);
  float rendererGpuMs() const;
  void autosave();

  // [video export: AppVideoExport.cpp]
  // Starts an export of `path` (empty: the current track); on failure a
  // notice, and with "--export-video" the error on standard output.
  bool startVideoExport(const std::filesystem::path& path);
  // One frame's share of the running export; reports and ends it when done.
  void stepVideoExport(int width, int height);
  void cancelVideoExport();
  // The window closed first: nothing is kept, and a batch run fails.
  void abandonVideoExport();

  // [timers: AppTimers.cpp]
  void updateTimers(double t, bool userActive);
  void ringAlarm(double t);
  void updateRemote(double t);

  // [screenshots: AppScreenshot.cpp]
  void takeScreenshot(int width, int height);
  void pollScreenshot();
  std::vector<uint8_t> readFramebufferPixels(int width, int height) const;

  void toast(const std::string& text);

  // ---- members in construction order ----
  StartOptions options;
  Settings settings;
  View view;
  Settings savedSettings;
  std::filesystem::path settingsPath;
  GlfwSession glfw;
  std::unique_ptr<GLFWwindow, WindowDeleter> window;
  Renderer renderer;  // constructed without OpenGL calls; init after the window
  Ui ui;
  // Owns the library and the karaoke index that the remote control refers
  // to, so it is created before and destroyed after the remote control.
  std::unique_ptr<MediaController> media;
  std::unique_ptr<RemoteControl> remote;
  std::unique_ptr<RelayClient> relay;
  double lastRemotePublish = -1;
  RoomLight roomLight;
  EdgeSampler edgeSampler;
  std::unique_ptr<VideoExport> videoExport;  // while an export runs
  std::unique_ptr<update::Updater> updater;
  double nextUpdateCheck = 0;
  std::vector<std::filesystem::path> droppedFiles;
  AsyncFileDialog fileDialog;
  int32_t fileDialogPurpose = 0;
  std::string stationGroup;
  std::unique_ptr<AudioSource> audioSource;
  std::unique_ptr<MicCapture> microphone;
  double micRetryAt = 0;
  bool micFailed = false;
  int32_t appliedAudioSource = -1;
  AudioAnalyzer analyzer, leftAnalyzer, rightAnalyzer, voiceAnalyzer;
  VoiceDetector voiceDetector;
  bool fullscreenActive = false;
  bool wasMaximized = false;
  int32_t windowedX = 0, windowedY = 0, windowedWidth = 1280, windowedHeight = 720;
  bool appliedAlwaysOnTop = false, appliedBorderless = false;
  float cycleTimer = 0;
  Director director;
  TimerState timers;  // sleep timer, alarm and output gain
  bool contentScaleChanged = false;
  ScreenshotWriter screenshotWriter;
  std::optional<TestCoverPicture> testCover;
  Palette3 testPalette{Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}};

  // Not in the ownership chain: set by main, or bookkeeping of the run.
  InstanceLock* instanceLock_ = nullptr;
  std::filesystem::path playerDataDir_;
  int exitCode_ = 0;
  // This frame's analysis results, handed to the renderer with the frame input.
  const AnalysisFrame* mainFrame_ = nullptr;
  bool stereoPresent_ = false;
  std::optional<VoiceFrame> voice_;
  // This frame's timing and cover flag, handed to the renderer with the frame input.
  float frameDt_ = 0;
  double frameT_ = 0;
  bool frameCoverChanged_ = false;
};

// SIGTERM and SIGINT end the run like closing the window (from the start-up
// on, so a signal during start-up still saves and shuts down).
void installStopSignalHandlers();

// The monitor the window overlaps most; the primary one when none.
GLFWmonitor* monitorForWindow(GLFWwindow* window);

// The procedural ring icon as 48 x 48 RGBA, row 0 at the top.
std::vector<uint8_t> windowIconPixels();
void makeWindowIcon(GLFWwindow* window);

}  // namespace quor
