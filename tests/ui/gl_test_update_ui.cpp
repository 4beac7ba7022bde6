// The update toast and the "Updates" section on a real window: one picture
// per state (offer, installed, failed check in the section), written into
// the build folder for review.
#include "UiHarness.h"
#include "UiPicture.h"
#include "UpdateFixture.h"

#include "app/base/Translation.h"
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

// Renders the update toast and the update settings section off a real GL window and checks each
// state twice over: by a count of lit pixels and, for the toast in the first test, by the
// visibility flag. An updater is driven into a state, the context is pointed at it, and
// renderPicture draws it, saves a PNG and returns the count. The first test walks one Ui through
// the states in turn; the second holds one running installation and redraws it per language and
// scale.
constexpr int kW = 320, kH = 180;

// Draws a few frames of `draw` and writes the last one; returns the lit pixels.
size_t renderPicture(Ui& ui, const std::function<void()>& draw, const std::string& file, int w = kW, int h = kH) {
  const test::PictureTarget target(w, h);
  // Six frames at times 10 to 15, one second apart, let layout and any time-based appearance
  // settle; only the last is read back.
  for (int frame = 0; frame < 6; ++frame) target.drawFrame(ui, 10.0 + frame, draw);
  const std::vector<uint8_t> pixels = target.read();
  // A failed write is reported but does not stop the test, so the pixel count is still checked.
  EXPECT_TRUE(writePng(file, w, h, pixels.data())) << file;
  return test::litPixels(pixels);
}

}  // namespace

TEST(UpdateUiWindow, PicturesPerState) {
  test::GlWindow w(kW, kH, "quorvant update ui test");
  ASSERT_NE(w.window, nullptr);
  // Declared after the window, so it is destroyed first, while the window still exists.
  Ui ui;
  ASSERT_TRUE(ui.init(w.window, 1));
  Settings settings;
  UiContext context{.settings = settings};
  UiActions actions;
  // Both lambdas capture by reference, so assigning context.updater below is enough to switch the
  // state they draw.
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
  // 300 of 320 x 180 = 57600 pixels is about half a percent: enough to tell a drawn toast from an
  // empty picture, without pinning its look.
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
    // Lives only in this block; context.updater is pointed at the next updater before anything is
    // drawn again.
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
  // The limit is 50 rather than zero, so a few stray lit pixels are tolerated.
  EXPECT_LT(renderPicture(ui, toast, out + "failed-check-toast.png"), 50u);  // no toast for a failed check
  // The flag was true after the previous picture, so this also shows that it gets reset.
  EXPECT_FALSE(ui.updateToastVisible);
  EXPECT_GT(renderPicture(ui, section, out + "section-failed-check.png"), 300u);
}

// A download in progress offers "Abbrechen" in the toast and the section,
// in both languages and at scale 1 and 2 (pictures for review).
TEST(UpdateUiWindow, InstallingOffersCancel) {
  // Large enough for the scale 2 pictures, which are 640 x 360.
  test::GlWindow w(640, 360, "quorvant update ui test");
  ASSERT_NE(w.window, nullptr);
  test::CheckedUpdater slow("1.8.0", true, false, true);
  slow.updater->install();
  ASSERT_EQ(slow.updater->status().state, update::UpdateState::Installing);
  const std::string out = std::string(QUOR_BINARY_DIR) + "/ui-update-installing-";
  for (int language : {1, 2}) {
    applyUiLanguage(language);
    for (float scale : {1.0f, 2.0f}) {
      Ui ui;
      ASSERT_TRUE(ui.init(w.window, scale));
      Settings settings;
      UiContext context{.settings = settings};
      context.updater = slow.updater.get();
      UiActions actions;
      // Language 2 at scale 2 gives "en-2", hence "toast-en-2.png", so no picture overwrites
      // another.
      const std::string tag = std::string(language == 1 ? "de-" : "en-") + (scale > 1 ? "2" : "1");
      const int width = scale > 1 ? 640 : 320, height = scale > 1 ? 360 : 180;
      EXPECT_GT(renderPicture(ui, [&] { ui.drawUpdateToast(context, actions); }, out + "toast-" + tag + ".png", width,
                              height),
                300u);
      EXPECT_GT(renderPicture(
                    ui,
                    [&] {
                      ImGui::SetNextWindowPos(ImVec2(0, 0));
                      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
                      ImGui::Begin("Info", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
                      ui.drawUpdateSettings(context, actions);
                      ImGui::End();
                    },
                    out + "section-" + tag + ".png", width, height),
                300u);
    }
  }
  // The language outlives each Ui, so it is set back to 1 for later tests.
  applyUiLanguage(1);
  slow.updater->cancelInstall();
  // A cancelled installation ends in Error, not back in Available.
  EXPECT_EQ(test::settle(*slow.updater), update::UpdateState::Error);
}

}  // namespace quor
