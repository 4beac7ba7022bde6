// The video export end to end on the active OpenGL path: a generated music
// file rendered offline with the cheap bars mode, checked with ffprobe and
// ffmpeg; cancelling and bad inputs leave no file behind.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "AudioFixtures.h"
#include "GlTestEnv.h"
#include "VideoProbe.h"
#include "app/base/Settings.h"
#include "render/VideoExport.h"

namespace quor {
namespace {
namespace fs = std::filesystem;

// Drives VideoExport from start through repeated step calls to its end, then examines the written
// file with ffprobe and ffmpeg instead of relying on the exporter's own counters alone. Generated
// inputs and exported videos share one working folder, created on first use, where an input is
// reused by its name. Failing and slow encoders are brought in through makeEncoder and forward to
// a real one. The failure cases look at the error text, at later step calls returning false and at
// the output path staying absent.
fs::path workDir() {
  static const fs::path dir = [] {
    const fs::path d = test::audioFixtureDir() / "video-export";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Made once per process with sox or ffmpeg; empty when the tool fails.
fs::path makeInput(const std::string& name, const std::vector<std::string>& argv) {
  const fs::path out = workDir() / name;
  // The name alone decides reuse; argv is not compared, so two recipes must not share a name.
  if (fs::exists(out)) return out;
  // Only an argument that is exactly OUT becomes the output path; OUT inside a longer argument
  // stays as it is.
  std::vector<std::string> a = argv;
  for (std::string& s : a)
    if (s == "OUT") s = out.string();
  // A tool may report success without writing the file, so both are needed. Callers check for the
  // empty path before they go on.
  return test::runTool(a) && fs::exists(out) ? out : fs::path();
}

// 3.01 s at 48 kHz: a sweep on the left, a steady tone on the right, so that
// the frame count is not a whole multiple and each channel can be told apart.
fs::path sweepWav() {
  return makeInput("sweep.wav",
                   {"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "OUT", "synth", "3.01", "sine", "150-4000",
                    "sine", "660", "vol", "0.5"});
}

// Format 0 gives a square, 1 a portrait and 2 a landscape picture, as the sizes expected by the
// tests show. The output name lands in the working folder and should differ between tests that
// check for its absence.
VideoExport::Options optionsFor(const fs::path& input, const std::string& outName, int format, int fps) {
  VideoExport::Options o;
  o.input = input;
  o.output = workDir() / outName;
  o.format = format;
  o.fps = fps;
  o.settings.mode = 0;  // Neon-Spektrum: drawn inline, cheap on a software renderer
  o.settings.bloom = false;
  o.settings.trails = 0.0f;
  return o;
}

// Steps like the frame loop does until the export ends.
bool runToEnd(VideoExport& exp) {
  int calls = 0;
  while (exp.step(0.12)) ++calls;
  // step returns false both at the end and on failure; the error text tells the two apart.
  return exp.error.empty() && calls >= 0;
}

// Normalised correlation of one channel from each interleaved buffer: 1 for the same waveform at
// any volume, near 0 for unrelated ones. No time shift is tried, so both must line up from the
// first sample, and frames must fit into both buffers.
double correlation(const std::vector<float>& a, size_t aCh, size_t aOff, const std::vector<float>& b, size_t bCh,
                   size_t bOff, size_t frames) {
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double x = a[i * aCh + aOff], y = b[i * bCh + bOff];
    xy += x * y, xx += x * x, yy += y * y;
  }
  // With a silent channel the sum of products is 0, and the small addend makes the result 0
  // instead of 0/0.
  return xy / std::sqrt(xx * yy + 1e-20);
}

TEST(VideoExport, SquareVideoOfTheTrackWithItsSound) {
  QUOR_REQUIRE_GL();
  const fs::path input = sweepWav();
  ASSERT_FALSE(input.empty());
  VideoExport exp;
  const VideoExport::Options o = optionsFor(input, "square.mp4", 0, 30);
  ASSERT_TRUE(exp.start(o)) << exp.error;
  EXPECT_EQ(exp.width, 1080);
  EXPECT_EQ(exp.height, 1080);
  EXPECT_EQ(exp.sampleRate, 48000);
  EXPECT_EQ(exp.channels, 2);
  // The samples are interleaved, so two values make one audio frame.
  const uint64_t audioFrames = exp.pcm.size() / 2;
  EXPECT_EQ(audioFrames, 144480u);  // 3.01 s
  EXPECT_EQ(exp.totalFrames, 91u);  // ceil(30 × 3.01)
  ASSERT_TRUE(runToEnd(exp)) << exp.error;
  EXPECT_TRUE(exp.finished);
  EXPECT_EQ(exp.framesDone, exp.totalFrames);
  // At 1600 audio frames a picture, 90 pictures cover 144000 and the 91st has just 480 left;
  // pushing a full block there would overshoot this count.
  EXPECT_EQ(exp.audioFramesPushed, audioFrames);  // the last frame's sound ends at the end of the file
  EXPECT_GT(exp.speed, 0.0);
  EXPECT_FLOAT_EQ(exp.progress(), 1.0f);
  // A finished export answers further steps with false.
  EXPECT_FALSE(exp.step(0.12));

  const test::ProbedVideo probe = test::probeVideo(o.output);
  ASSERT_TRUE(probe.ok);
  const test::ProbedStream* v = probe.stream("video");
  const test::ProbedStream* a = probe.stream("audio");
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->get("codec_name"), "h264");
  EXPECT_EQ(v->get("profile"), "High");
  EXPECT_EQ(v->number("width"), 1080);
  EXPECT_EQ(v->number("height"), 1080);
  EXPECT_EQ(v->get("r_frame_rate"), "30/1");
  // ffprobe gets this number by reading the frames, unlike nb_frames, which repeats the
  // container's own figure.
  EXPECT_EQ(v->get("nb_read_frames"), "91");
  EXPECT_EQ(a->get("codec_name"), "aac");
  EXPECT_EQ(a->number("sample_rate"), 48000);
  EXPECT_EQ(a->number("channels"), 2);
  // The picture count is rounded up: 91 / 30 = 3.033 s of video against 3.01 s of sound, a gap
  // that stays below one picture.
  EXPECT_NEAR(a->number("duration"), v->number("duration"), 1.0 / 30);
  // An AAC frame of 1024 samples lasts 21 ms at 48 kHz, so a 2 ms tolerance would catch encoder
  // padding counted as sound.
  EXPECT_NEAR(a->number("duration"), 3.01, 0.002);

  // Each channel of the video's sound follows the same channel of the file.
  const std::vector<float> source = test::ffmpegDecode(input);
  const std::vector<float> back = test::ffmpegDecode(o.output);
  // The decoded sound may fall short by 2048 values, which is 1024 stereo frames or one AAC frame.
  ASSERT_GE(back.size(), source.size() - 2048);
  // The shorter of the two sets the length, so correlation reads past neither buffer.
  const size_t frames = std::min(source.size(), back.size()) / 2;
  EXPECT_GT(correlation(source, 2, 0, back, 2, 0, frames), 0.95);
  EXPECT_GT(correlation(source, 2, 1, back, 2, 1, frames), 0.95);
  // Left against right must not match; a mono mixdown would pass a loose check per channel but
  // fail here.
  EXPECT_LT(std::abs(correlation(source, 2, 0, back, 2, 1, frames)), 0.2);

  // The picture is not empty: the bars follow the sound.
  std::string gray;
  // Picks picture 60, counted from zero, which is 2 s into the video. The comma is escaped because
  // it would otherwise separate two filters. Grey output has one byte per pixel, hence the exact
  // size expected next.
  ASSERT_TRUE(test::captureTool({"ffmpeg", "-nostdin", "-v", "error", "-i", o.output.string(), "-vf",
                                 "select=eq(n\\,60),scale=108:108", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                 "gray", "-"},
                                gray));
  ASSERT_EQ(gray.size(), 108u * 108u);
  int lit = 0;
  for (unsigned char c : gray) lit += c > 40;
  EXPECT_GT(lit, 50);
}

// The printer is declared before the struct is complete so that it is visible wherever GoogleTest
// prints the parameter. Otherwise GoogleTest would fall back to dumping raw bytes, among them a
// pointer that can change from run to run.
struct FormatCase;
void PrintTo(const FormatCase& c, std::ostream* os);
struct FormatCase {
  const char* input;  // "mono-aac": 44.1 kHz mono AAC in M4A, kept as it is; "mono-mp3": converted
  int format, fps;
  int width, height, rate, channels;
};

class VideoExportFormats : public testing::TestWithParam<FormatCase> {};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.input << " format " << c.format << " at " << c.fps; }

TEST_P(VideoExportFormats, SizeRateAndSoundFormat) {
  QUOR_REQUIRE_GL();
  const FormatCase c = GetParam();
  const std::string in = c.input;
  const fs::path input =
      in == "mono-aac"
          ? makeInput("mono.m4a", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "sine=frequency=500:sample_rate=44100:duration=0.52", "-ac", "1", "-c:a", "aac",
                                   "OUT"})
          : makeInput("mono.mp3", {"sox", "-n", "-r", "44100", "-c", "1", "OUT", "synth", "0.52", "sine", "500"});
  ASSERT_FALSE(input.empty());
  VideoExport exp;
  const VideoExport::Options o =
      optionsFor(input, "format-" + std::to_string(c.format) + "-" + in + ".mp4", c.format, c.fps);
  ASSERT_TRUE(exp.start(o)) << exp.error;
  EXPECT_EQ(exp.sampleRate, c.rate);
  EXPECT_EQ(exp.channels, c.channels);
  // Counted from the decoded samples and not from the nominal 0.52 s, because a lossy file can
  // decode to a slightly different length.
  const uint64_t audioFrames = exp.pcm.size() / uint64_t(c.channels);
  // Integer division rounded up. With 22932 audio frames at 44100 Hz and 60 fps: (1375920 + 44099)
  // / 44100 = 32, where the exact value is 31.2.
  const uint64_t expected = (uint64_t(c.fps) * audioFrames + uint64_t(c.rate) - 1) / uint64_t(c.rate);
  EXPECT_EQ(exp.totalFrames, expected);
  ASSERT_TRUE(runToEnd(exp)) << exp.error;

