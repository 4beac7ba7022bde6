// The application object: construction, start-up, window and shutdown.
//
// [SECTION] Window system and OpenGL loader
// [SECTION] Construction and destruction
// [SECTION] Start-up
// [SECTION] Window
// [SECTION] Fullscreen and monitors
// [SECTION] Shutdown and helpers
#include "app/App.h"

#include "app/AppModes.h"
#include "app/AppWindowPlacement.h"
#include "app/base/Folders.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "app/base/Version.h"
#include "platform/display_loss.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "radio/RadioStream.h"
#include "ui/UiKeys.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quor {

// [SECTION] Window system and OpenGL loader

namespace {

// The largest side of the saved window size, also for "--size".
constexpr int kMaxWindowSide = 16384;

void onGlfwError(int code, const char* description) {
  logWarn("GLFW {}: {}", code, description ? description : "");
}

// With "--gl41" the loader reads a 4.1 version text, so every part that asks
// for the version takes its 4.1 path while the driver stays the same.
using GetStringFn = const GLubyte* (*)(GLenum);
GetStringFn realGetString = nullptr;

const GLubyte* APIENTRY gl41GetString(GLenum name) {
  if (name == GL_VERSION && realGetString) {
    static std::once_flag once;
    static std::string text;
    std::call_once(once, [] {
      const GLubyte* real = realGetString(GL_VERSION);
      text = std::string("4.1 (--gl41, Treiber: ") + (real ? reinterpret_cast<const char*>(real) : "") + ")";
    });
    return reinterpret_cast<const GLubyte*>(text.c_str());
  }
  return realGetString ? realGetString(name) : nullptr;
}

GLADapiproc gl41ProcAddress(const char* name) {
  if (std::string_view(name) == "glGetString") {
    realGetString = reinterpret_cast<GetStringFn>(glfwGetProcAddress(name));
    return reinterpret_cast<GLADapiproc>(&gl41GetString);
  }
  return reinterpret_cast<GLADapiproc>(glfwGetProcAddress(name));
}

GLADapiproc glfwProcAddress(const char* name) { return reinterpret_cast<GLADapiproc>(glfwGetProcAddress(name)); }

bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

GlfwSession::GlfwSession() {
  glfwSetErrorCallback(onGlfwError);
  ready = glfwInit() == GLFW_TRUE;
}

GlfwSession::~GlfwSession() {
  if (ready) glfwTerminate();
}

void WindowDeleter::operator()(GLFWwindow* w) const {
  if (w) glfwDestroyWindow(w);
}

// [SECTION] Construction and destruction

App::App(StartOptions&& o) : options(std::move(o)), screenshotWriter(&writeScreenshotPng) {}

App::~App() {
  // A display lost while the members go needs no saves of its own (they
  // ran, or run in the destructors): the process just ends.
  installDisplayLossHandler({});
  // Members go in reverse order; the screenshot writer is joined first so no
  // thread outlives what it writes.
  screenshotWriter.join();
}

// [SECTION] Start-up

int App::run() {
  installStopSignalHandlers();
  if (!startUp()) return 1;
  frameLoop();
  shutDown();
  return exitCode_;
}

bool App::startUp() {
  const std::filesystem::path data = dataDir();
  openLogFile(data / "quorvant.log");
  logInfo("Quorvant {} startet{}", kProgramVersion, isPortable() ? " (portabel)" : "");
  settingsPath = data / "settings.ini";
  if (!options.fresh) settings = Settings::load(settingsPath);

  applyEarlyOverrides(settings, options);
  savedSettings = settings;
  applyUiLanguage(settings.language);

  if (!glfw.ready) {
    std::string text = tr("GLFW konnte nicht initialisiert werden.");
    if (!hasDisplay()) text += tr(" Kein Bildschirm gefunden: DISPLAY ist nicht gesetzt (keine grafische Sitzung).");
    showFatalError(text);
    return false;
  }
  // A display that goes away ends the run as a TERM does, saves and all;
  // the process then ends without tearing down a half-drawn frame.
  installDisplayLossHandler([this] { saveAfterDisplayLoss(); });
  if (!createWindow()) return false;

  if (!renderer.init()) {
    showFatalError(tr("Die Shader konnten nicht erstellt werden. Details stehen in quorvant.log."));
    return false;
  }

  float xscale = 1, yscale = 1;
  glfwGetWindowContentScale(window.get(), &xscale, &yscale);
  if (!ui.init(window.get(), xscale)) {
    showFatalError(tr("ImGui konnte nicht initialisiert werden."));
    return false;
  }
  // Every program of the window is built now. The driver keeps its GLSL
  // function library (6-7 MB) for later compiles unless told otherwise; it
  // loads it again when a video export builds its own renderer.
  glReleaseShaderCompiler();
  if (options.settingsPage) {
    ui.settingsOpen = true;
    ui.settingsPage = *options.settingsPage;
  }
  if (settings.show_splash && !options.minimized && (options.splash || !options.isBatchRun())) ui.splashTime = 0;

  if (!options.coverImage.empty()) {
    std::string why;
    testCover = loadTestCoverPicture(options.coverImage, &why);
    if (!testCover) {
      if (why.empty()) logWarn("Testbild nicht lesbar: {}", options.coverImage);
      else logWarn("Testbild nicht lesbar: {} ({})", options.coverImage, why);
    } else {
      testPalette = coverPalette(testCover->width, testCover->height, testCover->pixels.data(),
                                 testCover->pixels.size());
      testCover->pixels.clear();
    }
  }

  if (options.isBatchRun()) {
    const char* url = std::getenv("QUORVANT_UPDATE_URL");
    if (url) {
      updater = std::make_unique<update::Updater>();
      updater->check(true);
    }
  } else {
    update::removeUpdateLeftovers();
    updater = std::make_unique<update::Updater>();
  }

  if (options.afterUpdate) {
    char text[160];
    std::snprintf(text, sizeof text, tr("Quorvant wurde auf Version %s aktualisiert."), kProgramVersion);
    ui.showToast(text);
  }

  // A throw-away run keeps its player data in a private, emptied folder.
  playerDataDir_ = data;
  if (options.fresh) {
    std::error_code ec;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    std::filesystem::path fresh = folders::privateFolderIn(tmp, "Quorvant-fresh");
    if (!fresh.empty()) {
      std::filesystem::remove_all(fresh, ec);
      fresh = folders::privateFolderIn(tmp, "Quorvant-fresh");
    }
    if (fresh.empty()) {
      logError("Kein privater Ordner für --fresh im Temp-Ordner {}", tmp);
      showFatalError(tr("Kein privater temporärer Ordner für --fresh verfügbar."));
      return false;
    }
    playerDataDir_ = fresh;
  }

  // The media controller first: the remote control refers to its library
  // and karaoke index, the relay to the remote control.
  media = std::make_unique<MediaController>(playerDataDir_);
  // The player knows streams only through its feed seam; the radio's own
  // stream is what it plays here.
  media->player.setRadioFactory([](const std::string& url) -> std::unique_ptr<RadioFeed> {
    try {
      return std::make_unique<RadioStream>(url);
    } catch (const std::system_error& e) {
      logWarn("Radio: Stream lässt sich nicht starten: {}", e.what());
      return nullptr;
    }
  });
  remote = std::make_unique<RemoteControl>(media->library, media->karaokeIndex);
  relay = std::make_unique<RelayClient>(*remote);

  if (!options.playPaths.empty()) {
    const size_t added = media->enqueuePaths(options.playPaths);
    if (added == 0) logWarn("--play: keine abspielbaren Dateien gefunden");
  }
  if (!options.radioUrl.empty()) {
    Station station;
    station.name = options.radioUrl;
    station.url = options.radioUrl;
    media->playStation(station);
  }
  for (const auto& folder : options.musicFolders) media->library.addFolder(folder);

  if (options.libraryTab) {
    ui.musicPanelOpen = true;
    ui.radioTabActive = *options.libraryTab == 1;
  }
  if (!options.libraryView.empty()) ui.openLibraryView(options.libraryView);
  if (!options.editTags.empty()) ui.openTagEditor(options.editTags);
  if (!options.albumLookup.empty()) ui.libraryWindow.openAlbumLookupForFolder(options.albumLookup);
  if (options.menu) ui.modeMenuOpen = true;

  applyLateOverrides(settings, options);
  if (options.view) {
    ui.lastViewMode = settings.mode;
    view.targetYaw += options.view->yaw;
    view.targetPitch = std::clamp(view.targetPitch + options.view->pitch, -1.35f, 1.35f);
    view.targetZoom = std::clamp(options.view->zoom, 0.4f, 5.0f);
    view.yaw = view.targetYaw;
    view.pitch = view.targetPitch;
    view.zoom = view.targetZoom;
  }

  updateAudioSource();

  glfwShowWindow(window.get());
  if (settings.fullscreen && !options.fresh) toggleFullscreen();
  if (options.minimized) glfwIconifyWindow(window.get());
  if (options.benchmark) glfwSwapInterval(0);
  return true;
}

// [SECTION] Window

void App::tryCreateWindow(int minor) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
  int w = options.windowWidth >= 1 ? options.windowWidth : settings.window_width;
  int h = options.windowHeight >= 1 ? options.windowHeight : settings.window_height;
  // "--size" gets the saved size's upper bound: larger asks make the window
  // system abort or take gigabytes for a few frames.
  if (w > kMaxWindowSide || h > kMaxWindowSide) {
    const int cw = std::min(w, kMaxWindowSide), ch = std::min(h, kMaxWindowSide);
    if (minor == 5 || options.gl41) logWarn("Fenstergröße {}x{} zu groß, verwende {}x{}", w, h, cw, ch);
    w = cw;
    h = ch;
  }
  window.reset();
  window.reset(glfwCreateWindow(w, h, "Quorvant", nullptr, nullptr));
}

