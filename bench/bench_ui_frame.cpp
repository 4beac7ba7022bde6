// CPU time of one interface frame (new frame, the interface's draw, render
// and the OpenGL backend's draw-data upload) at 1280 x 720, scales 1 and 2,
// with the mode menu open on its largest category, the HUD and the top
// buttons, beside Dear ImGui's own demo window with every section open,
// measured in the same run. Also the frame that opens the menu for the first
// time (every mode's thumbnail decoded and uploaded) beside a plain frame. Only the CPU side counts. Mesa 22.3's no-op driver
// (GALLIUM_NOOP=1) crashes under Xvfb in the backend's buffer upload, so the
// default is the software rasteriser, whose drawing runs on its own threads;
// QUOR_BENCH_NOOP=1 asks for the no-op driver where it works. Needs a
// display (Xvfb).
#include "app/base/Settings.h"
#include "audio/MediaController.h"
#include "library/Library.h"
#include "light/RoomLight.h"
#include "remote/RemoteControl.h"
#include "nowplaying/Lyrics.h"
#include "render/View.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <functional>
#include <utility>
#include <vector>

using namespace quor;

namespace {

using Clock = std::chrono::steady_clock;

// Opens every tree node and header the demo has shown so far.
void openAllDemoSections() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    for (ImGuiStorage::ImGuiStoragePair& pair : w->StateStorage.Data) pair.val_i = 1;
  }
}

double gUploadMs = 0;  // of the last measurement: the backend's part
int gLists = 0;        // draw lists of a measured frame

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The median frame (a busy machine preempts some frames; the median keeps
// what the frame itself costs), and in gUploadMs the median backend part.
double millisPerFrame(Ui& ui, UiContext& context, int frames, const std::function<void()>& content, int warmup = 30,
                      ImVec2 display = ImVec2(1280, 720)) {
  std::vector<double> totals, uploads;
  for (int i = 0; i < frames + warmup; ++i) {
    glfwPollEvents();
    const auto start = Clock::now();
    ui.prepareFrame(0);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display;
    ImGui::NewFrame();
    content();
    if (i < warmup) openAllDemoSections();
    ImGui::Render();
    glViewport(0, 0, 1280, 720);
    const auto uploadStart = Clock::now();
    if (i == warmup) gLists = ImGui::GetDrawData()->CmdListsCount;
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const auto end = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    if (i >= warmup) {  // the first frames open the sections and warm up
      totals.push_back(ms);
      uploads.push_back(std::chrono::duration<double, std::milli>(end - uploadStart).count());
    }
    context.time += 1.0 / 60;
  }
  gUploadMs = median(uploads);
  return median(totals);
}

}  // namespace

