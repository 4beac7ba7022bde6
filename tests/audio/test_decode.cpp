// The decoders against FFmpeg's own decode of the same files, lengths and
// seeks, decodeFile's stretches and conversions, and damaged input.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "AudioFixtures.h"
#include "audio/AacDecoder.h"
#include "audio/DecodeFile.h"
#include "audio/Decoder.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::audioFixture;

struct Pcm {
  uint32_t rate = 0;
  uint32_t channels = 0;
  std::vector<float> samples;
  uint64_t frames() const { return channels ? samples.size() / channels : 0; }
};

Pcm decodeAll(const fs::path& path, std::string* error = nullptr, double start = 0, double length = 0,
              uint32_t wantRate = 0, uint32_t wantChannels = 0, uint64_t* maxBlock = nullptr) {
  Pcm pcm;
  uint32_t rate = 0, channels = 0;
  const bool ok = decodeFile(
      path, rate, channels, [&](uint32_t r, uint32_t c) { pcm.rate = r, pcm.channels = c; },
      [&](const float* f, uint64_t n) {
        if (maxBlock) *maxBlock = std::max(*maxBlock, n);
        pcm.samples.insert(pcm.samples.end(), f, f + n * channels);
        return true;
      },
      start, length, wantRate, wantChannels, error);
  if (!ok) pcm.rate = 0;
  return pcm;
}

// The offset (in frames, of b against a) that lines the two up best, judged
// on a stretch in the middle.
int bestOffset(const std::vector<float>& a, const std::vector<float>& b, uint32_t ch, int range) {
  const int64_t frames = int64_t(std::min(a.size(), b.size()) / ch);
  const int64_t mid = frames / 2, len = 2048;
  double best = 1e300;
  int bestOff = 0;
  for (int off = -range; off <= range; ++off) {
    double err = 0;
    for (int64_t i = mid; i < mid + len; ++i) {
      const int64_t j = i + off;
      if (j < 0 || j >= int64_t(b.size() / ch)) {
        err = 1e300;
        break;
      }
      for (uint32_t k = 0; k < ch; ++k) {
        const double d = a[size_t(i) * ch + k] - b[size_t(j) * ch + k];
        err += d * d;
      }
    }
    if (err < best) best = err, bestOff = off;
  }
  return bestOff;
}

struct Compared {
  double maxError = 0;
  double rmsError = 0;
};

Compared compare(const std::vector<float>& a, const std::vector<float>& b, uint32_t ch, int offset, size_t skipEdge) {
  Compared c;
  const int64_t fa = int64_t(a.size() / ch), fb = int64_t(b.size() / ch);
  double sum = 0;
  int64_t count = 0;
  for (int64_t i = int64_t(skipEdge); i < fa - int64_t(skipEdge); ++i) {
    const int64_t j = i + offset;
    if (j < 0 || j >= fb) continue;
    for (uint32_t k = 0; k < ch; ++k) {
      const double d = std::fabs(double(a[size_t(i) * ch + k]) - b[size_t(j) * ch + k]);
      c.maxError = std::max(c.maxError, d);
      sum += d * d;
      ++count;
    }
  }
  c.rmsError = count ? std::sqrt(sum / double(count)) : 1e9;
  return c;
}

struct FormatCase {
  const char* fixture;
  bool exact;           // lossless: bit for bit the same as FFmpeg
  uint32_t rate;
  uint32_t channels;
  uint64_t frames;      // expected decoded length, 0: not checked
  bool lengthKnown;     // the decoder reports a length up front
};

const FormatCase kFormats[] = {
    {"tone.wav", true, 44100, 2, 132300, true},
    {"tone.flac", true, 44100, 2, 132300, true},
    {"tone24.flac", true, 48000, 1, 96000, true},
    {"tone-alac.m4a", true, 44100, 2, 132300, true},
    {"tone.mp3", false, 44100, 2, 132300, true},  // gapless: exactly the WAV's length
    {"tone.ogg", false, 44100, 2, 132300, true},
    {"tone.opus", false, 48000, 2, 144000, true},
    {"tone-aac.m4a", false, 44100, 2, 132300, true},
    {"tone-aac.mp4", false, 44100, 2, 132300, true},
    {"tone.aac", false, 44100, 2, 0, false},  // ADTS carries no length
};

class DecoderFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecoderFormats, DecodesLikeFfmpeg) {
  const FormatCase& fc = GetParam();
  const fs::path path = audioFixture(fc.fixture);
  ASSERT_FALSE(path.empty()) << "fixture " << fc.fixture << " could not be made";
  std::string error;
  uint64_t maxBlock = 0;
  const Pcm ours = decodeAll(path, &error, 0, 0, 0, 0, &maxBlock);
  ASSERT_EQ(ours.rate, fc.rate) << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(ours.channels, fc.channels);
  EXPECT_LE(maxBlock, 4096u);
  if (fc.frames) {
    EXPECT_EQ(ours.frames(), fc.frames);
  }

  const std::vector<float> ref = test::ffmpegDecode(path);
  ASSERT_FALSE(ref.empty());
  if (fc.exact) {
    ASSERT_EQ(ours.samples.size(), ref.size());
    EXPECT_TRUE(std::equal(ours.samples.begin(), ours.samples.end(), ref.begin())) << "samples differ";
    return;
  }
  const int offset = bestOffset(ours.samples, ref, ours.channels, 3000);
  const Compared c = compare(ours.samples, ref, ours.channels, offset, 2048);
  RecordProperty("offset", offset);
  EXPECT_LT(c.rmsError, 2e-3) << "offset " << offset;
  EXPECT_LT(c.maxError, 2e-2) << "offset " << offset;
  // Both remove the encoder delay, so they agree on where frame 0 is.
  EXPECT_EQ(offset, 0);
}

TEST_P(DecoderFormats, LengthAndSeeksLandOnTheFrame) {
  const FormatCase& fc = GetParam();
  const fs::path path = audioFixture(fc.fixture);
  ASSERT_FALSE(path.empty());
  std::string error;
  auto dec = decode::openDecoder(path, error);
  ASSERT_TRUE(dec) << error;
  const uint32_t ch = dec->format().channels;
  std::vector<float> whole;
  std::vector<float> buf(4096 * ch);
  for (;;) {
    const decode::ReadResult r = dec->read(buf.data(), 4096);
    whole.insert(whole.end(), buf.begin(), buf.begin() + long(r.frames * ch));
    if (r.atEnd) break;
  }
  ASSERT_TRUE(dec->error().empty()) << dec->error();
  const uint64_t total = whole.size() / ch;
  if (fc.lengthKnown) {
    EXPECT_EQ(dec->length(), total);
  }
  EXPECT_EQ(dec->cursor(), total);
  // After the end: nothing, again and again, until a seek.
  EXPECT_EQ(dec->read(buf.data(), 16).frames, 0u);
  EXPECT_TRUE(dec->read(buf.data(), 16).atEnd);

  for (uint64_t target : {uint64_t(12345), uint64_t(0), total / 2 + 7, total - 100}) {
    ASSERT_TRUE(dec->seek(target)) << dec->error();
    EXPECT_EQ(dec->cursor(), target);
    const decode::ReadResult r = dec->read(buf.data(), 1000);
    const uint64_t expect = std::min<uint64_t>(1000, total - target);
    ASSERT_EQ(r.frames, expect) << "seek to " << target;
    if (fc.exact) {
      EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + long(expect * ch), whole.begin() + long(target * ch)))
          << "seek to " << target;
      continue;
    }
    // The first packet of a raw AAC stream is the encoder's priming: nothing
    // there to line up with.
    if (target < 2048) continue;
    // Lossy decoders restart from an earlier packet and some (Opus, AAC)
    // fill noise bands from a random state, so the samples differ a little;
    // the landing frame still lines up far better than its neighbours.
    auto rms = [&](uint32_t c, int64_t off) {
      double sum = 0;
      for (size_t i = 0; i < expect; ++i) {
        const int64_t j = int64_t(target + i) + off;
        if (j < 0 || j >= int64_t(total)) return 1e9;
        const double d = buf[i * ch + c] - whole[size_t(j) * ch + c];
        sum += d * d;
      }
      return std::sqrt(sum / double(expect));
    };
    bool clear = false;
    for (uint32_t c = 0; c < ch; ++c) {
      const double here = rms(c, 0), beside = std::min(rms(c, -1), rms(c, 1));
      EXPECT_LE(here, beside) << "seek to " << target << ", channel " << c;
      clear = clear || here < 0.6 * beside || beside < 1e-6;
    }
    EXPECT_TRUE(clear) << "seek to " << target;
  }
}

