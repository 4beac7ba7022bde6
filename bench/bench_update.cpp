// Update unpacking and hashing beside the zstd and sha512sum tools, measured
// in the same run: unpacks a 64 MiB package and its patch, hashes 256 MiB.
// Prints seconds and the ratio tool / ours (above 1: ours is faster).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <random>
#include <sstream>
#include <string>

#include "update/Package.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A file that cannot be opened yields an empty string, not an error.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Program-like bytes: random runs mixed with repeated blocks.
std::string programBytes(size_t n, unsigned seed) {
  // The fixed seed makes the data the same on each run, so results stay comparable.
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i += 8) {
    // Of every three 64 KiB stretches the first is random and the next two are patterned: offsets
    // 0 to 65535 are random, 65536 to 196607 patterned, and 196608 starts over. The shift by 40
    // leaves 24 bits of the product, so five of each eight patterned bytes are zero and compress
    // well.
    const uint64_t v = (i / 65536) % 3 == 0 ? rng() : (i * 0x9E3779B97F4A7C15ull) >> 40;
    // The last step may have fewer than eight bytes left: with n = 10, the step at i = 8 copies
    // two.
    std::memcpy(&s[i], &v, std::min<size_t>(8, n - i));
  }
  return s;
}

double seconds(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best of five of each, taken in turns, so that load from other processes
// hits both sides alike.
std::pair<double, double> bestOfPairs(const std::function<void()>& ours, const std::string& command) {
  double a = 1e30, b = 1e30;
  for (int i = 0; i < 5; ++i) {
    a = std::min(a, seconds(ours));
    b = std::min(b, seconds([&] {
      // The measured time includes starting the shell and the tool, since std::system returns only
      // after the command ends.
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    }));
  }
  return {a, b};
}

void report(const char* what, std::pair<double, double> t) {
  const double ours = t.first, theirs = t.second;
  // With ours at 0.2 s and the tool at 0.3 s the ratio is 1.50.
  std::printf("%-28s ours %.3f s  tool %.3f s  ratio %.2f\n", what, ours, theirs, theirs / ours);
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("quor-bench-update-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();
  {
    std::string oldData = programBytes(64u << 20, 1);
    std::string newData = oldData;
    std::mt19937 rng(2);
    // At most 2000 single bytes differ from the old data, as a position can be drawn twice, so the
    // patch stays small beside the package.
    for (int i = 0; i < 2000; ++i) newData[rng() % newData.size()] = static_cast<char>(rng());
    std::ofstream(dir / "old", std::ios::binary) << oldData;
    std::ofstream(dir / "new", std::ios::binary) << newData;
    // This stream is closed at the end of the block, which flushes the file before it is hashed
    // below.
    std::ofstream big(dir / "big", std::ios::binary);
    for (int i = 0; i < 4; ++i) big << newData;
  }
  if (std::system(("zstd -q -f -19 -T0 '" + d + "/new' -o '" + d + "/pkg.zst'").c_str()) != 0 ||
      std::system(("zstd -q -f -19 -T0 --long=28 --patch-from='" + d + "/old' '" + d + "/new' -o '" + d +
                   "/patch.zst'")
                      .c_str()) != 0) {
    std::fprintf(stderr, "zstd failed\n");
    return 1;
  }
  const std::string pkg = readFile(dir / "pkg.zst");
  const std::string patch = readFile(dir / "patch.zst");
  const std::string old = readFile(dir / "old");
  std::string out;

  report("unpack 64 MiB package", bestOfPairs([&] { quor::update::unpack(pkg, {}, out); },
                                              "zstd -q -d -f '" + d + "/pkg.zst' -o /dev/null"));
  // The patch was made against the old file, so both sides need that same file to unpack it.
  report("unpack 64 MiB patch",
         bestOfPairs([&] { quor::update::unpack(patch, old, out); },
                     "zstd -q -d -f --long=28 --patch-from='" + d + "/old' '" + d + "/patch.zst' -o /dev/null"));
  std::string digest;
  report("hash 256 MiB file", bestOfPairs([&] { digest = quor::update::sha512FileHex(dir / "big"); },
                                          "sha512sum '" + d + "/big' >/dev/null"));
  fs::remove_all(dir);
  // A SHA-512 digest is 512 bits, or 128 hex digits; any other length makes the run fail.
  return digest.size() == 128 ? 0 : 1;
}
