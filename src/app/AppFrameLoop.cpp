// The frame loop: one iteration per displayed frame on the main thread.
//
// [SECTION] Loop
// [SECTION] Audio source and microphone
// [SECTION] Analysis
// [SECTION] Automatic mode change
// [SECTION] File requests
// [SECTION] Rendering
// [SECTION] Autosave
#include "app/App.h"

#include "app/base/FileRead.h"
#include "app/Benchmark.h"
#include "app/AppModes.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "platform/instance_lock.h"
#include "platform/precise_sleep.h"
#include "radio/Station.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "ui/UiKeys.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iterator>
#include <utility>

namespace quor {

namespace {

// A station list the user imports is a few kilobytes; far more is no list.
constexpr size_t kMaxStationListBytes = 16u << 20;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int frameCap(int fpsMode) {
  switch (fpsMode) {
    case 1: return 30;
    case 2: return 60;
    case 3: return 120;
    default: return 240;
  }
}

bool interfaceActive() { return ImGui::GetCurrentContext() != nullptr; }

// SIGTERM, SIGINT or SIGHUP ends the run like closing the window, so the
// settings are saved on a logout, a Ctrl+C or a closed terminal as well.
volatile std::sig_atomic_t stopRequested = 0;
void onStopSignal(int) { stopRequested = 1; }

}  // namespace

void installStopSignalHandlers() {
  std::signal(SIGTERM, onStopSignal);
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGHUP, onStopSignal);
}

// [SECTION] Loop

