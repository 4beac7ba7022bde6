// The FFmpeg writer on its own: synthetic pictures and sound in, an MP4 out
// that ffprobe and ffmpeg read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <vector>

#include "AudioFixtures.h"
#include "VideoProbe.h"
#include "render/ffmpeg_video_encoder.h"

namespace quor {
namespace {
namespace fs = std::filesystem;

fs::path outDir() {
  static const fs::path dir = [] {
    const char* root = std::getenv("QUOR_TEST_ROOT");
    fs::path d = fs::path(root && *root ? root : fs::temp_directory_path().c_str()) /
                 ("video-encoder-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Temporary files of exports of `file` still lying beside it.
int partFilesBeside(const fs::path& file) {
  int n = 0;
  std::error_code ec;
  const std::string prefix = file.filename().string() + ".";
  for (const auto& e : fs::directory_iterator(file.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".part")) ++n;
  }
  return n;
}

// A rising chirp: no two stretches look alike, so a shifted track cannot
// correlate by accident.
float chirp(uint64_t i, int rate) {
  const double t = double(i) / rate;
  return float(0.5 * std::sin(2.0 * M_PI * (200.0 * t + 300.0 * t * t)));
}

// Bottom-up BGRA: the upper half of the picture red, the lower half blue,
// with a bar that moves with the frame number.
void paint(std::vector<uint8_t>& px, int w, int h, uint64_t frame) {
  for (int row = 0; row < h; ++row) {
    const bool upper = row >= h / 2;  // row 0 is the bottom row
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(row) * w + x) * 4];
      const bool bar = (x / 8) == int(frame % uint64_t(w / 8));
      p[0] = upper ? 0 : 255;
      p[1] = bar ? 255 : 0;
      p[2] = upper ? 255 : 0;
      p[3] = 255;
    }
  }
}

struct Clip {
  int width, height, fps, rate, channels;
  uint64_t frames;
};

// Interleaves sound and pictures the way the export does: before frame n the
// sound up to the end of frame n.
bool writeClip(FfmpegEncoder& enc, const fs::path& file, const Clip& c) {
  if (!enc.open(file, {c.width, c.height, c.fps, c.rate, c.channels})) return false;
  std::vector<uint8_t> px(size_t(c.width) * c.height * 4);
  std::vector<int16_t> pcm;
  uint64_t pushed = 0;
  for (uint64_t n = 0; n < c.frames; ++n) {
    const uint64_t end = uint64_t(std::nearbyint(double(n + 1) * c.rate / c.fps));
    pcm.clear();
    for (uint64_t i = pushed; i < end; ++i)
      for (int ch = 0; ch < c.channels; ++ch) pcm.push_back(int16_t(std::lround(chirp(i, c.rate) * 32767.0f)));
    if (!enc.writeAudio(pcm.data(), end - pushed)) return false;
    pushed = end;
    paint(px, c.width, c.height, n);
    if (!enc.writeVideoFrame(px.data())) return false;
  }
  return enc.finish();
}

void PrintTo(const Clip& c, std::ostream* os) { *os << c.width << "x" << c.height << " at " << c.fps; }

class EncoderClip : public testing::TestWithParam<Clip> {};

TEST_P(EncoderClip, Mp4WithH264AndAacOfTheExactLength) {
  const Clip c = GetParam();
  const fs::path file = outDir() / ("clip-" + std::to_string(c.width) + "x" + std::to_string(c.height) + "-" +
                                    std::to_string(c.fps) + ".mp4");
  FfmpegEncoder enc;
  ASSERT_TRUE(writeClip(enc, file, c)) << enc.error();
  EXPECT_TRUE(enc.error().empty());
  EXPECT_EQ(partFilesBeside(file), 0);

  const test::ProbedVideo probe = test::probeVideo(file);
  ASSERT_TRUE(probe.ok);
  EXPECT_NE(probe.formatName.find("mp4"), std::string::npos);
  const test::ProbedStream* v = probe.stream("video");
  const test::ProbedStream* a = probe.stream("audio");
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->get("codec_name"), "h264");
  EXPECT_EQ(v->get("profile"), "High");
  EXPECT_EQ(v->get("pix_fmt"), "yuv420p");
  EXPECT_EQ(v->number("width"), c.width);
  EXPECT_EQ(v->number("height"), c.height);
  EXPECT_EQ(v->get("r_frame_rate"), std::to_string(c.fps) + "/1");
  EXPECT_EQ(v->get("avg_frame_rate"), std::to_string(c.fps) + "/1");
  EXPECT_EQ(v->get("nb_read_frames"), std::to_string(c.frames));
  EXPECT_NEAR(v->number("duration"), double(c.frames) / c.fps, 1e-6);
  EXPECT_NEAR(v->number("start_time"), 0.0, 1e-6);

