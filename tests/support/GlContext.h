#pragma once
// A hidden GLFW window with a current OpenGL core context and a loaded
// OpenGL loader, for tests that need GL. Asks for 4.5 first and falls back
// to 4.1, as the program does; MESA_GL_VERSION_OVERRIDE=4.1 thus gives the
// 4.1 path for real. Asking for 4.1 (the constructor's arguments or
// QUOR_TEST_GL_VERSION=4.1) sets that override for the process when it is
// not set. One context at a time: the destructor ends GLFW.

#include <string>

struct GLFWwindow;

namespace quor::test {

class GlContext {
 public:
  // major/minor 0: 4.5, else 4.1 (or QUOR_TEST_GL_VERSION when set).
  explicit GlContext(int major = 0, int minor = 0);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool ok() const { return window_ != nullptr; }
  // Why there is no context (when !ok()).
  const std::string& error() const { return error_; }
  int major() const { return major_; }
  int minor() const { return minor_; }

 private:
  GLFWwindow* window_ = nullptr;
  std::string error_;
  int major_ = 0;
  int minor_ = 0;
};

}  // namespace quor::test