void App::frameLoop() {
  GLFWwindow* w = window.get();
  const Clock::time_point loopStart = Clock::now();
  Clock::time_point lastFrameTime = loopStart;
  Clock::time_point lastInputTime = loopStart;
  Clock::time_point lastAutosave = loopStart;
  float fpsEstimate = 60;
  double refreshRate = 60;
  int32_t frameCounter = 0;
  double lastCursorX = 0, lastCursorY = 0;
  BenchmarkSamples benchmarkSamples;
  std::vector<uint8_t> testPixels;

  const bool testShowsInterface =
      options.frames > 0 && (options.menu || options.hud || options.clockStyle >= 0 || options.settingsPage ||
                             options.libraryTab || !options.libraryView.empty() || !options.editTags.empty() ||
                             !options.albumLookup.empty());

  // The relay endpoint comes from the environment, which no run changes:
  // its host is worked out once, not every frame.
  const std::string relayHost = [this] {
    const RelayConfig c = relayConfig();
    return c.url.empty() ? std::string() : urlHost(c.url);
  }();

  // A second start of the program asks this one to come to the front and
  // hands over the files it was to play: they are queued and the first of
  // them plays, as --play does at a start; its music folders join the
  // library as --music-folder's do.
  auto pollInstanceRequests = [this] {
    if (!instanceLock_) return;
    const InstanceRequest request = instanceLock_->takeRequests();
    if (media) {
      for (const std::filesystem::path& folder : request.musicFolders) {
        media->library.addFolder(folder);
        logInfo("Zweiter Start: Musikordner hinzugefügt: {}", folder);
      }
    }
    if (!request.play.empty() && media) {
      const size_t before = media->queue.entries.size();
      const size_t added = media->enqueuePaths(request.play);
      if (added == 0) {
        logWarn("Zweiter Start: keine abspielbaren Dateien unter {} übergebenen Pfaden", request.play.size());
      } else {
        if (media->queue.current != before) media->playIndex(before);
        logInfo("Zweiter Start: {} Titel übernommen, spielt {}", added, media->queue.entries[before].path);
      }
    }
    if (request.raise) {
      logInfo("Zweiter Start: Fenster nach vorn geholt");
      raiseWindow();
    }
  };
  while (true) {
    // 1. Leave when the window is to close.
    if (stopRequested) glfwSetWindowShouldClose(w, GLFW_TRUE);
    if (glfwWindowShouldClose(w)) break;

    // 2. Minimised: wait for events, keep the timers running on the real run
    // time (the sleep timer, the alarm and the remote's status go on).
    // A timed run is never held up by a minimised window: it must end.
    // The window's state as its events left it (see WindowFacts; the program
    // does not start without the interface's callbacks on its window): asking
    // the window system would cost a round trip each.
    const WindowFacts& facts = windowFacts();
    if (options.frames <= 0 && !options.benchmark && facts.iconified) {
      glfwWaitEventsTimeout(0.25);
      lastFrameTime = Clock::now();
      pollInstanceRequests();
      updateTimers(seconds(lastFrameTime - loopStart), false);
      continue;
    }

    // 3. Events, frame time, run time.
    const Clock::time_point now = Clock::now();
    glfwPollEvents();
    const float dt = static_cast<float>(seconds(now - lastFrameTime));
    lastFrameTime = now;
    settings.usage_seconds += dt;
    if (dt > 0.001f) fpsEstimate += (1.0f / dt - fpsEstimate) * 0.05f;
    const double t = seconds(now - loopStart);
    pollInstanceRequests();

    // 4. Content scale.
    if (contentScaleChanged) {
      float xs = 1, ys = 1;
      glfwGetWindowContentScale(w, &xs, &ys);
      ui.uiScale = std::clamp(xs, 0.5f, 4.0f);
      applyTheme(ui.uiScale);
      contentScaleChanged = false;
    }

    // 5. Input and idle time.
    refreshPointerFacts(w, t);
    const bool focused = facts.focused;
    const bool hovered = facts.hovered;
    const double cx = facts.cursorX, cy = facts.cursorY;
    if (cx != lastCursorX || cy != lastCursorY) {
      lastCursorX = cx;
      lastCursorY = cy;
      if (focused || hovered) lastInputTime = now;
    }
    if (focused) {
      for (int b = GLFW_MOUSE_BUTTON_1; b <= GLFW_MOUSE_BUTTON_5; ++b) {
        if (glfwGetMouseButton(w, b) == GLFW_PRESS) lastInputTime = now;
      }
    }
    if (interfaceActive()) {
      const ImGuiIO& io = ImGui::GetIO();
      if (io.MouseWheel != 0 || io.MouseWheelH != 0) lastInputTime = now;
    }
    const float idleSeconds = testShowsInterface ? 0.0f : static_cast<float>(seconds(now - lastInputTime));

    // 6.-12. Sound source and analysis.
    updateAudioSource();
    const SampleBuffer* source = chooseSampleSource();
    analyse(*source, dt, static_cast<float>(t));

    // 13. Automatic mode change, then the timers.
    updateAutoCycle(*mainFrame_, dt);
    updateTimers(t, idleSeconds < 0.5f);

    // 14.-15. Track-change and playback-start flags of the media controller.
    if (media) takeMediaFlags();

    // 16. Interface frame.
    if (interfaceActive()) {
      ui.prepareFrame(t);
      ImGui_ImplOpenGL3_NewFrame();
      beginPlatformFrame(w);
      applyQueuedMouseButtons();
      ImGui::NewFrame();
    }

    // 17. The interface's view of this frame.
    UiContext ctx{.settings = settings};
    ctx.analysis = mainFrame_;
    ctx.source = source;
    ctx.microphone = microphone.get();
    ctx.fps = fpsEstimate;
    ctx.gpuMs = rendererGpuMs();
    ctx.renderScale = renderer.autoScale;
    ctx.fullscreen = fullscreenActive;
    ctx.focused = focused;
    ctx.time = t;
    ctx.idleSeconds = idleSeconds;
    ctx.media = media.get();
    ctx.view = &view;
    ctx.updater = updater.get();
    ctx.sleepRemaining = timers.sleepEnd >= 0 ? timers.sleepEnd - t : -1;
    ctx.remote = remote.get();
    ctx.relay = relay.get();
    ctx.relayHost = relayHost;
    if (relay && settings.remote_internet && !relayHost.empty()) ctx.relayLink = relayPhoneUrl(relayConfig());
    ctx.roomLight = &roomLight;
    ctx.director = &director;
    ctx.exportProgress = videoExport ? videoExport->progress() : -1.0f;
    ctx.exportSpeed = videoExport ? videoExport->speed : 0.0;
    ctx.exportPreview = videoExport ? videoExport->frameTexture.get() : 0;
    ctx.exportWidth = videoExport ? videoExport->width : 0;
    ctx.exportHeight = videoExport ? videoExport->height : 0;
    ctx.alarmRinging = timers.ringStart >= 0;

    // 18. Daily update check.
    if (updater && settings.update_check && !options.fresh && t >= 8 && t >= nextUpdateCheck) {
      nextUpdateCheck = t + 60;
      const double unixNow = static_cast<double>(std::time(nullptr));
      if (unixNow - settings.update_last_check >= 86400 || settings.update_last_check > unixNow) {
        settings.update_last_check = unixNow;
        updater->check(false);
      }
    }

    // 19. Draw the interface; it answers with the user's requests.
    const UiActions actions = ui.draw(ctx);

    // 20.-22. Update restart, fullscreen, window attributes.
    if (actions.restartForUpdate && updater) {
      if (!options.fresh) {
        std::string error;
        if (settings.save(settingsPath, &error)) savedSettings = settings;
        else logError("{}", error);
      }
      if (update::restartAfterUpdate()) glfwSetWindowShouldClose(w, GLFW_TRUE);
      else toast(tr("Neustart fehlgeschlagen – bitte Quorvant selbst neu starten."));
    }
    if (actions.toggleFullscreen) toggleFullscreen();
    if (settings.always_on_top != appliedAlwaysOnTop) {
      glfwSetWindowAttrib(w, GLFW_FLOATING, settings.always_on_top ? GLFW_TRUE : GLFW_FALSE);
      appliedAlwaysOnTop = settings.always_on_top;
    }
    if (settings.borderless != appliedBorderless && !fullscreenActive) {
      glfwSetWindowAttrib(w, GLFW_DECORATED, settings.borderless ? GLFW_FALSE : GLFW_TRUE);
      appliedBorderless = settings.borderless;
    }

    // 23. File dialogs and dropped files.
    processFileRequests(actions);

    // 24.-26. Video export requests.
    if (actions.startExport && !videoExport) startVideoExport({});
    if (!options.exportVideo.empty() && frameCounter == 1) {
      settings.video_format = options.exportFormat;
      settings.video_fps = options.exportFps;
      if (!startVideoExport(options.exportVideo)) glfwSetWindowShouldClose(w, GLFW_TRUE);
    }
    if (actions.cancelExport && videoExport) cancelVideoExport();

    // 27.-28. Sleep timer and alarm requests.
    setSleepMinutes(timers, t, actions.sleepMinutes);
    if (actions.snoozeAlarm || actions.stopAlarm) {
      if (media && media->player.state == PlayerState::Playing) media->togglePlay();
      endAlarm(timers, actions.snoozeAlarm, static_cast<int64_t>(std::time(nullptr)));
    }

    // 29. Framebuffer size.
    const int fbw = facts.framebufferWidth, fbh = facts.framebufferHeight;

    // 30. Benchmark: 180 frames per mode id, the first 60 unmeasured.
    if (options.benchmark) {
      const int index = frameCounter / kBenchmarkFramesPerMode;
      if (index >= kBenchmarkModes) {
        printBenchmarkTable(benchmarkSamples, fbw, fbh, &benchmarkModeName);
        glfwSetWindowShouldClose(w, GLFW_TRUE);
      } else {
        // The whole run takes minutes (far longer under load): each mode
        // says when its turn comes, on the terminal and in the log, while
        // the table waits for the end on standard output.
        if (frameCounter % kBenchmarkFramesPerMode == 0)
          logInfo("Benchmark: Modus {} von {} ({})", index + 1, kBenchmarkModes, tr(benchmarkModeName(index).c_str()));
        const float gpu = rendererGpuMs();
        if (frameCounter % kBenchmarkFramesPerMode >= kBenchmarkWarmupFrames && gpu >= 0 && index == settings.mode)
          benchmarkSamples[static_cast<size_t>(index)].push_back(gpu);
        settings.mode = index;
      }
    }

    // 31. Refresh rate of the window's monitor.
    if (frameCounter % 60 == 0) {
      if (GLFWmonitor* m = monitorForWindow(w)) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(m); mode && mode->refreshRate > 0)
          refreshRate = mode->refreshRate;
      }
    }

    // 32. Frame budget for the automatic resolution.
    const int cap = frameCap(settings.fps_mode);
    float frameBudgetMs = options.frames > 0 || options.benchmark
                              ? 0.0f
                              : static_cast<float>(1000.0 / std::min(refreshRate, static_cast<double>(cap)));
    if (options.budgetMs > 0) frameBudgetMs = options.budgetMs;
    renderer.frameBudgetMs = frameBudgetMs;
    frameDt_ = dt;
    frameT_ = t;
    frameCoverChanged_ = testCover ? frameCounter == 2 : actions.coverChanged;

    // 33.-34. Render the visualization, or a step of the export instead.
    if (videoExport) stepVideoExport(fbw, fbh);
    else renderVisualization(fbw, fbh);

    // 35. Room light, not in a throw-away run unless a WLED was named.
    if (!options.fresh || !options.wledHost.empty()) {
      roomLight.configure(settings);
      if (auto leds = roomLight.takeLedCount()) settings.wled_leds = *leds;
      RoomLight::Input in;
      in.analysis = mainFrame_;
      in.palette = renderer.currentPalette();
      const CoverInfo cover = ui.coverInfo();
      if (cover.texture != 0) in.coverColors = &cover.palette;
      if (roomLight.realtimeActive() && roomLight.mode() == 1 && !videoExport) {
        edgeSampler.capture(fbw, fbh);
        if (!edgeSampler.image.empty()) in.edges = &edgeSampler.image;
      } else {
        edgeSampler.release();
      }
      const std::string title = nowPlayingTitle();
      in.title = title;
      in.dt = static_cast<float>(dt);
      in.time = static_cast<float>(t);
      roomLight.update(in);
    }

    // 36.-37. Screenshots of the visualization alone.
    if (actions.takeScreenshot) takeScreenshot(fbw, fbh);
    pollScreenshot();
    if (options.clean && options.frames > 0 && frameCounter + 1 >= options.frames)
      testPixels = readFramebufferPixels(fbw, fbh);

    // 38. The interface on top.
    if (interfaceActive()) {
      ImGui::Render();
      ui.backWindows(ImGui::GetDrawData(), fbw, fbh);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

    // 39. End of a test run, with its picture.
    ++frameCounter;
    if (options.frames > 0 && frameCounter >= options.frames) {
      if (!options.screenshotPath.empty()) {
        if (testPixels.empty()) testPixels = readFramebufferPixels(fbw, fbh);
        std::string why;
        if (!writeScreenshotPng(options.screenshotPath, fbw, fbh, testPixels.data(), &why)) {
          logError("Screenshot fehlgeschlagen: {}", why);
          exitCode_ = 1;  // a script asked for the picture: it must learn that there is none
        }
      }
      glfwSetWindowShouldClose(w, GLFW_TRUE);
    }

    // 40. Present.
    glfwSwapBuffers(w);

    // 41. Autosave once a minute.
    if (!options.fresh && now - lastAutosave > std::chrono::seconds(60)) {
      lastAutosave = now;
      autosave();
    }

    // 42. Pacing to the frame-rate cap, lower when nobody watches.
    const bool active = focused && (ui.settingsOpen || idleSeconds < 2.5f);
    int paceCap = cap;
    if (settings.background_saver && !active) {
      if (!focused) paceCap = std::min(paceCap, 30);
      if (mainFrame_ && mainFrame_->silence) paceCap = std::min(paceCap, 15);
    }
    preciseSleep(1.0 / paceCap - seconds(Clock::now() - now));
  }
  // An export still running when the window closes is abandoned.
  if (videoExport) abandonVideoExport();
}

