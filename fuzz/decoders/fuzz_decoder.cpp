// libFuzzer target over the open-and-read path of one format: the input is
// written to a file with that format's extension (QUOR_FUZZ_EXT, e.g. ".mp3"),
// opened, read to the end in blocks and sought about.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/DecodeFile.h"
#include "audio/Decoder.h"

namespace {

std::string gPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* ext = std::getenv("QUOR_FUZZ_EXT");
  const char* dir = std::getenv("QUOR_FUZZ_DIR");
  gPath = std::string(dir && *dir ? dir : "/tmp") + "/input-" + std::to_string(getpid()) + (ext ? ext : ".mp3");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(gPath.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::string error;
  auto dec = quor::decode::openDecoder(gPath, error);
  if (!dec) {
    if (error.empty()) std::abort();  // a failure must say why
    return 0;
  }
  const uint32_t ch = dec->format().channels;
  std::vector<float> buf(size_t(ch) * 4096);
  // Inputs are small; a stream that claims hours is read only so far.
  uint64_t total = 0;
  for (int i = 0; i < 2000; ++i) {
    const quor::decode::ReadResult r = dec->read(buf.data(), 4096);
    if (r.frames > 4096) std::abort();
    total += r.frames;
    if (r.atEnd) break;
  }
  const uint64_t len = dec->length();
  for (uint64_t target : {len / 2, uint64_t(1), len + 10, uint64_t(0)}) {
    if (dec->seek(target)) dec->read(buf.data(), 1024);
  }
  (void)total;
  return 0;
}