  const test::ProbedVideo probe = test::probeVideo(o.output);
  const test::ProbedStream* v = probe.stream("video");
  const test::ProbedStream* a = probe.stream("audio");
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->number("width"), c.width);
  EXPECT_EQ(v->number("height"), c.height);
  EXPECT_EQ(v->get("r_frame_rate"), std::to_string(c.fps) + "/1");
  EXPECT_EQ(v->get("nb_read_frames"), std::to_string(expected));
  EXPECT_EQ(a->number("sample_rate"), c.rate);
  EXPECT_EQ(a->number("channels"), c.channels);
  // The video is rounded up to whole pictures, so it may outlast the sound by less than one of
  // them.
  EXPECT_NEAR(a->number("duration"), v->number("duration"), 1.0 / c.fps);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoExportFormats,
                         testing::Values(FormatCase{"mono-aac", 1, 60, 1080, 1920, 44100, 1},
                                         FormatCase{"mono-mp3", 2, 30, 1920, 1080, 48000, 2}),
                         [](const testing::TestParamInfo<FormatCase>& i) {
                           // Test names allow no hyphens, so the input's name cannot be used.
                           // Names must also be unique: a further case with the same format and
                           // channel count would collide with one of these.
                           return std::string(i.param.format == 1 ? "Portrait60" : "Landscape30") +
                                  (i.param.channels == 1 ? "_MonoKept" : "_MonoToStereo");
                         });