// [SECTION] Audio source and microphone

void App::updateAudioSource() {
  if (settings.audio_source == appliedAudioSource && audioSource) return;
  audioSource.reset();  // stop requested, thread joined
  audioSource = makeAudioSource(settings.audio_source);
  appliedAudioSource = settings.audio_source;
}

void App::updateMicrophone(int sampleRate, double t) {
  if (!settings.listen_mic || settings.audio_source != 0) {
    microphone.reset();
    micFailed = false;
    return;
  }
  const bool running = microphone && microphone->running();
  if (microphone && microphone->requestedRate == sampleRate && (running || t < micRetryAt)) return;
  microphone.reset();
  // Failures are logged on the first attempt only; retries stay quiet.
  microphone = std::make_unique<MicCapture>(sampleRate, !micFailed);
  if (!microphone->running()) {
    micFailed = true;
    micRetryAt = t + 10;
  }
}

// The capture, or the own player's output while the player is heard and the
// capture is missing or silent (another sink, a monitor that delivers nothing).
const SampleBuffer* App::chooseSampleSource() {
  const SampleBuffer* capture = audioSource.get();
  if (!media || settings.audio_source != 0 || media->player.state != PlayerState::Playing) return capture;
  const SampleBuffer& tap = media->player.tap();
  if (!capture->running()) return &tap;
  if (capture->mono.recentPeak() < 0.000001f && tap.mono.recentPeak() > 0.0001f) return &tap;
  return capture;
}

