// The party card and a wish notice on a real window at full display sizes
// (1080 and 480 pixels high, interface scale 1 and 2): pictures written into
// the build folder for review, and the card's QR code read back by zbarimg
// as the pairing address.
#include "UiHarness.h"
#include "UiPicture.h"

#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "render/Image.h"
#include "ui/UiFonts.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quor {
namespace {

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Two frames of the interface at `width` × `height`, the second written to `file`.
void renderPicture(Ui& ui, UiContext& context, int width, int height, const std::string& file) {
  const test::PictureTarget target(width, height);
  const auto draw = [&] {
    ui.drawPartyScreen(context, context.relayLink);
    ui.drawWishToasts(context);
  };
  // The quotes and the ellipsis at the notice's size come with a later bake.
  int extra = 2;
  for (int frame = 0; frame < 200 && extra > 0; ++frame) {
    if (fontsCover("„Köln“…")) --extra;
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    target.drawFrame(ui, 20.0 + frame, draw, ImVec4(0.09f, 0.05f, 0.16f, 1), 0.4f);
  }
  const std::vector<uint8_t> pixels = target.read();
  ASSERT_TRUE(writePng(file, width, height, pixels.data())) << file;
}

TEST(PartyOverlayWindow, PicturesAndAReadableCode) {
  test::GlWindow window(64, 64, "quorvant party test");
  ASSERT_NE(window.window, nullptr);
  const std::string out = std::filesystem::current_path().string() + "/party-";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quor-partygl-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  MediaControllerOptions options;
  options.player.openDevice = false;
  options.mediaSession = false;
  MediaController media(dir, options);
  media.queue.entries = {{dir / "a.mp3", "Jetzt läuft", "Band"},
                         {dir / "b.mp3", "Sommernacht in Köln", "Die Ärzte der Straße"},
                         {dir / "c.mp3", "Ein sehr langer Titel, der auf der Karte abgeschnitten werden muss", "Niemand"},
                         {dir / "d.mp3", "", ""}};
  media.queue.current = 0;
  media.player.current.kind = PlaybackKind::File;

  struct Shot {
    float scale;
    int width, height, corner;
    const char* name;
    bool english = false;  // the English interface, with its own quotes around the wish
  } shots[] = {{1, 1920, 1080, 3, "1080-corner3"},
               {1, 854, 480, 1, "480-corner1"},
               {2, 2560, 1440, 3, "1440-scale2"},
               {1, 1920, 1080, 3, "1080-corner3-en", true},
               {2, 2560, 1440, 3, "1440-scale2-en", true}};
  for (const Shot& shot : shots) {
    applyUiLanguage(shot.english ? 2 : 1);
    Settings settings;
    settings.remote_party = true;
    settings.remote_qr_corner = shot.corner;
    Ui ui;
    ASSERT_TRUE(ui.init(window.window, shot.scale));
    UiContext context{.settings = settings};
    context.media = &media;
    context.relayLink = "http://192.168.178.20:8765/?k=abcdefghjkmnpqrs";
    ui.pushWishNotice("Mia", "Sommernacht in Köln", "Die Ärzte der Straße", dir / "b.mp3", 1);
    const std::string file = out + shot.name + ".png";
    renderPicture(ui, context, shot.width, shot.height, file);
    EXPECT_EQ(run("zbarimg --quiet --raw '" + file + "'"), context.relayLink) << file;
  }
  applyUiLanguage(1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quor