INSTANTIATE_TEST_SUITE_P(All, DecoderFormats, ::testing::ValuesIn(kFormats), [](const auto& info) {
  std::string n = info.param.fixture;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(OggSeek, VorbisLandsBitExactAfterTheEnd) {
  // Vorbis decodes deterministically, so a seek gives exactly the samples of
  // the whole decode, also when the jump comes after reading to the end and
  // lands on the last pages (short blocks, the trimmed final packet).
  std::string error;
  auto dec = decode::openDecoder(audioFixture("tone.ogg"), error);
  ASSERT_TRUE(dec) << error;
  const uint32_t ch = dec->format().channels;
  std::vector<float> whole, buf(4096 * ch);
  for (decode::ReadResult r; !r.atEnd;) {
    r = dec->read(buf.data(), 4096);
    whole.insert(whole.end(), buf.begin(), buf.begin() + long(r.frames * ch));
  }
  const uint64_t total = whole.size() / ch;
  for (uint64_t target : {total - 1, total - 700, total - 3000, uint64_t(1), uint64_t(4100), total / 3, total - 5}) {
    ASSERT_TRUE(dec->seek(target)) << dec->error();
    const decode::ReadResult r = dec->read(buf.data(), 1500);
    ASSERT_EQ(r.frames, std::min<uint64_t>(1500, total - target)) << "seek to " << target;
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + long(r.frames * ch), whole.begin() + long(target * ch)))
        << "seek to " << target;
    // Read on to the end before the next jump.
    for (decode::ReadResult rest = r; !rest.atEnd;) rest = dec->read(buf.data(), 4096);
  }
}

TEST(Mp3Gapless, EncoderDelayIsRemoved) {
  // The decoded MP3 lines up with its source WAV at offset 0 and has its
  // length: no encoder delay in front, no padding behind.
  const Pcm wav = decodeAll(audioFixture("tone.wav"));
  const Pcm mp3 = decodeAll(audioFixture("tone.mp3"));
  ASSERT_EQ(mp3.frames(), wav.frames());
  EXPECT_EQ(bestOffset(wav.samples, mp3.samples, 2, 3000), 0);
  // The sine channel survives the encoder closely at that offset.
  double err = 0;
  for (size_t i = 4096; i < wav.frames() - 4096; ++i) err = std::max(err, double(std::fabs(wav.samples[i * 2] - mp3.samples[i * 2])));
  EXPECT_LT(err, 0.05);
}

TEST(DecodeFile, StretchStartsAndEndsOnTheFrame) {
  for (const char* name : {"tone.wav", "tone.flac", "tone-alac.m4a"}) {
    const Pcm whole = decodeAll(audioFixture(name));
    const Pcm part = decodeAll(audioFixture(name), nullptr, 1.25, 0.5);
    ASSERT_EQ(part.frames(), 22050u) << name;
    const size_t from = size_t(44100 * 1.25) * 2;
    EXPECT_TRUE(std::equal(part.samples.begin(), part.samples.end(), whole.samples.begin() + long(from))) << name;
  }
  // A stretch that runs past the end stops at the end; a start beyond the
  // end gives nothing and is no error.
  EXPECT_EQ(decodeAll(audioFixture("tone.wav"), nullptr, 2.5, 10).frames(), 22050u);
  std::string error;
  uint32_t rate = 0, ch = 0;
  int blocks = 0;
  EXPECT_TRUE(decodeFile(audioFixture("tone.wav"), rate, ch, {}, [&](const float*, uint64_t) { return ++blocks, true; },
                         5.0, 1.0, 0, 0, &error));
  EXPECT_EQ(blocks, 0);
  EXPECT_EQ(rate, 44100u);
}