void App::takeMediaFlags() {
  if (std::exchange(media->transitionVisualPending, false) && settings.transition == 2 && settings.transition_visual) {
    if (settings.auto_cycle && settings.director) settings.mode = director.pickMode(director.mood, settings.mode);
    else settings.mode = nextModeAfter(settings.mode);
    cycleTimer = 0;
  }
  if (std::exchange(media->playbackStarted, false) && settings.audio_source == 1) {
    settings.audio_source = 0;
    toast(tr("Die Visualisierung folgt jetzt dem System-Sound."));
  }
}

// The media-session title while the player has no track of its own.
std::string App::nowPlayingTitle() const {
  if (!media) return {};
  const MediaController& m = *media;
  if (m.player.current.kind == PlaybackKind::None && (!m.sessionInfo.title.empty() || !m.sessionInfo.artist.empty()))
    return m.sessionInfo.title;
  return m.player.current.title;
}

// [SECTION] Analysis

void App::analyse(const SampleBuffer& source, float dt, float t) {
  const int rate = source.effectiveSampleRate();
  const AnalyzerConfig config = analyzerConfigFor(settings, rate);
  analyzer.configure(config);  // lays the bands out again only when their inputs changed

  updateMicrophone(rate, t);
  const bool micRunning = microphone && microphone->running();
  const bool mixed = micRunning && settings.mic_style == 1;
  mainFrame_ = mixed ? &analyzer.processMixed(source.mono, microphone->mono, dt) : &analyzer.process(source.mono, dt);

  stereoPresent_ = false;
  if (settings.stereo && source.stereoSource.load(std::memory_order_acquire)) {
    leftAnalyzer.configure(config);
    rightAnalyzer.configure(config);
    leftAnalyzer.partner = &rightAnalyzer;
    rightAnalyzer.partner = &leftAnalyzer;
    if (mixed) {
      leftAnalyzer.processMixed(source.left, microphone->mono, dt);
      rightAnalyzer.processMixed(source.right, microphone->mono, dt);
    } else {
      leftAnalyzer.process(source.left, dt);
      rightAnalyzer.process(source.right, dt);
    }
    stereoPresent_ = true;
  }

  if (micRunning && !mixed) {
    AnalyzerConfig voiceConfig;
    voiceConfig.bandCount = 32;
    voiceConfig.minHz = 100.0f;
    voiceConfig.maxHz = 4000.0f;
    voiceConfig.sensitivityDb = 0.0f;
    voiceConfig.smoothing = 0.4f;
    voiceConfig.autoGain = true;
    voiceConfig.sampleRate = microphone->effectiveSampleRate();
    voiceAnalyzer.configure(voiceConfig);
    const AnalysisFrame& vf = voiceAnalyzer.process(microphone->mono, dt);
    const VoiceDetector& v =
        voiceDetector.update(microphone->mono.recentRms(), source.mono.recentRms(), vf.bands, dt);
    voice_ = VoiceFrame{v.level, v.syllablePulse, v.pitch, v.presence, vf.bands};
  } else if (options.voiceDemo) {
    voice_ = syntheticVoice(t);
  } else {
    voice_.reset();
  }
}

