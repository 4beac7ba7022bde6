// The FFmpeg loader: a library that cannot be opened gives a message naming
// it, in German and in English, and no half-filled table.

#include <gtest/gtest.h>

#include <string>

#include "app/base/Translation.h"
#include "platform/ffmpeg_library.h"

namespace quor {
namespace {

TEST(FfmpegLibrary, AMissingLibraryIsNamed) {
  constexpr const char* kMissing = "libquor-missing.so.0";
  for (const char* FfmpegSonames::*library : {&FfmpegSonames::avutil, &FfmpegSonames::swresample,
                                               &FfmpegSonames::swscale, &FfmpegSonames::avcodec,
                                               &FfmpegSonames::avformat}) {
    FfmpegSonames names = kFfmpegSonames;
    const std::string replaced = names.*library;
    names.*library = kMissing;
    std::string error;
    EXPECT_FALSE(openFfmpegLibraries(names, error)) << replaced;
    EXPECT_EQ(error, "FFmpeg-Bibliothek libquor-missing.so.0 lässt sich nicht laden") << replaced;
    applyUiLanguage(2);
    EXPECT_EQ(trMessage(error), "The FFmpeg library libquor-missing.so.0 cannot be loaded");
    applyUiLanguage(1);
  }
}

TEST(FfmpegLibrary, TheBuildsOwnLibrariesOpenOnce) {
  std::string error;
  const FfmpegApi* api = ffmpegApi(error);
  ASSERT_TRUE(api) << error;  // every function of the list found
  EXPECT_EQ(ffmpegApi(error), api);  // opened once
  EXPECT_TRUE(api->avcodec_find_encoder_by_name("aac"));
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  EXPECT_EQ(api->av_strerror(AVERROR_EOF, text, sizeof text), 0);
  EXPECT_STREQ(text, "End of file");
}

}  // namespace
}  // namespace quor
