// The libraries are opened locally (platform/shared_library.h): nothing else
// in the process sees their symbols, and only this table reaches them.

#include "platform/ffmpeg_library.h"

#include <mutex>

#include "app/base/Log.h"
#include "platform/shared_library.h"

namespace quor {
namespace {

// What a failed attempt opened stays loaded: FFmpeg's libraries and their
// dependencies set up state in their constructors that unloading would
// leave behind unreachable, and no other part of the program needs them gone.
struct Handles {
  void* avutil = nullptr;
  void* swresample = nullptr;
  void* swscale = nullptr;
  void* avcodec = nullptr;
  void* avformat = nullptr;
};

bool openOne(const char* soname, void*& handle, std::string& error) {
  std::string why;
  handle = openSharedLibrary(soname, why);
  if (handle) return true;
  logWarn("FFmpeg: {} lässt sich nicht laden: {}", soname, why);
  error = formatText("FFmpeg-Bibliothek {} lässt sich nicht laden", soname);
  return false;
}

template <typename Fn>
bool symbol(void* handle, const char* soname, const char* name, Fn& out, std::string& error) {
  std::string why;
  if (bindSharedFunction(handle, name, out, why)) return true;
  logWarn("FFmpeg: {} fehlt in {}", name, soname);
  error = formatText("In der FFmpeg-Bibliothek {} fehlt {}", soname, name);
  return false;
}

}  // namespace

std::optional<FfmpegApi> openFfmpegLibraries(const FfmpegSonames& names, std::string& error) {
  Handles h;
  // Dependencies first, so that a missing one is named as itself.
  if (!openOne(names.avutil, h.avutil, error) || !openOne(names.swresample, h.swresample, error) ||
      !openOne(names.swscale, h.swscale, error) || !openOne(names.avcodec, h.avcodec, error) ||
      !openOne(names.avformat, h.avformat, error)) {
    return std::nullopt;
  }
  FfmpegApi api;
#define QUOR_FFMPEG_LOAD(lib, fn)                                 \
  if (!symbol(h.lib, names.lib, #fn, api.fn, error)) return std::nullopt;
  QUOR_FFMPEG_FUNCTIONS(QUOR_FFMPEG_LOAD)
#undef QUOR_FFMPEG_LOAD
  return api;  // the libraries stay open for the rest of the process
}

const FfmpegApi* ffmpegApi(std::string& error) {
  static std::once_flag once;
  static std::optional<FfmpegApi> api;
  static std::string failure;
  std::call_once(once, [] {
    api = openFfmpegLibraries(kFfmpegSonames, failure);
    // Damaged files and the encoders would otherwise flood standard error;
    // failures reach the callers as texts.
    if (api) api->av_log_set_level(AV_LOG_FATAL);
  });
  if (!api) {
    error = failure;
    logWarn("{}", failure);
    return nullptr;
  }
  return &*api;
}

}  // namespace quor
