// Decodes each file named on the command line with the project's decoders,
// best of three runs, and prints "<seconds> <frames> <path>" per file. Driven
// by bench/decode_vs_ffmpeg.sh, which puts FFmpeg's time beside it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/Decoder.h"

int main(int argc, char** argv) {
  int status = 0;
  for (int a = 1; a < argc; ++a) {
    double best = 1e300;
    uint64_t frames = 0;
    for (int run = 0; run < 3; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      std::string error;
      auto dec = quor::decode::openDecoder(argv[a], error);
      if (!dec) {
        std::fprintf(stderr, "%s\n", error.c_str());
        status = 1;
        break;
      }
      std::vector<float> buf(size_t(dec->format().channels) * 4096);
      frames = 0;
      for (;;) {
        const quor::decode::ReadResult r = dec->read(buf.data(), 4096);
        frames += r.frames;
        if (r.atEnd) break;
      }
      if (!dec->error().empty()) std::fprintf(stderr, "%s\n", dec->error().c_str()), status = 1;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%.4f %llu %s\n", best, static_cast<unsigned long long>(frames), argv[a]);
  }
  return status;
}