VoiceFrame syntheticVoice(float t) {
  static std::array<float, 32> bands;
  const float s1 = std::sin(1.3f * t), s2 = std::sin(0.9f * t);
  for (int j = 0; j < 32; ++j) {
    const float x = static_cast<float>(j) / 31.0f;
    const float a = x - (0.25f + 0.08f * s1), b = x - (0.6f + 0.1f * s2);
    bands[static_cast<size_t>(j)] = std::exp(-60.0f * a * a) + 0.7f * std::exp(-40.0f * b * b);
  }
  VoiceFrame v;
  v.level = 0.45f + 0.45f * (0.5f + 0.5f * std::sin(9.0f * t));
  v.syllablePulse = std::pow(std::max(std::sin(4.5f * t), 0.0f), 8.0f);
  v.pitch = 0.5f + 0.2f * std::sin(0.7f * t);
  v.presence = 1.0f;
  v.bands = bands;
  return v;
}

// [SECTION] Automatic mode change

void App::updateAutoCycle(const AnalysisFrame& frame, float dt) {
  if (!settings.auto_cycle) {
    cycleTimer = 0;
    director.pendingTime = -1;
    director.pendingMode = -1;
    return;
  }
  if (settings.director) {
    const std::string genre = media ? media->currentGenre() : std::string();
    const ModeId next = director.update(frame, dt, settings.mode, genre, static_cast<float>(settings.cycle_seconds));
    if (next >= 0) settings.mode = next;
    return;
  }
  cycleTimer += dt;
  if (cycleTimer < settings.cycle_seconds) return;
  // On the beat, but never more than 4 s late, and at once in silence.
  if (settings.cycle_on_beat && !frame.beat && !frame.silence && cycleTimer <= settings.cycle_seconds + 4) return;
  settings.mode = nextModeAfter(settings.mode);
  cycleTimer = 0;
}

