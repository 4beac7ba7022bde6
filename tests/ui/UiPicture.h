// The interface on a real display: a window of the test's own and pictures
// drawn into an off-screen target and read back.
#pragma once

#include "ui/Ui.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quor::test {

// A GLFW window with a 4.1 core context (as the program asks at least).
struct GlWindow {
  GLFWwindow* window = nullptr;
  GlWindow(int width, int height, const char* title, bool visible = false, bool decorated = true) {
    if (!glfwInit()) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    if (!decorated) glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!window) return;
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);
  }
  ~GlWindow() {
    if (window) glfwDestroyWindow(window);
    glfwTerminate();
  }
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;
};

// An RGBA target of `width` x `height`, bound for drawing while it lives, so
// that the picture does not depend on the window's size.
class PictureTarget {
 public:
  PictureTarget(int width, int height) : width_(width), height_(height) {
    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
  }
  ~PictureTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &tex_);
  }
  PictureTarget(const PictureTarget&) = delete;
  PictureTarget& operator=(const PictureTarget&) = delete;

  // One interface frame at the target's size: `draw` between the library's
  // frame calls, over `clear`. A `deltaTime` above 0 replaces the frame's.
  void drawFrame(Ui& ui, double time, const std::function<void()>& draw,
                 ImVec4 clear = ImVec4(0.02f, 0.02f, 0.05f, 1), float deltaTime = 0) const {
    ui.prepareFrame(time);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    if (deltaTime > 0) io.DeltaTime = deltaTime;
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    glViewport(0, 0, width_, height_);
    glClearColor(clear.x, clear.y, clear.z, clear.w);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }

  // The target's pixels, RGBA, rows as GL gives them.
  std::vector<uint8_t> read() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

 private:
  int width_, height_;
  GLuint fbo_ = 0, tex_ = 0;
};

// Pixels clearly brighter than the dark backgrounds: something was drawn.
inline size_t litPixels(const std::vector<uint8_t>& rgba) {
  size_t lit = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) lit += rgba[i] + rgba[i + 1] + rgba[i + 2] > 200;
  return lit;
}

}  // namespace quor::test
