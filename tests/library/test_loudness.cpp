// The loudness meter on signals in the style of EBU Tech 3341, against
// libebur128 (integrated mode) and FFmpeg's ebur128 filter, and the library's
// background measurement end to end.
#include "library/Library.h"

#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "TagFixtures.h"
#include "app/base/Log.h"
#include "audio/DecodeFile.h"

#include <gtest/gtest.h>

#include <ebur128.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace quor {
namespace {
namespace fs = std::filesystem;

// Made once, on the first call. The signals in it outlive a single test, so later calls and tests
// use them again.
const fs::path& workDir() {
  static const fs::path dir = [] {
    fs::path d = test::audioFixtureDir() / "loudness";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The source holds sox synth arguments, such as "sine 1000". The gain is applied to that output,
// so -23 puts the sine's peak at -23 dB below full scale.
struct Segment { double seconds; const char* source; double gainDb; };

// A signal of segments (sox), stored as .wav/.flac (24 bit) or .mp3 (lame).
fs::path makeSignal(const std::string& name, int rate, int channels, const std::vector<Segment>& segs,
                    const char* remix = nullptr) {
  // The name is the only key of this cache: rate, channels, segments and remix are not compared
  // with an existing file. One name must therefore stand for one signal, as fullscale.wav does in
  // two tests.
  const fs::path out = workDir() / name;
  if (fs::exists(out)) return out;
  std::vector<std::string> parts;
  for (size_t i = 0; i < segs.size(); ++i) {
    const fs::path part = workDir() / (name + "." + std::to_string(i) + ".wav");
    // -R keeps sox's random numbers the same from run to run, so the pink noise is repeatable.
    std::vector<std::string> a = {"sox", "-R", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                                  "-b", "24", part.string(), "synth", std::to_string(segs[i].seconds)};
    // The tools take a list of arguments, so each word must be its own entry: "sine 1000" becomes
    // "sine" and "1000".
    std::istringstream src(segs[i].source);
    for (std::string w; src >> w;) a.push_back(w);
    a.insert(a.end(), {"gain", std::to_string(segs[i].gainDb)});
    // Comes after the gain in the effect chain. "1 0" keeps the first channel as the left one and
    // makes the right one silent.
    if (remix) {
      a.push_back("remix");
      std::istringstream r(remix);
      for (std::string w; r >> w;) a.push_back(w);
    }
    // An empty path is the sign of failure here and below; the tests check for it before they
    // measure.
    if (!test::runTool(a)) return {};
    parts.push_back(part.string());
  }
  const std::string ext = out.extension().string();
  // For a .wav target the joined file is the result itself. Otherwise it is the encoder's input,
  // for example steps-72.flac.all.wav.
  const fs::path wav = ext == ".wav" ? out : workDir() / (name + ".all.wav");
  // Given several inputs, sox joins them in order: segments of 3, 6 and 3 s give one signal of 12
  // s.
  std::vector<std::string> cat = {"sox"};
  cat.insert(cat.end(), parts.begin(), parts.end());
  cat.push_back(wav.string());
  if (!test::runTool(cat)) return {};
  if (ext == ".flac" && !test::runTool({"flac", "--silent", "-f", "-o", out.string(), wav.string()})) return {};
  if (ext == ".mp3" && !test::runTool({"lame", "--quiet", "-b", "320", wav.string(), out.string()})) return {};
  return out;
}

// libebur128 in integrated mode: a mono file as dual mono, channels past
// two unused.
double ebur128Reference(const fs::path& file) {
  // libsndfile wants the format field zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
  if (!sf) return NAN;
  ebur128_state* st = ebur128_init(unsigned(info.channels), unsigned(info.samplerate), EBUR128_MODE_I);
  if (info.channels == 1) ebur128_set_channel(st, 0, EBUR128_DUAL_MONO);
  // For the six-channel file this leaves channels 0 and 1 to count and drops 2 to 5.
  for (int c = 2; c < info.channels; ++c) ebur128_set_channel(st, unsigned(c), EBUR128_UNUSED);
  // sf_readf_float counts frames, not single samples, so the buffer needs 4096 floats for each
  // channel.
  std::vector<float> buf(4096 * size_t(info.channels));
  for (sf_count_t n; (n = sf_readf_float(sf, buf.data(), 4096)) > 0;) ebur128_add_frames_float(st, buf.data(), size_t(n));
  // Stays NaN if no loudness can be computed, which the caller's isnan check turns into a failed
  // test.
  double l = NAN;
  ebur128_loudness_global(st, &l);
  ebur128_destroy(&st);
  sf_close(sf);
  return l;
}

// FFmpeg's ebur128 filter: the last integrated value it prints.
double ffmpegReference(const fs::path& file) {
  // The filter attaches its running loudness to the audio frames, and ametadata prints the
  // integrated value to standard output, where it is picked up as text.
  const std::string out = test::toolOutput({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-af",
                                            "ebur128=peak=none:dualmono=true:metadata=1,ametadata=print:key=lavfi.r128.I:file=-",
                                            "-f", "null", "-"});
  // The value is a running one, so only the last covers the whole file. The 13 skips the key and
  // its equals sign; atof stops at the end of the line.
  const size_t at = out.rfind("lavfi.r128.I=");
  return at == std::string::npos ? NAN : std::atof(out.c_str() + at + 13);
}

// The meter can only be made once rate and channels are known, so the format callback must run
// before the first samples arrive. Gating needs every block and is done at the end.
double ourLoudness(const fs::path& file) {
  std::unique_ptr<LoudnessMeter> meter;
  uint32_t rate = 0, channels = 0;
  const bool ok = decodeFile(
      file, rate, channels, [&](uint32_t r, uint32_t c) { meter = makeLoudnessMeter(r, c); },
      [&](const float* s, uint64_t n) {
        meter->addSamples(s, n);
        return true;
      });
  // NaN makes a later EXPECT_NEAR fail, so a file that did not decode cannot pass as a match.
  return ok && meter ? integratedLoudness(meter->blocks) : NAN;
}

TEST(Loudness, AgreesWithLibebur128AndFfmpeg) {
  struct Case {
    const char* name;
    int rate, channels;
    std::vector<Segment> segs;
    const char* remix;
    bool ffmpeg;  // FFmpeg weights every channel: only up to two compare
  };
  // The steps exercise the gates: the -72 dB parts, for example, lie below the absolute gate at
  // -70.
  const Case cases[] = {
      {"sine-23.wav", 48000, 2, {{10, "sine 1000", -23}}, nullptr, true},
      {"sine-33.flac", 44100, 2, {{10, "sine 1000", -33}}, nullptr, true},
      {"steps-36-23-36.wav", 48000, 2, {{3, "sine 1000", -36}, {6, "sine 1000", -23}, {3, "sine 1000", -36}}, nullptr, true},
      {"steps-72.flac", 48000, 2,
       {{2, "sine 1000", -72}, {2, "sine 1000", -36}, {4, "sine 1000", -23}, {2, "sine 1000", -36}, {2, "sine 1000", -72}},
       nullptr, true},
      {"steps-26-20-26.mp3", 44100, 2, {{3, "sine 1000", -26}, {3, "sine 1000", -20}, {3, "sine 1000", -26}}, nullptr, true},
      {"left-only.wav", 48000, 2, {{6, "sine 1000", -20}}, "1 0", true},
      {"mono.wav", 48000, 1, {{6, "sine 1000", -23}}, nullptr, true},
      {"pink.mp3", 44100, 2, {{8, "pinknoise", -18}}, nullptr, true},
      {"pink51.flac", 48000, 6, {{6, "pinknoise", -20}}, nullptr, false},
      {"rate6k.wav", 6000, 2, {{6, "sine 1000", -23}}, nullptr, true},
      {"fullscale.wav", 44100, 2, {{5, "sine 1000", 0}}, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path f = makeSignal(c.name, c.rate, c.channels, c.segs, c.remix);
    ASSERT_FALSE(f.empty());
    const bool mp3 = f.extension() == ".mp3";
    const double ours = ourLoudness(f), ref = ebur128Reference(f);
    ASSERT_FALSE(std::isnan(ref));
    // MP3 gets twice the tolerance, since decoders may differ slightly in the samples they
    // produce.
    EXPECT_NEAR(ours, ref, mp3 ? 0.2 : 0.1) << "against libebur128";
    if (c.ffmpeg) {
      const double ff = ffmpegReference(f);
      ASSERT_FALSE(std::isnan(ff));
      EXPECT_NEAR(ours, ff, mp3 ? 0.2 : 0.1) << "against ffmpeg";
    }
  }
  // The mono file measures as its signal in both channels; one channel alone
  // is about 3 dB quieter.
  const double both = ourLoudness(makeSignal("both-20.wav", 48000, 2, {{6, "sine 1000", -20}}));
  EXPECT_NEAR(ourLoudness(makeSignal("mono-20.wav", 48000, 1, {{6, "sine 1000", -20}})), both, 0.01);
  // Needs the file the loop above has made. Half the power is 10 * log10(2) = 3.01 dB less.
  EXPECT_NEAR(ourLoudness(workDir() / "left-only.wav"), both - 3.01, 0.05);
}

TEST(Loudness, GatingEdges) {
  EXPECT_EQ(integratedLoudness({}), -70.0);
  // Even the largest block is too quiet: -0.691 + 10 * log10(1e-9) = -90.691.
  EXPECT_EQ(integratedLoudness({0.f, 0.f, 1e-9f}), -70.0) << "nothing above the absolute gate";
  // One loud block and many 20 dB quieter: the relative gate drops the quiet ones.
  std::vector<float> blocks(50, 0.001f);
  blocks.push_back(1.0f);
  // The mean of all 51 blocks is 1.05 / 51, about -17.6, so the relative gate lies near -27.6. The
  // quiet blocks at -30.7 fall below it, and the loud one alone gives -0.691.
  EXPECT_NEAR(integratedLoudness(blocks), -0.691, 1e-9);
  auto meter = makeLoudnessMeter(44100, 2);
  // 4410 frames are 100 ms at 44100 Hz; four such steps in two interleaved channels. addSamples
  // counts frames, not floats.
  std::vector<float> frames(4410 * 4 * 2, 0.5f);
  meter->addSamples(frames.data(), 4410 * 4 - 1);
  EXPECT_TRUE(meter->blocks.empty()) << "the first block ends after 400 ms";
  // The single frame completes the block, so the meter must carry a partial block over from one
  // call to the next.
  meter->addSamples(frames.data(), 1);
  EXPECT_EQ(meter->blocks.size(), 1u);
  meter->addSamples(frames.data(), 4410);
  EXPECT_EQ(meter->blocks.size(), 2u) << "then one every 100 ms";
}

// Polls for about 30 s (6000 times 5 ms), then checks one last time, so a hung worker fails the
// test instead of blocking it.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST(Loudness, LibraryMeasuresTracksWithoutATrackGain) {
  const fs::path root = test::makeScratchDir("library-measure");
  const fs::path music = root / "music";
  fs::create_directories(music);
  const fs::path quiet = makeSignal("lib-33.flac", 44100, 2, {{6, "sine 1000", -33}});
  const fs::path loud = makeSignal("fullscale.wav", 44100, 2, {{5, "sine 1000", 0}});
  const fs::path silent = makeSignal("silent.wav", 44100, 2, {{2, "sine 1000", -120}});
  ASSERT_FALSE(quiet.empty() || loud.empty() || silent.empty());
  fs::copy_file(quiet, music / "quiet.flac");
  fs::copy_file(loud, music / "loud.wav");
  fs::copy_file(silent, music / "silent.wav");
  // An album gain alone must not exempt a track from measuring.
  ASSERT_TRUE(test::runTool({"metaflac", "--set-tag=REPLAYGAIN_ALBUM_GAIN=-3.00 dB", (music / "quiet.flac").string()}));
  fs::copy_file(test::tagFixture("tagged.flac"), music / "tagged.flac");  // carries a track gain
  // Damaged beyond decoding, but no text: the library lists it.
  std::ofstream(music / "broken.mp3") << std::string(5000, '\0');

  Library lib(root / "data");
  lib.addFolder(music);
  // The tracks must be listed before measuring starts, or the count of four below would not hold.
  ASSERT_TRUE(waitFor([&] { return !lib.isScanning(); }));
  lib.startMeasure();
  EXPECT_EQ(lib.measureRemaining(), 0) << "not allowed yet";
  lib.measureEnabled = true;
  // The worker counts down at once, so the count is read from its log line.
  const fs::path logFile = root / "log.txt";
  // Opened before the worker starts, so that its closing line cannot be missed.
  openLogFile(logFile);
  lib.startMeasure();
  EXPECT_LE(lib.measureRemaining(), 4);
  ASSERT_TRUE(waitFor([&] { return lib.measureRemaining() == 0; }));
  lib.stopMeasurement();
  closeLogFile();
  {
    std::ifstream in(logFile);
    std::stringstream text;
    text << in.rdbuf();
    // The four are quiet, loud, silent and broken: a file that cannot be decoded counts as well.
    EXPECT_NE(text.str().find("Lautstärke-Ausgleich: 4 Titel gemessen\n"), std::string::npos)
        << "everything but the track with a track gain: " << text.str();
  }
  const auto snap = lib.snapshot();
  auto gainOf = [&](const char* name) { return findTrack(*snap, music / name)->measuredGain; };
  // Must stay an ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(gainOf("quiet.flac"));
  // The gain lifts or lowers a track to -18: a file near -33 gets about +15 dB, one near 0 about
  // -18 dB.
  EXPECT_NEAR(*gainOf("quiet.flac"), -18.0 - ebur128Reference(music / "quiet.flac"), 0.1);
  EXPECT_NEAR(*gainOf("loud.wav"), -18.0 - ebur128Reference(music / "loud.wav"), 0.1);
  // Loudness bottoms out at -70, which would ask for -18 + 70 = 52 dB without the limit.
  EXPECT_EQ(gainOf("silent.wav"), 20.0f) << "silence is clamped to +20 dB";
  EXPECT_EQ(gainOf("broken.mp3"), 0.0f) << "an undecodable file gets 0 dB";
  EXPECT_FALSE(gainOf("tagged.flac").has_value());

  // The gains reach library.tsv; a second run finds nothing to do.
  lib.save();
  Library again(root / "data");
  // Compared exactly: the gain must survive being saved and loaded without rounding.
  EXPECT_EQ(findTrack(*again.snapshot(), music / "quiet.flac")->measuredGain, gainOf("quiet.flac"));
  again.measureEnabled = true;
  again.startMeasure();
  // Zero also shows that the 0 dB of the broken file counts as a result, so it is not tried again
  // on each start.
  EXPECT_EQ(again.measureRemaining(), 0);
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace quor
