// The video export as the application runs it: naming the file, starting,
// stepping inside the frame loop, cancelling, and the batch run's result.
#include "app/App.h"

#include "app/base/Folders.h"
#include "app/base/Log.h"
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "library/TrackTags.h"
#include "render/VideoExport.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>

namespace quor {

bool App::startVideoExport(const std::filesystem::path& requested) {
  // Without a named file the own player's current track is exported.
  std::filesystem::path path = requested;
  if (path.empty() && media && media->player.current.kind == PlaybackKind::File) path = media->player.current.path;
  if (path.empty()) {
    toast(tr("Export fehlgeschlagen"));
    return false;
  }

  const TrackTags tags = readTags(path);
  const std::string title = tags.title.empty() ? path.stem().string() : tags.title;

  VideoExport::Options opts;
  opts.input = path;
  opts.format = settings.video_format;
  opts.fps = settings.video_fps;
  opts.settings = settings;

  const std::string name = videoBaseName(tags.artist, title, opts.format);
  // A throw-away run writes into its own private temporary folder.
  const std::filesystem::path folder = options.fresh ? playerDataDir_ / "Videos" : videoDir();
  opts.output = uniqueVideoPath(folder, name);

  videoExport.reset();
  videoExport = std::make_unique<VideoExport>();
  if (videoExport->start(opts)) {
    ui.settingsOpen = false;
    return true;
  }
  const std::string error = videoExport->error;
  toast(tr("Video-Export: ") + error);
  videoExport.reset();
  if (!options.exportVideo.empty()) {
    // The script that asked for the video learns why there is none.
    std::printf("%s\n", error.c_str());
    std::fflush(stdout);
    exitCode_ = 1;
  }
  return false;
}

void App::stepVideoExport(int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, std::max(width, 1), std::max(height, 1));
  glClearColor(0.02f, 0.02f, 0.05f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (videoExport->step(0.12)) return;

  const std::string& error = videoExport->error;
  const std::filesystem::path output = videoExport->options.output;
  if (!error.empty()) toast(tr("Video-Export: ") + error);
  else toast(tr("Video gespeichert: ") + output.filename().string());
  if (!options.exportVideo.empty()) {
    std::printf("%s\n", error.empty() ? output.string().c_str() : error.c_str());
    std::fflush(stdout);
    if (!error.empty()) exitCode_ = 1;
    glfwSetWindowShouldClose(window.get(), GLFW_TRUE);
  }
  videoExport.reset();
}

void App::cancelVideoExport() {
  videoExport->cancel();  // the partly written file is removed
  videoExport.reset();
  toast(tr("Video-Export abgebrochen"));
}

void App::abandonVideoExport() {
  videoExport->cancel();
  if (!options.exportVideo.empty()) {
    std::printf("%s\n", videoExport->error.c_str());
    std::fflush(stdout);
    exitCode_ = 1;
  }
  videoExport.reset();
}

}  // namespace quor
