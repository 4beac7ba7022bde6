// A whole file through the program's own decoder, as interleaved floats in
// the file's own format; empty when it does not open.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "audio/Decoder.h"

namespace quor::test {

inline std::vector<float> decodeAll(const std::filesystem::path& p) {
  std::string err;
  auto d = decode::openDecoder(p, err);
  std::vector<float> out;
  if (!d) return out;
  std::vector<float> buf(4096 * d->format().channels);
  while (true) {
    auto r = d->read(buf.data(), 4096);
    out.insert(out.end(), buf.begin(), buf.begin() + long(r.frames * d->format().channels));
    if (r.atEnd || r.frames == 0) break;
  }
  return out;
}

}  // namespace quor::test
