/*
 * Builds the context in a fixed order: pick the version, set the Mesa override, start GLFW, create
 * the window, make it current, load the GL functions. Each failure after glfwInit undoes the
 * earlier steps, leaves window_ null and sets error_, so the destructor has work only after a full
 * success.
 */
#include "GlContext.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace quor::test {

namespace {

GLFWwindow* tryCreate(int major, int minor) {
  // Clears hints left by an earlier attempt.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  return glfwCreateWindow(64, 64, "quor-test", nullptr, nullptr);
}

}  // namespace

GlContext::GlContext(int major, int minor) {
  if (major == 0) {
    if (const char* wanted = std::getenv("QUOR_TEST_GL_VERSION")) {
      // "4.1" gives 4 and 1; text without a leading number leaves major at 0 and so the 4.5, then
      // 4.1 order.
      std::sscanf(wanted, "%d.%d", &major, &minor);
    }
  }
  // Mesa hands out its newest core version for any core request; only the
  // override makes an older one real. Read when the display is opened.
  if (major == 4 && minor < 5) {
    char version[16];
    std::snprintf(version, sizeof version, "%d.%d", major, minor);
    setenv("MESA_GL_VERSION_OVERRIDE", version, 0);
  }
  if (!glfwInit()) {
    error_ = "glfwInit fehlgeschlagen (kein DISPLAY?)";
    return;
  }
  if (major != 0) {
    window_ = tryCreate(major, minor);
  } else {
    window_ = tryCreate(4, 5);
    if (!window_) window_ = tryCreate(4, 1);
  }
  if (!window_) {
    error_ = "kein OpenGL-Kontext";
    glfwTerminate();
    return;
  }
  // glfwGetProcAddress needs a current context, so this precedes gladLoadGL.
  glfwMakeContextCurrent(window_);
  const int version = gladLoadGL(glfwGetProcAddress);
  if (version == 0) {
    error_ = "gladLoadGL fehlgeschlagen";
    glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwTerminate();
    return;
  }
  // The driver may give a newer version than requested.
  glGetIntegerv(GL_MAJOR_VERSION, &major_);
  glGetIntegerv(GL_MINOR_VERSION, &minor_);
}

GlContext::~GlContext() {
  if (window_) {
    glfwDestroyWindow(window_);
    glfwTerminate();
  }
}

}  // namespace quor::test