TEST(DecodeFile, ConvertsToTheAskedFormat) {
  // 48 kHz mono to 44.1 kHz stereo and 44.1 kHz stereo to 48 kHz stereo.
  uint64_t maxBlock = 0;
  const Pcm up = decodeAll(audioFixture("tone24.flac"), nullptr, 0, 0, 44100, 2, &maxBlock);
  EXPECT_EQ(up.rate, 44100u);
  EXPECT_EQ(up.channels, 2u);
  EXPECT_NEAR(double(up.frames()), 88200.0, 2.0);
  EXPECT_LE(maxBlock, 4096u);
  const Pcm aac = decodeAll(audioFixture("tone-aac.m4a"), nullptr, 0, 1.0, 48000, 2);
  EXPECT_EQ(aac.rate, 48000u);
  EXPECT_EQ(aac.frames(), 48000u);
  // The 1 kHz sine keeps its frequency: count upward zero crossings.
  int crossings = 0;
  for (size_t i = 2; i < up.frames(); ++i)
    if (up.samples[(i - 1) * 2] < 0 && up.samples[i * 2] >= 0) ++crossings;
  EXPECT_NEAR(crossings, 2000, 2);
}

TEST(DecodeFile, RefusedBlockStopsWithFalse) {
  uint32_t rate = 0, ch = 0;
  int calls = 0;
  std::string error;
  EXPECT_FALSE(decodeFile(audioFixture("tone.flac"), rate, ch, {}, [&](const float*, uint64_t) { return ++calls, false; },
                          0, 0, 0, 0, &error));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(error.empty());
}

TEST(DecodeFile, Extensions) {
  struct Case {
    const char* path;
    bool supported;
    bool mediaFoundation;
  };
  const Case cases[] = {{"a.mp3", true, false},   {"a.MP3", true, false},  {"a.flac", true, false},
                        {"a.wav", true, false},   {"a.ogg", true, false},  {"a.oga", true, false},
                        {"a.opus", true, false},  {"a.m4a", true, true},   {"a.M4A", true, true},
                        {"a.MP4", true, true},    {"a.aac", true, true},   {"a.m4b", false, false},
                        {"a.aac.bak", false, false}, {"mp3", false, false}, {"dir.mp3/a", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(isSupportedAudioFile(c.path), c.supported) << c.path;
    EXPECT_EQ(isMediaFoundationType(c.path), c.mediaFoundation) << c.path;
  }
}

TEST(AacDecoder, DataSourceReadsTheFile) {
  std::string error;
  auto dec = createAacDecoder(audioFixture("tone-alac.m4a"), &error);
  ASSERT_TRUE(dec) << error;
  ASSERT_NE(dec->dataSource(), nullptr);
  EXPECT_EQ(dec->dataSource()->length(), 132300u);
  EXPECT_FALSE(createAacDecoder(audioFixture("tone.wav"), &error));
  EXPECT_NE(error.find("AAC: Datei lässt sich nicht öffnen"), std::string::npos) << error;
}

// [Damaged input] Every kind of broken file gives a German message and false;
// none crashes or hangs.

std::vector<unsigned char> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> b(n);
  for (auto& c : b) c = static_cast<unsigned char>(rng());
  return b;
}

struct BadFile {
  std::string name;
  std::vector<unsigned char> bytes;
  const char* expect;  // part of the message
};

