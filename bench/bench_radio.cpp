// The radio stream's cost: 10 minutes of 320 kbit/s MP3 served from a
// loopback server go through the network side and the decode side (no
// device; the data source is drained as fast as the ring fills). Printed as
// CPU seconds per audio minute beside `ffmpeg -threads 1 -f mp3 -i - -f f32le -`
// decoding the same bytes in the same run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "LocalHttpServer.h"
#include "radio/RadioStream.h"

namespace {

constexpr int kSeconds = 600;

double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  using namespace quor;
  const auto dir = test::audioFixtureDir();
  const auto mp3 = dir / "radio-bench.mp3";
  if (!test::runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "aevalsrc=exprs=0.3*sin(2*PI*(220+660*mod(t\\,7)/7)*t)+0.1*random(0):s=44100:c=stereo:d=" +
                          std::to_string(kSeconds),
                      "-c:a", "libmp3lame", "-b:a", "320k", "-write_xing", "0", "-id3v2_version", "0", mp3.string()})) {
    std::fprintf(stderr, "ffmpeg could not make the stream\n");
    return 1;
  }
  std::ifstream in(mp3, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};

  // The reference: ffmpeg decoding the same bytes from standard input.
  const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
  const bool refOk = test::runTool({"sh", "-c", "ffmpeg -nostdin -loglevel error -threads 1 -f mp3 -i - -f f32le - <\"$0\" >/dev/null",
                                    mp3.string()});
  const double ffmpegCpu = cpuSeconds(RUSAGE_CHILDREN) - childBefore;

  test::LocalHttpServer server([&](const test::HttpRequestSeen&, test::HttpConnection& c) {
    c.write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint:0\r\n\r\n");
    for (size_t pos = 0; pos < bytes.size(); pos += 16384)
      if (!c.write(std::string_view(bytes).substr(pos, 16384))) return;
    c.waitForClose();
    c.close();
  });

  const double before = cpuSeconds(RUSAGE_SELF);
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t frames = 0;
  {
    RadioStream stream(server.url("/live"));
    std::vector<float> block(4096 * 2);
    // The decoder keeps about a second back until more bytes come.
    const uint64_t want = uint64_t(kSeconds - 2) * 44100;
    while (frames < want && stream.state() != RadioStreamState::Failed) {
      const double rate = stream.dataSource().format().sampleRate;
      const uint64_t ready = rate > 0 ? uint64_t(stream.bufferedSeconds() * rate) : 0;
      if (ready < 4096) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      stream.dataSource().read(block.data(), 4096);
      frames += 4096;
    }
    if (stream.state() == RadioStreamState::Failed) std::fprintf(stderr, "%s\n", stream.errorText().c_str());
  }
  const double ours = cpuSeconds(RUSAGE_SELF) - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double minutes = double(frames) / 44100.0 / 60.0;
  std::printf("radio stream: %.3f CPU s per audio minute (%.1f min in %.1f s wall)\n", ours / minutes, minutes, wall);
  if (refOk)
    std::printf("ffmpeg -threads 1: %.3f CPU s per audio minute\nratio ours/ffmpeg: %.2f\n",
                ffmpegCpu / (kSeconds / 60.0), (ours / minutes) / (ffmpegCpu / (kSeconds / 60.0)));
  return 0;
}