  EXPECT_EQ(a->get("codec_name"), "aac");
  EXPECT_EQ(a->number("sample_rate"), c.rate);
  EXPECT_EQ(a->number("channels"), c.channels);
  EXPECT_NEAR(a->number("duration"), v->number("duration"), 1.0 / c.fps);
  EXPECT_NEAR(a->number("start_time"), 0.0, 1.0 / c.fps);
}

INSTANTIATE_TEST_SUITE_P(Formats, EncoderClip,
                         testing::Values(Clip{320, 180, 30, 44100, 2, 45}, Clip{180, 320, 60, 48000, 1, 100},
                                         Clip{160, 160, 30, 48000, 2, 1}),
                         [](const testing::TestParamInfo<Clip>& i) {
                           const Clip& c = i.param;
                           return std::to_string(c.width) + "x" + std::to_string(c.height) + "at" +
                                  std::to_string(c.fps) + "_" + std::to_string(c.frames) + "frames";
                         });

TEST(Encoder, PictureUprightAndSoundInPlace) {
  const Clip c{320, 180, 30, 48000, 2, 60};
  const fs::path file = outDir() / "upright.mp4";
  FfmpegEncoder enc;
  ASSERT_TRUE(writeClip(enc, file, c)) << enc.error();

  // First picture as RGB: red on top, blue below (the rows came bottom first).
  std::string rgb;
  ASSERT_TRUE(test::captureTool({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-frames:v", "1", "-f",
                                 "rawvideo", "-pix_fmt", "rgb24", "-"},
                                rgb));
  ASSERT_EQ(rgb.size(), size_t(c.width) * c.height * 3);
  auto pixel = [&](int x, int y) { return reinterpret_cast<const uint8_t*>(&rgb[(size_t(y) * c.width + x) * 3]); };
  const uint8_t* top = pixel(c.width - 4, 10);
  const uint8_t* bottom = pixel(c.width - 4, c.height - 10);
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 60);
  EXPECT_LT(bottom[0], 60);
  EXPECT_GT(bottom[2], 200);

  // The decoded sound lines up with the source: the encoder's priming delay
  // is hidden by the file's edit list.
  const std::vector<float> back = test::ffmpegDecode(file);
  ASSERT_GT(back.size(), size_t(c.rate));
  const size_t frames = back.size() / 2;
  int bestLag = 0;
  double best = -1.0;
  for (int lag = -2048; lag <= 2048; lag += 1) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 4096; i + 4096 < frames; i += 3) {
      const double x = chirp(i, c.rate), y = back[size_t(int64_t(i) + lag) * 2];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    const double r = xy / std::sqrt(xx * yy + 1e-12);
    if (r > best) best = r, bestLag = lag;
  }
  EXPECT_GT(best, 0.95);
  EXPECT_EQ(bestLag, 0);
}

