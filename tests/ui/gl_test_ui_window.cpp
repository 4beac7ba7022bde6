// The interface on a real window: contact sheets of the icons and widgets at
// scales 1 and 2, the scale from the X resources and keys by their labels
// on German and US layouts (the last two on a private X server).
#include "UiHarness.h"
#include "UiPicture.h"

#include "render/Image.h"
#include "ui/Icons.h"
#include "ui/UiFonts.h"
#include "ui/UiKeys.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace quor {
namespace {

// An Xvfb of the test's own, so that its keyboard layout and resources touch
// no other test. -noreset keeps the layout when the last client leaves.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                          "-screen", "0", "640x480x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  // A fixed command line of the test's own, run against this server.
  int run(const std::string& command) const {
    return std::system(("DISPLAY=" + display_ + " " + command + " >/dev/null 2>&1").c_str());
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// DISPLAY pointed at another server while it lives.
class DisplayOverride {
 public:
  explicit DisplayOverride(const std::string& display) {
    if (const char* old = std::getenv("DISPLAY")) old_ = old;
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~DisplayOverride() {
    if (old_.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

// A window of the interface tests here, undecorated so it sits at (0, 0).
struct Window : test::GlWindow {
  Window(int w, int h, bool visible) : GlWindow(w, h, "quorvant ui test", visible, false) {}
};

float contentScale(GLFWwindow* w) {
  float x = 1, y = 1;
  glfwGetWindowContentScale(w, &x, &y);
  return x;
}

// [SECTION] Contact sheets

constexpr int kW = 320, kH = 180;
const char* kGreek = "Καλημέρα κόσμε – Ωδή";
const char* kCjk = "你好，世界 · 東京の音楽";

void drawIconSheet() {
  const float b = themeScale();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("icons", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  const float cell = 26 * b, size = 18 * b;
  const ImVec2 o = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int columns = std::max(1, static_cast<int>((ImGui::GetContentRegionAvail().x) / cell));
  for (int id = 0; id < kIconCount; ++id) {
    const float cx = o.x + (static_cast<float>(id % columns) + 0.5f) * cell;
    const float cy = o.y + (static_cast<float>(id / columns) + 0.5f) * cell;
    const ImVec4& c = id % 3 == 0 ? palette::accent : id % 3 == 1 ? palette::text : palette::heart;
    drawIcon(list, id, cx, cy, size, styleColor(c, 1), 1.5f * b);
  }
  ImGui::End();
}

void drawWidgetSheet() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  iconTextButton("Ordner", IconFolder);
  ImGui::SameLine();
  iconTab("##tab1", "Bild", IconPalette, true, palette::accent);
  ImGui::SameLine();
  iconTab("##tab2", "Klang", IconPulse, false, palette::accent);
  ImGui::TextUnformatted(kGreek);
  ImGui::TextUnformatted(kCjk);
  bool open = true;
  collapsibleSection("##sec", "Favoriten", 0, open);
  separatorLine();
  infoBullet("Ein Hinweis mit Punkt");
  hintText("Ein leiser Hinweistext, der umbricht, wenn er zu lang wird.");
  ImGui::End();
}

void renderSheet(Ui& ui, GLFWwindow*, void (*draw)(), const std::string& file) {
  const test::PictureTarget target(kW, kH);
  for (int frame = 0; frame < 3; ++frame) target.drawFrame(ui, 10.0 + frame, draw);
  const std::vector<uint8_t> pixels = target.read();
  EXPECT_TRUE(writePng(file, kW, kH, pixels.data())) << file;
  // Something was drawn besides the background.
  EXPECT_GT(test::litPixels(pixels), 300u) << file;
}

TEST(UiWindow, ContactSheetsAtScaleOneAndTwoWithGreekAndCjkGlyphs) {
  Window w(kW, kH, false);
  ASSERT_NE(w.window, nullptr);
  Ui ui;
  ASSERT_TRUE(ui.init(w.window, 1));
  EXPECT_TRUE(ui.initialized);
  noteShownText(kGreek);
  noteShownText(kCjk);
  // The characters are baked off the main thread and swapped in before a frame.
  for (int i = 0; i < 500 && !(fontsCover(kGreek) && fontsCover(kCjk)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ui.prepareFrame(100.0 + i);
  }
  EXPECT_TRUE(fontsCover(kGreek));  // no "?" in place of a character
  EXPECT_TRUE(fontsCover(kCjk));
  for (float scale : {1.0f, 2.0f}) {
    applyTheme(scale);
    const std::string s = scale == 1 ? "1" : "2";
    renderSheet(ui, w.window, drawIconSheet, std::string(QUOR_BINARY_DIR) + "/ui-icons-s" + s + ".png");
    renderSheet(ui, w.window, drawWidgetSheet, std::string(QUOR_BINARY_DIR) + "/ui-widgets-s" + s + ".png");
    EXPECT_FLOAT_EQ(uiFonts().ui->FontSize, 15 * scale);
    EXPECT_TRUE(fontsCover(kCjk));  // still there after the new bake
  }
}

// [SECTION] Private X server

TEST(UiWindow, DoubleResolutionFromTheXResourcesGivesScaleTwo) {
  PrivateXServer x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  const std::string file = std::string(QUOR_BINARY_DIR) + "/ui-test-dpi.xrdb";
  std::ofstream(file) << "Xft.dpi: 192\n";
  ASSERT_EQ(x.run("xrdb -merge " + file), 0);
  DisplayOverride display(x.display());
  Window w(320, 180, false);
  ASSERT_NE(w.window, nullptr);
  EXPECT_FLOAT_EQ(contentScale(w.window), 2);
  Ui ui;
  ASSERT_TRUE(ui.init(w.window, contentScale(w.window)));
  EXPECT_FLOAT_EQ(ui.uiScale, 2);
  EXPECT_FLOAT_EQ(uiFonts().ui->FontSize, 30);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 36);
}

// Holds a key by its keysym and reports what the interface saw.
struct KeyProbe {
  const PrivateXServer& x;
  GLFWwindow* window;
  void pump() {
    for (int i = 0; i < 20; ++i) {
      glfwPollEvents();
      releaseHeldBackKeys();  // as every frame does
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool down(const char* keysym, int glfwKey) {
    x.run(std::string("xdotool keydown ") + keysym);
    pump();
    const bool seen = ImGui::GetIO().KeysDown[glfwKey];
    x.run(std::string("xdotool keyup ") + keysym);
    pump();
    return seen;
  }
};

TEST(UiWindow, KeysFollowTheirLabelsOnGermanAndUsLayouts) {
  PrivateXServer x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  DisplayOverride display(x.display());
  const struct {
    const char* layout;
    const char* keysym;
    int want, notWant;
  } cases[] = {
      {"de", "z", GLFW_KEY_Z, GLFW_KEY_Y},         {"de", "y", GLFW_KEY_Y, GLFW_KEY_Z},
      {"de", "plus", GLFW_KEY_EQUAL, GLFW_KEY_RIGHT_BRACKET}, {"de", "minus", GLFW_KEY_MINUS, GLFW_KEY_SLASH},
      {"de", "comma", GLFW_KEY_COMMA, -1},         {"de", "period", GLFW_KEY_PERIOD, -1},
      {"de", "1", GLFW_KEY_1, -1},                 {"de", "F11", GLFW_KEY_F11, -1},
      {"us", "z", GLFW_KEY_Z, GLFW_KEY_Y},         {"us", "y", GLFW_KEY_Y, GLFW_KEY_Z},
      {"us", "equal", GLFW_KEY_EQUAL, -1},         {"us", "minus", GLFW_KEY_MINUS, -1},
  };
  std::string layout;
  std::unique_ptr<Window> w;
  std::unique_ptr<Ui> ui;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.keysym);
    if (layout != c.layout) {
      ui.reset();
      w.reset();  // GLFW reads the keyboard map when it starts
      layout = c.layout;
      ASSERT_EQ(x.run(std::string("setxkbmap ") + c.layout), 0);
      w = std::make_unique<Window>(320, 180, true);
      ASSERT_NE(w->window, nullptr);
      ui = std::make_unique<Ui>();
      ASSERT_TRUE(ui->init(w->window, 1));
      glfwSetWindowPos(w->window, 0, 0);
      x.run("xdotool mousemove 40 40");  // without a window manager the focus follows the pointer
      KeyProbe{x, w->window}.pump();
    }
    KeyProbe probe{x, w->window};
    EXPECT_TRUE(probe.down(c.keysym, c.want));
    if (c.notWant >= 0) {
      x.run(std::string("xdotool keydown ") + c.keysym);
      probe.pump();
      EXPECT_FALSE(ImGui::GetIO().KeysDown[c.notWant]);
      x.run(std::string("xdotool keyup ") + c.keysym);
      probe.pump();
    }
  }
}

TEST(UiWindow, AQuickTapIsSeenByOneFrame) {
  PrivateXServer x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  DisplayOverride display(x.display());
  ASSERT_EQ(x.run("setxkbmap us"), 0);
  Window w(320, 180, true);
  ASSERT_NE(w.window, nullptr);
  Ui ui;
  ASSERT_TRUE(ui.init(w.window, 1));
  glfwSetWindowPos(w.window, 0, 0);
  x.run("xdotool mousemove 40 40");
  const auto frame = [&] {
    glfwPollEvents();
    ui.prepareFrame(0);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    const bool down = ImGui::GetIO().KeysDown[GLFW_KEY_K];
    ImGui::EndFrame();
    return down;
  };
  for (int i = 0; i < 10; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Press and release arrive between two frames.
  x.run("xdotool key k");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());

  // Two taps between two frames (a slow frame): two presses, each seen by a
  // frame of its own, with a frame between that sees the key up.
  x.run("xdotool key --delay 60 k k");  // farther apart than an auto-repeat
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string seen;
  for (int i = 0; i < 6; ++i) seen += frame() ? 'D' : 'u';
  EXPECT_EQ(seen, "DuDuuu");
}

// The window's state comes with its events (no question to the X server a
// frame): the pointer entering and leaving, the focus, a new size, and the
// interface's frame made from them.
TEST(UiWindow, WindowFactsFollowTheWindowsEvents) {
  PrivateXServer x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  DisplayOverride display(x.display());
  Window w(320, 180, true);
  ASSERT_NE(w.window, nullptr);
  glfwSetWindowPos(w.window, 0, 0);
  x.run("xdotool mousemove 600 400");
  Ui ui;
  ASSERT_TRUE(ui.init(w.window, 1));
  const WindowFacts& facts = windowFacts();
  ASSERT_TRUE(facts.known);
  EXPECT_EQ(facts.width, 320);
  EXPECT_EQ(facts.height, 180);
  // Events arrive when the server gets to them: a few frames' time at most.
  const auto waitFor = [&](auto done) {
    for (int i = 0; i < 100 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      glfwPollEvents();
    }
    return done();
  };
  const ImGuiIO& io = ImGui::GetIO();

  x.run("xdotool mousemove 40 30");
  EXPECT_TRUE(waitFor([&] { return facts.hovered && facts.focused; }));
  EXPECT_TRUE(waitFor([&] { return facts.cursorX == 40 && facts.cursorY == 30; }));
  beginPlatformFrame(w.window);
  EXPECT_EQ(io.MousePos.x, 40);
  EXPECT_EQ(io.MousePos.y, 30);
  EXPECT_EQ(io.DisplaySize.x, 320);
  EXPECT_GT(io.DeltaTime, 0);

  x.run("xdotool mousemove 600 400");
  EXPECT_TRUE(waitFor([&] { return !facts.hovered; }));
  // Without a window manager the focus stays where it went: as the server says.
  EXPECT_EQ(facts.focused, glfwGetWindowAttrib(w.window, GLFW_FOCUSED) == GLFW_TRUE);
  beginPlatformFrame(w.window);
  EXPECT_FALSE(ImGui::IsMousePosValid(&io.MousePos));

  glfwSetWindowSize(w.window, 400, 220);
  EXPECT_TRUE(waitFor([&] { return facts.width == 400 && facts.height == 220; }));
  EXPECT_EQ(facts.framebufferWidth, 400);
  EXPECT_EQ(facts.framebufferHeight, 220);
  beginPlatformFrame(w.window);
  EXPECT_EQ(io.DisplaySize.x, 400);
  EXPECT_EQ(io.DisplaySize.y, 220);
}

}  // namespace
}  // namespace quor