TEST(DecodeFile, DamagedFilesFailWithAMessage) {
  struct Source {
    const char* fixture;
    const char* ext;
  };
  const Source sources[] = {{"tone.mp3", ".mp3"},     {"tone.flac", ".flac"},        {"tone.wav", ".wav"},
                            {"tone.ogg", ".ogg"},     {"tone.ogg", ".oga"},          {"tone.opus", ".opus"},
                            {"tone-aac.m4a", ".m4a"}, {"tone-alac.m4a", ".mp4"},     {"tone.aac", ".aac"}};
  std::vector<BadFile> bad;
  int n = 0;
  for (const Source& s : sources) {
    const std::vector<unsigned char> good = test::readFileBytes(audioFixture(s.fixture));
    ASSERT_GT(good.size(), 4096u) << s.fixture;
    const std::string base = "bad" + std::to_string(n++);
    bad.push_back({base + "-empty" + s.ext, {}, "leer"});
    bad.push_back({base + "-random" + s.ext, randomBytes(50000, uint32_t(n)), "Kein lesbares Audioformat"});
    bad.push_back({base + "-cut" + s.ext, std::vector<unsigned char>(good.begin(), good.begin() + long(good.size() / 2)), ""});
    // The content of another format under this extension.
    const char* other = std::string(s.ext) == ".wav" ? "tone.flac" : "tone.wav";
    bad.push_back({base + "-other" + s.ext, test::readFileBytes(audioFixture(other)), "passt nicht zur Dateiendung"});
  }
  for (const BadFile& b : bad) {
    const fs::path p = test::writeFixtureBytes(b.name, b.bytes);
    std::string error;
    const Pcm pcm = decodeAll(p, &error);
    EXPECT_EQ(pcm.rate, 0u) << b.name << " decoded without complaint";
    EXPECT_FALSE(error.empty()) << b.name;
    EXPECT_NE(error.find(b.expect), std::string::npos) << b.name << ": " << error;
  }
  std::string error;
  EXPECT_EQ(decodeAll("/nonexistent/x.mp3", &error).rate, 0u);
  EXPECT_NE(error.find("lässt sich nicht öffnen"), std::string::npos) << error;
  EXPECT_EQ(decodeAll(test::audioFixtureDir(), &error).rate, 0u);
}

TEST(DecodeFile, PipesAndDevicesAreRefusedWithoutWaiting) {
  // A pipe without a writer would block a plain open for good; the decoders
  // of every kind and the AAC layer refuse it at once.
  const fs::path dir = fs::path(test::writeFixtureBytes("pipe-anchor.bin", {0})).parent_path();
  for (const char* ext : {".mp3", ".flac", ".wav", ".ogg", ".opus", ".m4a"}) {
    const fs::path pipe = dir / (std::string("pipe") + ext);
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << pipe;
    std::string error;
    EXPECT_EQ(decodeAll(pipe, &error).rate, 0u) << pipe;
    EXPECT_NE(error.find("Keine Datei"), std::string::npos) << pipe << ": " << error;
    if (std::string(ext) == ".m4a") {
      EXPECT_FALSE(createAacDecoder(pipe, &error));
    }
    fs::remove(pipe);
  }
}

TEST(DecodeFile, CutFileDeliversWhatItHasThenFails) {
  // Decoding that stops early is reported, after the blocks before the cut.
  for (const char* name : {"tone.flac", "tone.wav", "tone.mp3", "tone.ogg", "tone.opus"}) {
    const std::vector<unsigned char> good = test::readFileBytes(audioFixture(name));
    const fs::path p = test::writeFixtureBytes(std::string("cut-") + name,
                                               std::vector<unsigned char>(good.begin(), good.begin() + long(good.size() * 2 / 3)));
    uint64_t frames = 0;
    uint32_t rate = 0, ch = 0;
    std::string error;
    EXPECT_FALSE(decodeFile(p, rate, ch, {}, [&](const float*, uint64_t n) { return frames += n, true; }, 0, 0, 0, 0, &error))
        << name;
    EXPECT_GT(frames, uint64_t(rate)) << name;
    EXPECT_NE(error.find(p.string()), std::string::npos) << name << ": " << error;
  }
}

TEST(DecodeFile, GarbageAfterAValidStartNeverHangs) {
  // A real header followed by noise: decoders may fail or find little, but
  // always finish, and a failure always comes with a message.
  for (const char* name : {"tone.mp3", "tone.flac", "tone.wav", "tone.ogg", "tone.opus", "tone-aac.m4a",
                           "tone-alac.m4a", "tone.aac"}) {
    std::vector<unsigned char> bytes = test::readFileBytes(audioFixture(name));
    const std::vector<unsigned char> noise = randomBytes(bytes.size(), 7);
    for (size_t i = std::min<size_t>(bytes.size(), 2000); i < bytes.size(); ++i)
      if (i % 3 == 0) bytes[i] = noise[i];
    const fs::path p = test::writeFixtureBytes(std::string("noisy-") + name, bytes);
    std::string error;
    uint32_t rate = 0, ch = 0;
    const bool ok = decodeFile(p, rate, ch, {}, [](const float*, uint64_t) { return true; }, 0, 0, 0, 0, &error);
    if (!ok) {
      EXPECT_FALSE(error.empty()) << name;
    }
  }
}

}  // namespace
}  // namespace quor