bool App::createWindow() {
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_DECORATED, settings.borderless ? GLFW_FALSE : GLFW_TRUE);
  glfwWindowHint(GLFW_FLOATING, settings.always_on_top ? GLFW_TRUE : GLFW_FALSE);
  // Every depth test happens in the renderer's own targets; the window's
  // picture is drawn flat, so it needs no depth or stencil buffer of its own
  // (a software driver would keep one the size of the window).
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);

  const char* noGl = "Quorvant braucht eine Grafikkarte mit OpenGL 4.1. Bitte den Grafiktreiber aktualisieren.";
  if (!options.gl41) tryCreateWindow(5);
  if (!window) tryCreateWindow(1);
  if (!window) {
    showFatalError(tr(noGl));
    return false;
  }
  appliedBorderless = settings.borderless;
  appliedAlwaysOnTop = settings.always_on_top;

  if (!options.fresh) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    std::vector<ScreenRect> areas(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
      ScreenRect& r = areas[static_cast<size_t>(i)];
      glfwGetMonitorWorkarea(monitors[i], &r.x, &r.y, &r.width, &r.height);
    }
    if (workAreaForSavedPosition(settings.window_x, settings.window_y, areas) >= 0)
      glfwSetWindowPos(window.get(), settings.window_x, settings.window_y);
  }

  makeWindowIcon(window.get());
  glfwSetWindowUserPointer(window.get(), this);
  glfwSetWindowContentScaleCallback(window.get(), [](GLFWwindow* w, float x, float y) {
    if (auto* app = static_cast<App*>(glfwGetWindowUserPointer(w))) app->onContentScale(w, x, y);
  });
  glfwSetDropCallback(window.get(), [](GLFWwindow* w, int n, const char** paths) {
    if (auto* app = static_cast<App*>(glfwGetWindowUserPointer(w))) app->onDrop(w, n, paths);
  });
  glfwSetInputMode(window.get(), GLFW_STICKY_MOUSE_BUTTONS, GLFW_TRUE);

  glfwMakeContextCurrent(window.get());
  const int version = gladLoadGL(options.gl41 ? &gl41ProcAddress : &glfwProcAddress);
  if (version == 0 || GLAD_VERSION_MAJOR(version) * 10 + GLAD_VERSION_MINOR(version) <= 40) {
    showFatalError(tr(noGl));
    return false;
  }
  const bool compute = GLAD_GL_VERSION_4_3 != 0;
  setComputeShaderFlag(compute);
  const char* versionText = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* rendererText = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  logInfo("OpenGL {} · {}{}", versionText ? versionText : "", rendererText ? rendererText : "",
          compute ? "" : " · ohne Compute-Shader: Partikel per Transform Feedback");
  // The driver may draw less than the saved size's bound allows.
  GLint maxTexture = 0, maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  int fbw = 0, fbh = 0;
  glfwGetFramebufferSize(window.get(), &fbw, &fbh);
  auto known = [](GLint v) { return v > 0 ? int(v) : kMaxWindowSide; };
  const int limitW = std::min(known(maxTexture), known(maxViewport[0]));
  const int limitH = std::min(known(maxTexture), known(maxViewport[1]));
  if (fbw > limitW || fbh > limitH) {
    int ww = 0, wh = 0;
    glfwGetWindowSize(window.get(), &ww, &wh);
    const double sx = fbw > 0 ? double(ww) / fbw : 1.0, sy = fbh > 0 ? double(wh) / fbh : 1.0;
    const int nw = std::max(1, int(std::min(fbw, limitW) * sx)), nh = std::max(1, int(std::min(fbh, limitH) * sy));
    logWarn("Fenstergröße {}x{} übersteigt die Grafik ({}x{}), verwende {}x{}", fbw, fbh, limitW, limitH, nw, nh);
    glfwSetWindowSize(window.get(), nw, nh);
  }
  glfwSwapInterval(1);
  return true;
}