// [SECTION] File requests

void App::processFileRequests(const UiActions& actions) {
  // Dialogs, imports and dropped files all end in the media controller;
  // without one nothing happens (dropped files wait in droppedFiles).
  if (!media) return;

  const bool wantsDialog =
      actions.openFiles || actions.openFolder || actions.addMusicFolder || actions.importStations || actions.exportStations;
  if (wantsDialog && !fileDialog.isOpen()) {
    int kind = actions.openFolder ? 1 : 0;
    fileDialogPurpose = 0;
    if (actions.addMusicFolder) {
      fileDialogPurpose = 1;
      kind = 1;
    } else if (actions.importStations) {
      fileDialogPurpose = 2;
      kind = 2;
      stationGroup = actions.dialogContext;
    } else if (actions.exportStations) {
      fileDialogPurpose = 3;
      kind = 3;
    }
    fileDialog.open(window.get(), kind);
  }

  std::vector<std::filesystem::path> toQueue;
  std::vector<std::filesystem::path> chosen;
  if (fileDialog.takeResult(chosen)) {
    switch (fileDialogPurpose) {
      case 0: toQueue = std::move(chosen); break;
      case 1:
        for (const auto& folder : chosen) media->library.addFolder(folder);
        if (!chosen.empty()) {
          // The folder list is written now, not only with the next change.
          media->saveIfDirty();
          toast(tr("Musikordner wird eingelesen …"));
        }
        break;
      case 2: {
        size_t count = 0;
        for (const auto& file : chosen) {
          // Read on the main thread: a pipe or a huge file must not hold it.
          std::vector<uint8_t> bytes;
          if (const std::string why = readRegularFile(file, kMaxStationListBytes, bytes); !why.empty()) {
            logWarn("Senderliste nicht lesbar: {} ({})", file, why);
            continue;
          }
          const std::string text(bytes.begin(), bytes.end());
          count += media->importFavorites(importStationList(text), stationGroup);
        }
        if (!chosen.empty()) toast(std::to_string(count) + " " + trCount("Sender importiert", static_cast<long long>(count)));
        break;
      }
      case 3:
        if (!chosen.empty()) {
          std::ofstream out(chosen.front(), std::ios::binary | std::ios::trunc);
          out << exportStationsM3u(media->stations.favorites);
          out.close();
          toast(out ? tr("Senderliste gespeichert") : tr("Speichern fehlgeschlagen"));
        }
        break;
      default: break;
    }
  }

  // Each file that could not be written is named; one toast holds them all.
  if (const std::vector<const char*> failed = media->takeSaveFailures(); !failed.empty()) {
    std::string text;
    for (const char* notice : failed) {
      if (!text.empty()) text += ' ';
      text += tr(notice);
    }
    toast(text);
  }

  // The dialog's files first, then what was dropped in the same frame.
  toQueue.insert(toQueue.end(), droppedFiles.begin(), droppedFiles.end());
  droppedFiles.clear();
  if (toQueue.empty()) return;
  const size_t added = media->enqueuePaths(toQueue);
  if (added > 0) toast(std::to_string(added) + " " + trCount("Titel hinzugefügt", static_cast<long long>(added)));
  else toast(tr("Keine unterstützten Audiodateien gefunden (MP3, FLAC, WAV, OGG, Opus, M4A, AAC)"));
}