int main() {
  const bool noop = std::getenv("QUOR_BENCH_NOOP") != nullptr;
  if (noop) setenv("GALLIUM_NOOP", "1", 1);
  if (!glfwInit()) {
    std::fprintf(stderr, "bench_ui_frame: no display\n");
    return 1;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(1280, 720, "bench_ui_frame", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  gladLoadGL(glfwGetProcAddress);
  glfwSwapInterval(0);

  std::printf("interface frame, CPU, 1280x720 (%s)\n", noop ? "GALLIUM_NOOP=1" : "llvmpipe");
  // "frame" is the whole frame, "own" the part before the backend's upload
  // (new frame, draw, render), which no driver takes part in.
  std::printf("%-6s %10s %10s %10s %10s %8s %8s\n", "scale", "ui frame", "ui own", "demo frame", "demo own", "frame", "own");
  {
    Ui ui;
    if (!ui.init(window, 1)) return 1;
    double firstOpenMs = 0, plainMs = 0;
    {
      Settings settings;
      View view;
      UiContext context{.settings = settings};
      context.view = &view;
      plainMs = millisPerFrame(ui, context, 200, [&] { ui.draw(context); });
      ui.modeMenuOpen = true;
      firstOpenMs = millisPerFrame(ui, context, 1, [&] { ui.draw(context); }, 0);
      ui.modeMenuOpen = false;
    }
    for (float scale : {1.0f, 2.0f}) {
      applyTheme(scale);
      ui.uiScale = scale;
      Settings settings;
      settings.show_hud = true;
      settings.mode = 19;  // a mode of the largest category (eleven cards)
      View view;
      view.targetZoom = 1.5f;  // the reset button shows too
      UiContext context{.settings = settings};
      context.view = &view;
      ui.modeMenuOpen = true;
      ui.modeMenuCategory = -1;
      const int frames = 600;
      const double uiMs = millisPerFrame(ui, context, frames, [&] {
        // Keep a toast up: the interface draws every frame.
        if (ui.toastTime < 1) ui.showToast("Schlaf-Timer: 30 Minuten");
        ui.draw(context);
      });
      const double uiBackend = gUploadMs;
      const int uiLists = gLists;
      const double demoMs = millisPerFrame(ui, context, frames, [] { ImGui::ShowDemoWindow(); });
      const double uiOwn = uiMs - uiBackend, demoOwn = demoMs - gUploadMs;
      std::printf("%-6.0f %10.4f %10.4f %10.4f %10.4f %8.3f %8.3f   (%d draw lists, demo %d)\n", scale, uiMs, uiOwn,
                  demoMs, demoOwn, uiMs / demoMs, uiOwn / demoOwn, uiLists, gLists);
    }
    std::printf("first opening of the mode menu (%d thumbnails): %.2f ms, plain frame %.4f ms, ratio %.0f\n",
                kModeCount, firstOpenMs, plainMs, firstOpenMs / plainMs);
    // The music panel over a 10,000-entry queue with a typed filter, beside
    // the same frame with the panel closed.
    {
      applyTheme(1);
      ui.uiScale = 1;
      char dirTemplate[] = "/tmp/bench-ui-queue.XXXXXX";
      const char* dir = mkdtemp(dirTemplate);
      if (dir) {
        MediaControllerOptions options;
        options.player.openDevice = false;
        options.mediaSession = false;
        MediaController media(std::filesystem::path(dir) / "data", std::move(options));
        std::vector<QueueEntry> entries;
        for (int i = 0; i < 10000; ++i)
          entries.push_back({"/music/Artist " + std::to_string(i % 97) + "/Track " + std::to_string(i) + ".mp3",
                             "Track number " + std::to_string(i), "Artist " + std::to_string(i % 97), false});
        media.queue.append(std::move(entries));
        Settings settings;
        View view;
        UiContext context{.settings = settings};
        context.view = &view;
        context.media = &media;
        context.focused = true;
        std::snprintf(ui.queueFilter, sizeof ui.queueFilter, "artist 4");
        ui.radioTabActive = false;
        ui.musicPanelOpen = true;
        const double panelMs = millisPerFrame(ui, context, 600, [&] { ui.draw(context); });
        const double panelOwn = panelMs - gUploadMs;
        ui.musicPanelOpen = false;
        const double closedMs = millisPerFrame(ui, context, 600, [&] { ui.draw(context); });
        const double closedOwn = closedMs - gUploadMs;
        std::printf("music panel, 10000 queued, filter typed: frame %.4f ms (own %.4f), panel closed %.4f ms "
                    "(own %.4f), ratio %.2f\n",
                    panelMs, panelOwn, closedMs, closedOwn, panelOwn / closedOwn);
      }
      if (dir) std::filesystem::remove_all(dir);
    }

    // Each settings page in its window (Klang with the equaliser on: its
    // 121-point curve), against the demo window measured just before.
    std::printf("%-8s %-6s %10s %10s %10s %10s %8s %8s\n", "page", "scale", "ui frame", "ui own", "demo frame", "demo own",
                "frame", "own");
    for (float scale : {1.0f, 2.0f}) {
      applyTheme(scale);
      ui.uiScale = scale;
      Settings settings;
      settings.eq_enabled = true;
      settings.eq_gains = {6, 5, 4, 2, 0, 0, 0, 0, 0, 0};
      settings.auto_cycle = true;
      settings.alarm_enabled = true;
      // Raumlicht with a found strip in the frame layout and a paired bridge;
      // Fernsteuerung on with party mode and a relay link (its QR code).
      settings.wled_leds = 60;
      settings.wled_mode = 1;
      settings.wled_shape = 2;
      settings.hue_user = "user";
      settings.remote_enabled = true;
      settings.remote_party = true;
      View view;
      RoomLight light("http://127.0.0.1:9/");
      UiContext context{.settings = settings};
      context.view = &view;
      context.gpuMs = 2;
      context.roomLight = &light;
      context.relayLink = "https://relay.quorvant.app/#r=abcdefghjkmnpqrs&t=abcdefghjkmnpqrstuvw&k=" + std::string(43, 'A');
      const double demoMs = millisPerFrame(ui, context, 300, [] { ImGui::ShowDemoWindow(); });
      const double demoOwn = demoMs - gUploadMs;
      ui.modeMenuOpen = false;
      const std::pair<SettingsPage, const char*> pages[] = {
          {SettingsPage::Look, "Bild"},    {SettingsPage::Overlays, "Einbl."}, {SettingsPage::Playback, "Klang"},
          {SettingsPage::Audio, "Analyse"}, {SettingsPage::Extras, "Wecker"},  {SettingsPage::System, "System"},
          {SettingsPage::Light, "Licht"},  {SettingsPage::Remote, "Fern"},    {SettingsPage::Info, "Info"},
          {SettingsPage::Coffee, "Kaffee"}};
      for (const auto& [page, name] : pages) {
        ui.settingsPage = page;
        const double ms = millisPerFrame(ui, context, 300, [&] {
          ui.settingsOpen = true;
          ui.draw(context);
        });
        const double own = ms - gUploadMs;
        std::printf("%-8s %-6.0f %10.4f %10.4f %10.4f %10.4f %8.3f %8.3f\n", name, scale, ms, own, demoMs, demoOwn,
                    ms / demoMs, own / demoOwn);
      }
    }

    // The QR card over the visualization (no window open), large, bottom right.
    {
      applyTheme(1);
      ui.uiScale = 1;
      Settings settings;
      settings.remote_enabled = true;
      settings.remote_qr_overlay = true;
      settings.remote_qr_size = 2;
      View view;
      Library library{"/nonexistent"};
      RemoteControl remote{library, KaraokeCheck{}};
      UiContext context{.settings = settings};
      context.view = &view;
      context.remote = &remote;
      context.relayLink = "https://relay.quorvant.app/#r=abcdefghjkmnpqrs&t=abcdefghjkmnpqrstuvw&k=" + std::string(43, 'A');
      ui.settingsOpen = false;
      const double plain = millisPerFrame(ui, context, 300, [&] {
        settings.remote_qr_overlay = false;
        ui.draw(context);
      });
      const double card = millisPerFrame(ui, context, 300, [&] {
        settings.remote_qr_overlay = true;
        ui.draw(context);
      });
      std::printf("QR card: %.4f ms per frame, without it %.4f ms, ratio %.3f\n", card, plain, card / plain);
    }

    // The title card and a full lyrics overlay (four lines, the current one
    // with eight glow copies and six sung segments) on a 2560 x 1440 display,
    // where the lyrics reach their largest size at scale 1.
    {
      applyTheme(1);
      ui.uiScale = 1;
      const std::filesystem::path data = std::filesystem::temp_directory_path() / ("bench_ui." + std::to_string(::getpid()));
      MediaControllerOptions options;
      options.player.openDevice = false;
      options.mediaSession = false;
      MediaController media(data, std::move(options));
      media.lyrics.online = false;
      media.sessionInfo.title = "Ein ziemlich langer Titel";
      media.sessionInfo.artist = "Die Testband";
      media.sessionInfo.album = "Das Album";
      media.sessionInfo.appName = "mpv";
      media.sessionInfo.position = 3.0;  // paused: the position holds
      const Lyrics lyrics = parseLrc(
          "[00:00.50]Die erste Zeile\n[00:01.00]<00:01.00>Wenn <00:01.30>die <00:01.60>Wahrheit <00:02.00>sich "
          "<00:02.30>zeigt\n[00:04.00]und die dritte\n[00:06.00]die vierte Zeile\n");
      Settings settings;
      settings.title_seconds = 30;
      View view;
      UiContext context{.settings = settings};
      context.view = &view;
      context.media = &media;
      const double plain = millisPerFrame(ui, context, 300, [&] { ui.draw(context); }, 30, ImVec2(2560, 1440));
      const double full = millisPerFrame(
          ui, context, 300,
          [&] {
            media.lyrics.state = 2;
            if (media.lyrics.lyrics.lines.empty()) media.lyrics.lyrics = lyrics;
            if (ui.titleCard.time < 0 || ui.titleCard.time > 5) {
              ui.titleCard.time = 2;  // settled, every line shown
              ui.titleCard.duration = 1e6f;
              ui.titleCard.info = ui.nowPlaying;
            }
            ui.draw(context);
          },
          30, ImVec2(2560, 1440));
      std::printf("title card + lyrics overlay at 2560x1440: %.4f ms per frame (%.4f ms without them; aim < 1 ms)\n",
                  full, plain);
      std::filesystem::remove_all(data);
    }
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