void App::onContentScale(GLFWwindow*, float, float) { contentScaleChanged = true; }

void App::onDrop(GLFWwindow*, int count, const char** paths) {
  for (int i = 0; i < count; ++i) {
    if (paths[i]) droppedFiles.emplace_back(std::string(paths[i]));
  }
}

void App::raiseWindow() {
  if (!window) return;
  if (glfwGetWindowAttrib(window.get(), GLFW_ICONIFIED)) glfwRestoreWindow(window.get());
  glfwShowWindow(window.get());
  glfwFocusWindow(window.get());
}

// [SECTION] Fullscreen and monitors

void App::toggleFullscreen() {
  GLFWwindow* w = window.get();
  if (!w) return;
  if (fullscreenActive) {
    glfwSetWindowAttrib(w, GLFW_DECORATED, settings.borderless ? GLFW_FALSE : GLFW_TRUE);
    glfwSetWindowPos(w, windowedX, windowedY);
    glfwSetWindowSize(w, windowedWidth, windowedHeight);
    if (wasMaximized) glfwMaximizeWindow(w);
  } else {
    GLFWmonitor* monitor = monitorForWindow(w);
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    // Without the monitor's mode there is nothing to size the window to.
    if (!mode) return;
    wasMaximized = glfwGetWindowAttrib(w, GLFW_MAXIMIZED) == GLFW_TRUE;
    if (wasMaximized) glfwRestoreWindow(w);
    glfwGetWindowPos(w, &windowedX, &windowedY);
    glfwGetWindowSize(w, &windowedWidth, &windowedHeight);
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitor, &mx, &my);
    glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_FALSE);
    glfwSetWindowPos(w, mx, my);
    glfwSetWindowSize(w, mode->width, mode->height);
  }
  fullscreenActive = !fullscreenActive;
  settings.fullscreen = fullscreenActive;
  glfwSwapInterval(1);
}

