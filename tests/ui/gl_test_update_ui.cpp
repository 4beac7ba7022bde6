// The update toast and the "Updates" section on a real window: one picture
// per state (offer, installed, failed check in the section), written into
// the build folder for review.
#include "UiHarness.h"
#include "UpdateFixture.h"

#include "render/Image.h"
#include "ui/UiFonts.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quor {
namespace {

constexpr int kW = 320, kH = 180;

struct Window {
  GLFWwindow* window = nullptr;
  Window() {
    if (!glfwInit()) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(kW, kH, "quorvant update ui test", nullptr, nullptr);
    if (!window) return;
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);
  }
  ~Window() {
    if (window) glfwDestroyWindow(window);
    glfwTerminate();
  }
};

// Draws a few frames of `draw` and writes the last one; returns the lit pixels.
size_t renderPicture(Ui& ui, const std::function<void()>& draw, const std::string& file) {
  GLuint fbo = 0, tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  for (int frame = 0; frame < 6; ++frame) {
    ui.prepareFrame(10.0 + frame);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kW, kH);
    io.DisplayFramebufferScale = ImVec2(1, 1);
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    glViewport(0, 0, kW, kH);
    glClearColor(0.02f, 0.02f, 0.05f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 4);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
  EXPECT_TRUE(writePng(file, kW, kH, pixels.data())) << file;
  size_t lit = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 200;
  return lit;
}

}  // namespace

TEST(UpdateUiWindow, PicturesPerState) {
  Window w;
  ASSERT_NE(w.window, nullptr);
  Ui ui;
  ASSERT_TRUE(ui.init(w.window, 1));
  Settings settings;
  UiContext context{.settings = settings};
  UiActions actions;
  auto toast = [&] { ui.drawUpdateToast(context, actions); };
  auto section = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("Info", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ui.drawUpdateSettings(context, actions);
    ImGui::End();
  };
  const std::string out = std::string(QUOR_BINARY_DIR) + "/ui-update-";

  test::CheckedUpdater offer("1.8.0", true, true);
  ASSERT_EQ(offer.updater->status().state, update::UpdateState::Available);
  context.updater = offer.updater.get();
  EXPECT_GT(renderPicture(ui, toast, out + "offer.png"), 300u);
  EXPECT_TRUE(ui.updateToastVisible);
  EXPECT_GT(renderPicture(ui, section, out + "section-offer.png"), 300u);

  // Nothing to fetch: installed at once.
  offer.updater->install();
  ASSERT_EQ(test::settle(*offer.updater), update::UpdateState::Installed) << offer.updater->status().message;
  EXPECT_GT(renderPicture(ui, toast, out + "installed.png"), 300u);
  EXPECT_TRUE(ui.updateToastVisible);

  // An installation in progress, and one that failed (its package is missing).
  {
    test::CheckedUpdater slow("1.8.0", true, false, true);
    context.updater = slow.updater.get();
    slow.updater->install();
    ASSERT_EQ(slow.updater->status().state, update::UpdateState::Installing);
    EXPECT_GT(renderPicture(ui, toast, out + "installing.png"), 300u);
    EXPECT_TRUE(ui.updateToastVisible);
  }
  test::CheckedUpdater missing("1.8.0");
  context.updater = missing.updater.get();
  missing.updater->install();
  ASSERT_EQ(test::settle(*missing.updater), update::UpdateState::Error);
  EXPECT_TRUE(missing.updater->status().installFailed);
  EXPECT_GT(renderPicture(ui, toast, out + "install-failed.png"), 300u);
  EXPECT_TRUE(ui.updateToastVisible);

  test::CheckedUpdater failed("1.8.0", false);
  context.updater = failed.updater.get();
  EXPECT_LT(renderPicture(ui, toast, out + "failed-check-toast.png"), 50u);  // no toast for a failed check
  EXPECT_FALSE(ui.updateToastVisible);
  EXPECT_GT(renderPicture(ui, section, out + "section-failed-check.png"), 300u);
}

}  // namespace quor
