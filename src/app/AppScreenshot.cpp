// Screenshots, the test-run read-back and the window icon.
#include "app/App.h"

#include "app/base/Folders.h"
#include "app/base/Log.h"
#include "app/base/Translation.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace quor {

// Returns tightly packed RGBA from the default framebuffer, bottom row first as OpenGL delivers
// it; a width or height of zero or less gives an empty vector.
std::vector<uint8_t> App::readFramebufferPixels(int width, int height) const {
  if (width <= 0 || height <= 0) return {};
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Alpha left over from drawing could make the saved picture see-through, so every pixel is set
  // opaque.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return pixels;
}

void App::takeScreenshot(int width, int height) {
  // One at a time: the previous writer finishes before the next read-back.
  screenshotWriter.join();
  // With the writer joined, the earlier shot's outcome is announced here before a new job starts.
  pollScreenshot();
  ScreenshotJob job;
  job.pixels = readFramebufferPixels(width, height);
  job.width = width;
  job.height = height;
  job.path = screenshotDir() / screenshotFileName(static_cast<int64_t>(std::time(nullptr)));
  screenshotWriter.start(std::move(job));
}

void App::pollScreenshot() {
  const auto result = screenshotWriter.takeResult();
  if (!result) return;
  // Announced only now that the file is complete (or known to be missing).
  if (result->ok) toast(std::string(tr("Screenshot gespeichert: ")) + result->path.filename().string());
  else toast(tr("Screenshot konnte nicht gespeichert werden"));
}

std::vector<uint8_t> windowIconPixels() {
  constexpr int kSize = 48;
  constexpr float kPi = 3.14159265358979f;
  std::vector<uint8_t> px(kSize * kSize * 4);
  auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  for (int a = 0; a < kSize; ++a) {
    for (int i = 0; i < kSize; ++i) {
      const float y = (a + 0.5f) / kSize - 0.5f, x = (i + 0.5f) / kSize - 0.5f;
      // The angle runs from 0 to 1 around the centre, with 0.5 pointing right and the wrap on the
      // left.
      const float u = std::atan2(y, x) / (2 * kPi) + 0.5f;
      const float r = std::sqrt(x * x + y * y);
      // Signed distance from a circle of radius 0.33, about 16 of the 48 pixels.
      const float d = r - 0.33f;
      const float ring = std::exp(-(d / 0.06f) * (d / 0.06f));
      const float halo = std::exp(-std::fabs(d) / 0.08f);
      // On the circle the sum is 1.35 and clamps to opaque; near the centre it falls to about
      // 0.006, almost clear.
      const float alpha = std::clamp(0.35f * halo + ring, 0.0f, 1.0f);
      float red, green, blue;
      // Both colour ramps meet at u = 0.5 in (0.65, 0.48, 1.0), so no seam shows on the right.
      if (u < 0.5f) {
        red = 0.42f + 0.46f * u;
        green = 0.66f - 0.36f * u;
        blue = 1.0f;
      } else {
        const float v = u - 0.5f;
        red = 0.65f + 0.7f * v;
        green = 0.48f + 0.16f * v;
        blue = 1.0f - 0.72f * v;
      }
      uint8_t* p = &px[(static_cast<size_t>(a) * kSize + static_cast<size_t>(i)) * 4];
      p[0] = byte(red);
      p[1] = byte(green);
      p[2] = byte(blue);
      p[3] = byte(alpha);
    }
  }
  return px;
}

void makeWindowIcon(GLFWwindow* window) {
  // This GLFW build speaks X11 only; there the window carries our icon.
  std::vector<uint8_t> px = windowIconPixels();
  // The size must match kSize in windowIconPixels; GLFW copies the pixels during the call, so px
  // may end with this function.
  GLFWimage image{48, 48, px.data()};
  glfwSetWindowIcon(window, 1, &image);
}

}  // namespace quor