GLFWmonitor* monitorForWindow(GLFWwindow* window) {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  if (!monitors || count == 0) return nullptr;
  ScreenRect w;
  glfwGetWindowPos(window, &w.x, &w.y);
  glfwGetWindowSize(window, &w.width, &w.height);
  std::vector<ScreenRect> rects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i])) {
      ScreenRect& r = rects[static_cast<size_t>(i)];
      glfwGetMonitorPos(monitors[i], &r.x, &r.y);
      r.width = mode->width;
      r.height = mode->height;
    }
  }
  return monitors[monitorWithLargestOverlap(w, rects)];
}

// [SECTION] Shutdown and helpers

void App::shutDown() {
  if (!options.fresh && window) {
    if (fullscreenActive) {
      settings.window_x = windowedX;
      settings.window_y = windowedY;
      settings.window_width = windowedWidth;
      settings.window_height = windowedHeight;
    } else {
      glfwGetWindowPos(window.get(), &settings.window_x, &settings.window_y);
      glfwGetWindowSize(window.get(), &settings.window_width, &settings.window_height);
    }
    settings.sanitize();
    std::string error;
    if (!settings.save(settingsPath, &error)) logError("{}", error);
  }
  logInfo("Quorvant beendet");
}

void App::saveAfterDisplayLoss() {
  logWarn("Verbindung zum Bildschirm verloren – Quorvant wird beendet");
  if (!options.fresh && window) {
    // The window's size as its last events gave it; its place stays the
    // saved one (asking for it would need the display).
    const WindowFacts& facts = windowFacts();
    if (!fullscreenActive && facts.known && facts.width > 0 && facts.height > 0) {
      settings.window_width = facts.width;
      settings.window_height = facts.height;
    }
    settings.sanitize();
    std::string error;
    if (!settings.save(settingsPath, &error)) logError("{}", error);
  }
  if (media) {
    media->saveIfDirty();
    // Written here, not on the library's writer thread: the process ends next.
    media->library.save();
  }
  logInfo("Quorvant beendet");
}

RelayConfig App::relayConfig() const {
  RelayConfig c;
  // No relay is run for this program, so there is no built-in endpoint: the
  // relay is the user's own, named by QUORVANT_RELAY_URL; without it the
  // url stays empty and the relay stays off.
  const char* env = std::getenv("QUORVANT_RELAY_URL");
  if (env && *env) c.url = env;
  c.room = settings.remote_room;
  c.appToken = settings.remote_app_token;
  c.phoneToken = settings.remote_phone_token;
  if (auto key = base64Decode(settings.remote_key); key && key->size() == 32) {
    std::copy(key->begin(), key->end(), c.key.begin());
  }
  return c;
}

void App::showFatalError(const std::string& text) const {
  logError("{}", text);
  // Batch runs are watched by scripts, not people: no dialog that waits.
  showErrorBox("Quorvant", text, !options.isBatchRun());
}

void App::toast(const std::string& text) { ui.showToast(text); }

}  // namespace quor