// [SECTION] Rendering

void App::renderVisualization(int width, int height) {
  FrameInput in(*mainFrame_, settings);
  in.view = {view.yaw, view.pitch, view.zoom};
  in.time = static_cast<float>(frameT_);
  in.dt = frameDt_;
  if (testCover) {
    in.coverTexture = testCover->texture;
    in.coverAspect = testCover->height > 0 ? static_cast<float>(testCover->width) / testCover->height : 1.0f;
    in.coverPalette = testPalette;
  } else {
    const CoverInfo cover = ui.coverInfo();
    in.coverTexture = cover.texture;
    in.coverAspect = cover.aspect;
    in.coverPalette = cover.palette;
  }
  in.coverChanged = frameCoverChanged_;
  in.voice = voice_;
  if (stereoPresent_) in.stereo = std::make_pair(leftAnalyzer.lastFrame(), rightAnalyzer.lastFrame());
  in.brightness = timers.brightness;
  renderer.renderFrame(in, width, height);
}

float App::rendererGpuMs() const { return renderer.gpuMs; }

// [SECTION] Autosave

void App::autosave() {
  if (!autosaveWanted(settings, savedSettings)) return;
  std::string error;
  if (settings.save(settingsPath, &error)) {
    savedSettings = settings;
  } else {
    // savedSettings stays as it was, so the next minute tries again.
    logError("{}", error);
  }
}

}  // namespace quor