TEST(VideoExport, CancelLeavesNoFile) {
  QUOR_REQUIRE_GL();
  const fs::path input = sweepWav();
  ASSERT_FALSE(input.empty());
  const VideoExport::Options o = optionsFor(input, "cancelled.mp4", 0, 30);
  {
    VideoExport exp;
    ASSERT_TRUE(exp.start(o)) << exp.error;
    EXPECT_TRUE(exp.step(0.0));  // one frame per call at the least
    EXPECT_EQ(exp.framesDone, 1u);
    exp.cancel();
    EXPECT_EQ(exp.error, "Abgebrochen");
    EXPECT_FALSE(exp.step(0.12));
    // Checked while the export object still exists, so cancel itself has to remove the file, not
    // the destructor.
    EXPECT_FALSE(fs::exists(o.output));
  }
  {
    // Destroyed while running (a new export replaces it, the program ends).
    auto exp = std::make_unique<VideoExport>();
    ASSERT_TRUE(exp->start(o)) << exp->error;
    EXPECT_TRUE(exp->step(0.0));
    exp.reset();
  }
  EXPECT_FALSE(fs::exists(o.output));
  // Looks for the name anywhere in the path, so a partial file with a prefix or suffix added would
  // be found too.
  for (const auto& e : fs::directory_iterator(workDir()))
    EXPECT_EQ(e.path().string().find("cancelled"), std::string::npos) << e.path();
}

