// Times the library's first scan of a folder and an unchanged rescan.
//   bench_scan FOLDER   prints "first_s rescan_s tracks"
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "library/Library.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path data = fs::temp_directory_path() / ("quorvant-bench-scan-" + std::to_string(::getpid()));
  double first = 0, rescan = 0;
  size_t tracks = 0;
  {
    quor::Library lib(data);
    auto waitScan = [&] {
      while (lib.isScanning()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    auto t0 = Clock::now();
    lib.addFolder(argv[1]);
    waitScan();
    first = std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    lib.startScan();
    waitScan();
    rescan = std::chrono::duration<double>(Clock::now() - t0).count();
    tracks = lib.snapshot()->size();
    lib.dirty = false;  // nothing to keep
  }
  fs::remove_all(data);
  std::printf("%.4f %.4f %zu\n", first, rescan, tracks);
  return 0;
}