TEST(Encoder, LifecycleAndErrors) {
  const fs::path file = outDir() / "lifecycle.mp4";
  fs::path part;
  {
    FfmpegEncoder enc;
    ASSERT_TRUE(enc.open(file, {64, 64, 30, 48000, 2})) << enc.error();
    part = enc.partPath();
    EXPECT_TRUE(fs::exists(part));
    EXPECT_EQ(part.parent_path(), file.parent_path());
    EXPECT_EQ(partFilesBeside(file), 1);
    EXPECT_TRUE(enc.writeAudio(nullptr, 0));
    std::vector<uint8_t> px(64 * 64 * 4, 128);
    EXPECT_TRUE(enc.writeVideoFrame(px.data()));
    EXPECT_EQ(enc.videoFrames(), 1u);
  }
  // Destroyed without finish (a cancelled export): nothing is left.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(part));

  {
    FfmpegEncoder enc;
    ASSERT_TRUE(enc.open(file, {64, 64, 30, 48000, 2}));
    std::vector<uint8_t> px(64 * 64 * 4, 128);
    EXPECT_TRUE(enc.writeVideoFrame(px.data()));
    EXPECT_TRUE(enc.finish()) << enc.error();
    EXPECT_FALSE(enc.finish());  // a second finish: false, no message
    EXPECT_TRUE(enc.error().empty());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(enc.writeVideoFrame(px.data()));
  }

  struct Case {
    fs::path path;
    EncoderSettings settings;
    const char* message;
  };
  const Case cases[] = {
      {outDir() / "missing-folder" / "x.mp4", {64, 64, 30, 48000, 2}, "Videodatei kann nicht angelegt werden"},
      {outDir() / "odd.mp4", {65, 64, 30, 48000, 2}, "H.264-Encoder nimmt das Bildformat nicht an"},
      {outDir() / "nofps.mp4", {64, 64, 0, 48000, 2}, "H.264-Encoder nimmt das Bildformat nicht an"},
      {outDir() / "three.mp4", {64, 64, 30, 48000, 3}, "AAC-Encoder nimmt das Tonformat nicht an"},
  };
  for (const Case& c : cases) {
    FfmpegEncoder enc;
    EXPECT_FALSE(enc.open(c.path, c.settings));
    EXPECT_EQ(enc.error(), c.message) << c.path;
    EXPECT_FALSE(fs::exists(c.path));
    EXPECT_EQ(partFilesBeside(c.path), 0) << c.path;
    // A later failure keeps the first message.
    EXPECT_FALSE(enc.writeVideoFrame(nullptr));
    EXPECT_EQ(enc.error(), c.message);
  }

  // Two writers of one name at once: each has its own temporary file, and
  // the one finishing second takes the next free name instead of replacing.
  {
    const fs::path shared = outDir() / "Song (Quadrat).mp4";
    FfmpegEncoder a, b;
    ASSERT_TRUE(a.open(shared, {64, 64, 30, 48000, 2})) << a.error();
    ASSERT_TRUE(b.open(shared, {64, 64, 60, 48000, 2})) << b.error();
    EXPECT_NE(a.partPath(), b.partPath());
    std::vector<uint8_t> px(64 * 64 * 4, 128);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(a.writeVideoFrame(px.data()) && b.writeVideoFrame(px.data()));
    ASSERT_TRUE(a.finish()) << a.error();
    ASSERT_TRUE(b.finish()) << b.error();
    EXPECT_EQ(a.outputPath(), shared);
    EXPECT_EQ(b.outputPath(), outDir() / "Song (Quadrat) 2.mp4");
    const test::ProbedVideo pa = test::probeVideo(a.outputPath()), pb = test::probeVideo(b.outputPath());
    ASSERT_TRUE(pa.ok && pb.ok);
    EXPECT_EQ(pa.stream("video")->get("r_frame_rate"), "30/1");
    EXPECT_EQ(pb.stream("video")->get("r_frame_rate"), "60/1");
    EXPECT_EQ(partFilesBeside(shared), 0);
  }

  // A name that looks like an address is still a file name in the folder.
  {
    const fs::path odd = outDir() / "http:example.mp4";
    FfmpegEncoder enc;
    ASSERT_TRUE(enc.open(odd, {64, 64, 30, 48000, 2})) << enc.error();
    EXPECT_TRUE(enc.finish()) << enc.error();
    EXPECT_TRUE(fs::exists(odd));
  }

  EXPECT_EQ(videoBitRate(1080, 1080, 30), 5948640);
  EXPECT_EQ(videoBitRate(1920, 1080, 60), 21150720);
}

}  // namespace
}  // namespace quor