TEST(VideoExport, CoverFromTheTagsOrBesideTheFile) {
  QUOR_REQUIRE_GL();
  // The two covers differ in both size and colour, red 64x48 in the tags and blue 40x40 beside the
  // track, so either property reveals which one was loaded.
  const fs::path red = makeInput("red.png", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "color=c=red:s=64x48", "-frames:v", "1", "OUT"});
  // The attached_pic disposition marks the PNG stream as the cover picture, not as a video track.
  const fs::path tagged = makeInput("tagged.mp3", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                   "sine=frequency=500:sample_rate=48000:duration=0.2", "-i",
                                                   red.string(), "-map", "0", "-map", "1", "-c:a", "libmp3lame",
                                                   "-c:v", "png", "-disposition:v", "attached_pic", "OUT"});
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(tagged.empty());
  const fs::path folder = workDir() / "album";
  // makeInput creates only the working folder itself, so this subfolder must exist before a file
  // is generated into it.
  fs::create_directories(folder);
  fs::copy_file(sweepWav(), folder / "track.wav", fs::copy_options::overwrite_existing);
  const fs::path blue = makeInput("album/Folder.png", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
                                                       "-i", "color=c=blue:s=40x40", "-frames:v", "1", "OUT"});
  ASSERT_FALSE(blue.empty());

  struct Case {
    fs::path input;
    int width, height;
    bool redMost;
  };
  for (const Case& c : {Case{tagged, 64, 48, true}, Case{folder / "track.wav", 40, 40, false}}) {
    SCOPED_TRACE(c.input.string());
    VideoExport exp;
    ASSERT_TRUE(exp.start(optionsFor(c.input, "cover.mp4", 0, 30))) << exp.error;
    EXPECT_NE(exp.coverTexture.get(), 0u);
    EXPECT_EQ(exp.coverWidth, c.width);
    EXPECT_EQ(exp.coverHeight, c.height);
    const Color3 p = exp.palette[0];
    // The expected channel must exceed both others: red is compared with the larger of blue and
    // green, blue with the larger of red and green.
    EXPECT_GT(c.redMost ? p.r : p.b, std::max(c.redMost ? p.b : p.r, p.g)) << p.r << " " << p.g << " " << p.b;
  }
  // red.png lies in the same folder as this sweep and must not be picked up as its cover. Without
  // a cover the first palette colour is white.
  VideoExport plain;
  ASSERT_TRUE(plain.start(optionsFor(sweepWav(), "cover.mp4", 0, 30))) << plain.error;
  EXPECT_EQ(plain.coverTexture.get(), 0u);
  EXPECT_EQ(plain.palette[0], (Color3{1, 1, 1}));
}

// Writes through the real encoder but fails the fourth picture, as a full
// disk would.
class FailingEncoder final : public VideoEncoder {
 public:
  bool open(const fs::path& path, const EncoderSettings& s) override { return inner->open(path, s); }
  bool writeVideoFrame(const uint8_t* pixels) override {
    // Only the fourth call fails; a fifth would reach the real encoder again. The export therefore
    // has to stop by itself, or its frame count would go on rising.
    if (++frames == 4) {
      message = "Bild konnte nicht kodiert werden";
      return false;
    }
    return inner->writeVideoFrame(pixels);
  }
  bool writeAudio(const int16_t* samples, uint64_t n) override { return inner->writeAudio(samples, n); }
  bool finish() override { return inner->finish(); }
  // The injected message takes precedence; until it is set, the real encoder's errors come
  // through.
  const std::string& error() const override { return message.empty() ? inner->error() : message; }
  std::unique_ptr<VideoEncoder> inner = createVideoEncoder();
  int frames = 0;
  std::string message;
};

TEST(VideoExport, EncoderFailureEndsTheExportWithItsMessage) {
  QUOR_REQUIRE_GL();
  const fs::path input = sweepWav();
  ASSERT_FALSE(input.empty());
  const VideoExport::Options o = optionsFor(input, "failing.mp4", 0, 30);
  VideoExport exp;
  // Set before start, so that the export runs on this encoder from its first picture.
  exp.makeEncoder = [] { return std::make_unique<FailingEncoder>(); };
  ASSERT_TRUE(exp.start(o)) << exp.error;
  // Ten seconds leave room for several pictures in one call, so the failure at the fourth is
  // reached within this step.
  EXPECT_FALSE(exp.step(10.0));
  // Only pictures the encoder accepted are counted, so the failed fourth is left out.
  EXPECT_EQ(exp.framesDone, 3u);
  EXPECT_EQ(exp.error, "Bild konnte nicht kodiert werden");
  EXPECT_FALSE(exp.step(10.0));  // stays stopped, the first error kept
  EXPECT_EQ(exp.framesDone, 3u);
  // Cancelling after a failure must not replace the message with the one for cancelling.
  exp.cancel();
  EXPECT_EQ(exp.error, "Bild konnte nicht kodiert werden");
  EXPECT_FALSE(fs::exists(o.output));
}

