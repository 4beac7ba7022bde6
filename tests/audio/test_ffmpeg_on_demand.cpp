// FFmpeg's libraries are not in the process until a file needs them: a start
// that never reads AAC or Ogg keeps their codecs and dependencies out of its
// memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "AudioFixtures.h"
#include "audio/Decoder.h"

namespace quor {
namespace {

// The FFmpeg libraries this process has mapped, one name a line.
std::string mappedFfmpeg() {
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  for (const char* lib : {"libavformat.so", "libavcodec.so", "libavutil.so", "libswresample.so", "libswscale.so"}) {
    maps.clear();
    maps.seekg(0);
    while (std::getline(maps, line))
      if (line.find(lib) != std::string::npos) {
        found += lib + std::string("\n");
        break;
      }
  }
  return found;
}

TEST(FfmpegOnDemand, OpenedByTheFirstDecodeNotBefore) {
  // In a process of its own, so that no earlier test has decoded yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string before = mappedFfmpeg();
        if (!before.empty()) {
          std::fprintf(stderr, "before the first decode:\n%s", before.c_str());
          std::exit(1);
        }
        std::string error;
        auto dec = decode::openDecoder(test::audioFixture("tone-aac.m4a"), error);
        float buf[2 * 1024];
        if (!dec || dec->read(buf, 1024).frames == 0) {
          std::fprintf(stderr, "decode failed: %s\n", error.c_str());
          std::exit(2);
        }
        const std::string after = mappedFfmpeg();
        if (after.find("libavformat.so") == std::string::npos || after.find("libavcodec.so") == std::string::npos) {
          std::fprintf(stderr, "after the decode only:\n%s", after.c_str());
          std::exit(3);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quor
