// One video export of a music file, timed, in one of three ways:
//   ours    the export as the program runs it (FFmpeg's libraries in-process)
//   pipe    the same rendered frames piped as raw BGRA into the ffmpeg command
//           with the same encoder settings (ffmpeg encodes the file's sound)
//   render  the same frames rendered and read back, nothing encoded
// Prints "frames=N video_s=V wall_s=W speed=S cpu_s=C" (speed = video
// seconds per wall second, start-up and finishing included; C = processor
// time of this process and its finished children, the software renderer's
// and the encoders' threads included, which other load on the machine
// changes far less than the wall time). Driven by
// bench/export_vs_ffmpeg.sh.
//   bench_export INPUT FORMAT(0|1|2) FPS MODE OUTPUT

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GlContext.h"
#include "render/ShaderBuild.h"
#include "render/VideoExport.h"
#include "render/ffmpeg_video_encoder.h"

extern char** environ;

namespace {

double cpuSeconds() {
  double total = 0.0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  }
  return total;
}

// Raw frames into "ffmpeg": the reference with the same encoder settings.
class PipeEncoder final : public quor::VideoEncoder {
 public:
  explicit PipeEncoder(std::string input) : input_(std::move(input)) {}
  ~PipeEncoder() override { finish(); }
  bool open(const std::filesystem::path& path, const quor::EncoderSettings& s) override {
    s_ = s;
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    const std::vector<std::string> args = {
        "ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-framerate",
        std::to_string(s.fps), "-i", "pipe:0", "-i", input_, "-map", "0:v:0", "-map", "1:a:0", "-vf",
        "vflip,scale=out_color_matrix=bt709:out_range=tv:flags=bilinear", "-pix_fmt", "yuv420p", "-c:v", "libx264",
        "-preset", "veryfast", "-profile:v", "high", "-b:v",
        std::to_string(quor::videoBitRate(s.width, s.height, s.fps)), "-colorspace", "bt709", "-color_primaries",
        "bt709", "-color_trc", "bt709", "-color_range", "tv", "-c:a", "aac", "-b:a", "192k", path.string()};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "ffmpeg", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[0]);
    if (rc != 0) return close(fds[1]), false;
    fd_ = fds[1];
    return true;
  }
  bool writeVideoFrame(const uint8_t* pixels) override {
    size_t left = size_t(s_.width) * size_t(s_.height) * 4;
    while (left > 0) {
      const ssize_t n = write(fd_, pixels, left);
      if (n <= 0) return false;
      pixels += n, left -= size_t(n);
    }
    return true;
  }
  bool writeAudio(const int16_t*, uint64_t) override { return true; }
  bool acceptsAudio() override { return false; }
  bool finish() override {
    if (fd_ < 0) return false;
    close(fd_);
    fd_ = -1;
    int status = 0;
    return waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const std::string& error() const override { return error_; }

 private:
  std::string input_, error_;
  quor::EncoderSettings s_;
  pid_t pid_ = -1;
  int fd_ = -1;
};

class NullEncoder final : public quor::VideoEncoder {
 public:
  bool open(const std::filesystem::path&, const quor::EncoderSettings&) override { return true; }
  bool writeVideoFrame(const uint8_t*) override { return true; }
  bool writeAudio(const int16_t*, uint64_t) override { return true; }
  bool finish() override { return true; }
  const std::string& error() const override { return error_; }
  std::string error_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "bench_export INPUT FORMAT FPS ours|pipe|render OUTPUT\n");
    return 2;
  }
  const std::string input = argv[1], mode = argv[4];
  quor::test::GlContext gl;
  if (!gl.ok()) {
    std::fprintf(stderr, "%s\n", gl.error().c_str());
    return 1;
  }
  quor::detectComputeShaders();
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = cpuSeconds();
  auto exp = std::make_unique<quor::VideoExport>();
  if (mode == "pipe") exp->makeEncoder = [input] { return std::make_unique<PipeEncoder>(input); };
  if (mode == "render") exp->makeEncoder = [] { return std::make_unique<NullEncoder>(); };
  quor::VideoExport::Options o;
  o.input = input;
  o.output = argv[5];
  o.format = std::atoi(argv[2]);
  o.fps = std::atoi(argv[3]);
  o.settings.mode = 0;
  if (!exp->start(o)) {
    std::fprintf(stderr, "%s\n", exp->error.c_str());
    return 1;
  }
  while (exp->step(0.12)) {
  }
  if (!exp->error.empty()) {
    std::fprintf(stderr, "%s\n", exp->error.c_str());
    return 1;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double video = double(exp->framesDone) / o.fps;
  const uint64_t frames = exp->framesDone;
  exp.reset();  // the pipe's ffmpeg is waited for by finish already; this frees the renderer
  std::printf("frames=%llu video_s=%.3f wall_s=%.3f speed=%.3f cpu_s=%.3f\n", static_cast<unsigned long long>(frames),
              video, wall, video / wall, cpuSeconds() - cpu0);
  return 0;
}