// The real encoder behind a pause per picture: a stand-in for a slow machine.
class SlowEncoder final : public VideoEncoder {
 public:
  explicit SlowEncoder(int ms) : pause(ms) {}
  bool open(const fs::path& path, const EncoderSettings& s) override { return inner->open(path, s); }
  bool writeVideoFrame(const uint8_t* pixels) override {
    // sleep_for waits at least this long, so the pause is a lower bound and the limits on pictures
    // per step hold on a busy machine too.
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    return inner->writeVideoFrame(pixels);
  }
  bool writeAudio(const int16_t* samples, uint64_t n) override { return inner->writeAudio(samples, n); }
  bool finish() override { return inner->finish(); }
  const std::string& error() const override { return inner->error(); }
  std::unique_ptr<VideoEncoder> inner = createVideoEncoder();
  int pause;
};

TEST(VideoExport, StepKeepsToItsBudget) {
  QUOR_REQUIRE_GL();
  const fs::path input = sweepWav();
  ASSERT_FALSE(input.empty());
  // Frames of at least 50 ms: a third frame would end beyond 0.12 s.
  // Frames of at least 200 ms: still one frame per call.
  for (const int pause : {50, 200}) {
    VideoExport exp;
    exp.makeEncoder = [pause] { return std::make_unique<SlowEncoder>(pause); };
    ASSERT_TRUE(exp.start(optionsFor(input, "slow.mp4", 0, 30))) << exp.error;
    // Three calls finish at most 6 of the 91 pictures, so the export is still running and step has
    // to return true.
    for (int call = 0; call < 3; ++call) {
      const uint64_t before = exp.framesDone;
      EXPECT_TRUE(exp.step(0.12));
      EXPECT_GE(exp.framesDone - before, 1u);
      EXPECT_LE(exp.framesDone - before, pause >= 120 ? 1u : 2u) << "pause " << pause;
    }
  }
}

TEST(VideoExport, UndecodableInputsAreRefused) {
  QUOR_REQUIRE_GL();
  const fs::path garbage = test::writeFixtureBytes("garbage.wav", std::vector<unsigned char>(5000, 0x5a));
  const fs::path cut = [] {
    // A WAV header that promises far more data than there is.
    std::vector<unsigned char> bytes = test::readFileBytes(test::audioFixture("tone.wav"));
    // In a plain PCM WAV the header takes 44 bytes, so the cut leaves no samples behind it.
    bytes.resize(44);
    return test::writeFixtureBytes("header-only.wav", bytes);
  }();
  // Unlike the garbage, this is a well-formed file. It is mono AAC like the input the format test
  // accepts, but at 96 kHz.
  const fs::path hiRes = makeInput("hires.m4a", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                 "sine=frequency=500:sample_rate=96000:duration=0.3", "-c:a", "aac",
                                                 "OUT"});
  ASSERT_FALSE(hiRes.empty());
  for (const fs::path& input : {workDir() / "missing.wav", garbage, cut, hiRes}) {
    SCOPED_TRACE(input.string());
    VideoExport exp;
    const VideoExport::Options o = optionsFor(input, "refused.mp4", 0, 30);
    EXPECT_FALSE(exp.start(o));
    EXPECT_EQ(exp.error, "Die Datei lässt sich nicht für den Export dekodieren.");
    // An export that never started must answer step with false as well.
    EXPECT_FALSE(exp.step(0.12));
    EXPECT_FALSE(fs::exists(o.output));
  }
}

TEST(VideoExport, TooLongInputIsNamedAsSuch) {
  QUOR_REQUIRE_GL();
  // The 3 s sweep against a limit of one second of sound stands in for a
  // ten-hour file against the real one.
  VideoExport exp;
  // 384000 bytes, while the sweep needs 144480 * 2 * 4 = 1155840.
  exp.maxPcmBytes = 48000 * 2 * sizeof(float);
  const VideoExport::Options o = optionsFor(sweepWav(), "too-long.mp4", 0, 30);
  EXPECT_FALSE(exp.start(o));
  EXPECT_EQ(exp.error, "Die Datei ist zu lang für den Export.");
  // Sound decoded before the limit was hit must not stay in memory.
  EXPECT_TRUE(exp.pcm.empty());
  EXPECT_FALSE(fs::exists(o.output));
}

}  // namespace
}  // namespace quor
