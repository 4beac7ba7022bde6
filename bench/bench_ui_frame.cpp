// CPU time of one interface frame (new frame, the interface's draw, render
// and the OpenGL backend's draw-data upload) at 1280 x 720, scales 1 and 2,
// beside Dear ImGui's own demo window with every section open, measured in
// the same run. Only the CPU side counts. Mesa 22.3's no-op driver
// (GALLIUM_NOOP=1) crashes under Xvfb in the backend's buffer upload, so the
// default is the software rasteriser, whose drawing runs on its own threads;
// QUOR_BENCH_NOOP=1 asks for the no-op driver where it works. Needs a
// display (Xvfb).
#include "app/Settings.h"
#include "app/View.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace quor;

namespace {

using Clock = std::chrono::steady_clock;

// Opens every tree node and header the demo has shown so far.
void openAllDemoSections() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    for (ImGuiStorage::ImGuiStoragePair& pair : w->StateStorage.Data) pair.val_i = 1;
  }
}

double millisPerFrame(Ui& ui, UiContext& context, int frames, const std::function<void()>& content) {
  double total = 0;
  for (int i = 0; i < frames + 30; ++i) {
    glfwPollEvents();
    const auto start = Clock::now();
    ui.prepareFrame(0);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    ImGui::NewFrame();
    content();
    if (i < 30) openAllDemoSections();
    ImGui::Render();
    glViewport(0, 0, 1280, 720);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (i >= 30) total += ms;  // the first frames open the sections and warm up
    context.time += 1.0 / 60;
  }
  return total / frames;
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
  std::printf("%-6s %12s %12s %8s\n", "scale", "ui ms", "demo ms", "ratio");
  {
    Ui ui;
    if (!ui.init(window, 1)) return 1;
    for (float scale : {1.0f, 2.0f}) {
      applyTheme(scale);
      ui.uiScale = scale;
      Settings settings;
      View view;
      UiContext context{.settings = settings};
      context.view = &view;
      const int frames = 600;
      const double uiMs = millisPerFrame(ui, context, frames, [&] {
        // Keep a toast up: the interface draws every frame.
        if (ui.toastTime < 1) ui.showToast("Schlaf-Timer: 30 Minuten");
        ui.draw(context);
      });
      const double demoMs = millisPerFrame(ui, context, frames, [] { ImGui::ShowDemoWindow(); });
      std::printf("%-6.0f %12.4f %12.4f %8.3f\n", scale, uiMs, demoMs, uiMs / demoMs);
    }
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
