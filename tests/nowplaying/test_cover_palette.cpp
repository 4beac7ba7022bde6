// The cover palette against an independent NumPy re-implementation
// (tests/tools/cover_palette_ref.py) fed the very pixels we decoded, on
// ImageMagick's built-in pictures as JPEG and PNG, and the edge cases.
#include "nowplaying/CoverPalette.h"

#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "render/Image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quor {
namespace {

namespace fs = std::filesystem;

// Hands the pixels to the script through a file and reads back the numbers it prints. If the
// script cannot run or prints something else, the result is too short or empty, which
// expectPalette turns into a failure.
std::vector<double> reference(const fs::path& dir, const Image& image) {
  const fs::path raw = dir / "pixels.rgba";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the script opens the file.
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(image.pixels.data()),
                                             static_cast<std::streamsize>(image.pixels.size()));
  const std::string cmd = "/usr/bin/python3 '" + std::string(QUOR_SOURCE_DIR) + "/tests/tools/cover_palette_ref.py' '" +
                          raw.string() + "' " + std::to_string(image.width) + " " + std::to_string(image.height);
  std::vector<double> out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    double v;
    while (std::fscanf(p, "%lf", &v) == 1) out.push_back(v);
    ::pclose(p);
  }
  return out;
}

void expectPalette(const Palette3& got, const std::vector<double>& want, double tolerance) {
  // Three colours of three channels, with colour k starting at index 3 * k. Stopping here on a
  // wrong size keeps the loop from reading past the end.
  ASSERT_EQ(want.size(), 9u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(got[k].r, want[k * 3 + 0], tolerance) << "colour " << k;
    EXPECT_NEAR(got[k].g, want[k * 3 + 1], tolerance) << "colour " << k;
    EXPECT_NEAR(got[k].b, want[k * 3 + 2], tolerance) << "colour " << k;
  }
}

TEST(CoverPalette, MatchesTheNumpyReferenceOnRealPictures) {
  ASSERT_TRUE(fs::exists("/usr/bin/python3"));
  const fs::path dir = test::makeScratchDir("palette");
  ASSERT_FALSE(dir.empty());
  int checked = 0;
  for (const char* picture : {"rose:", "wizard:", "logo:"}) {
    for (const char* ext : {".png", ".jpg"}) {
      SCOPED_TRACE(std::string(picture) + ext);
      // Cuts the colon off ImageMagick's name for the built-in picture: "rose:" becomes rose.png.
      const fs::path file = dir / (std::string(picture).substr(0, std::string(picture).size() - 1) + ext);
      ASSERT_TRUE(test::runTool({"convert", picture, file.string()}));
      const std::vector<unsigned char> bytes = test::readFileBytes(file);
      const Image image = decodeImage(bytes.data(), bytes.size());
      ASSERT_FALSE(image.empty());
      const Palette3 ours = coverPalette(image.width, image.height, image.pixels.data(), image.pixels.size());
      expectPalette(ours, reference(dir, image), 1e-5);
      // Darkest first.
      auto luma = [](const Color3& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
      // The palette is ordered by luma with the Rec. 709 weights, where green counts most and blue
      // least.
      EXPECT_LE(luma(ours[0]), luma(ours[1]));
      EXPECT_LE(luma(ours[1]), luma(ours[2]));
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6);
  fs::remove_all(dir);
}

TEST(CoverPalette, EdgeCases) {
  const uint8_t red[4] = {255, 0, 0, 255};
  // With a single pixel there is only one colour to find, so it fills all three places, unchanged.
  for (const Color3& c : coverPalette(1, 1, red, 4)) EXPECT_EQ(c, (Color3{1, 0, 0}));
  // Black would give no light to work with, so it comes out as a mid grey of 0.62 in each channel.
  const std::vector<uint8_t> black(8 * 8 * 4, 0);
  for (const Color3& c : coverPalette(8, 8, black.data(), black.size())) {
    EXPECT_NEAR(c.r, 0.62f, 1e-6);
    EXPECT_NEAR(c.g, 0.62f, 1e-6);
    EXPECT_NEAR(c.b, 0.62f, 1e-6);
  }
  const Palette3 fallback = defaultCoverPalette();
  EXPECT_EQ(coverPalette(0, 8, black.data(), black.size()), fallback);
  // 8 * 8 * 4 = 256 bytes are needed. One byte less gives the default palette, as do an empty or
  // negative side and a null pointer.
  EXPECT_EQ(coverPalette(8, 8, black.data(), black.size() - 1), fallback);
  EXPECT_EQ(coverPalette(8, -1, black.data(), black.size()), fallback);
  EXPECT_EQ(coverPalette(8, 8, nullptr, 0), fallback);
}

TEST(CoverPalette, HueSaturationValue) {
  // The hue is a fraction of a full turn, not degrees: orange at 30 degrees is 1/12, magenta at
  // 300 degrees 5/6. Grey and black have no hue and must give 0 for it and for the saturation.
  struct Case {
    Color3 in;
    float h, s, v;
  };
  const Case cases[] = {
      {{1, 0, 0}, 0, 1, 1},         {{0, 1, 0}, 1.0f / 3, 1, 1}, {{0, 0, 1}, 2.0f / 3, 1, 1},
      {{1, 0, 1}, 5.0f / 6, 1, 1},  {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f}, {{0, 0, 0}, 0, 0, 0},
      {{1, 0.5f, 0}, 1.0f / 12, 1, 1},
  };
  for (const Case& c : cases) {
    const Hsv got = rgbToHsv(c.in);
    EXPECT_NEAR(got.h, c.h, 1e-6);
    EXPECT_NEAR(got.s, c.s, 1e-6);
    EXPECT_NEAR(got.v, c.v, 1e-6);
  }
}

// Pictures whose header promises more than the decoder may make are
// refused before any pixel memory is taken.
TEST(CoverImage, OversizedHeadersAreRefused) {
  const fs::path dir = test::makeScratchDir("bigimage");
  ASSERT_FALSE(dir.empty());
  // A grey PNG of the given size, made by Python's zlib (ImageMagick's own
  // policy refuses such sizes).
  auto makePng = [&](int w, int h) {
    const fs::path png = dir / ("p" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    // Each row is a filter byte of 0 and w bytes of 0x80, which compresses to very little, so even
    // the largest picture is a small file. The doubled backslashes leave the escapes for Python to
    // read.
    const std::string code =
        "import sys,zlib,struct\n"
        "w,h=int(sys.argv[2]),int(sys.argv[3])\n"
        "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
        "raw=b''.join(b'\\x00'+b'\\x80'*w for _ in range(h))\n"
        "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,0,0,0,0))"
        "+chunk(b'IDAT',zlib.compress(raw,9))+chunk(b'IEND',b''))\n";
    // With -c, sys.argv[0] is "-c" itself, so the path is argv[1] and the two sizes follow.
    EXPECT_TRUE(test::runTool({"/usr/bin/python3", "-c", code, png.string(), std::to_string(w), std::to_string(h)}));
    return test::readFileBytes(png);
  };
  struct Case {
    int w, h;
    bool decodes;
  };
  // A side may be 16384 long but not 16385. 8193 x 8193 keeps both sides well below that and is
  // still refused, so the picture's total size is limited too.
  const Case cases[] = {{16385, 1, false}, {1, 16385, false}, {16384, 2, true}, {8193, 8193, false}, {64, 64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::vector<unsigned char> bytes = makePng(c.w, c.h);
    ASSERT_FALSE(bytes.empty());
    const Image image = decodeImage(bytes.data(), bytes.size());
    EXPECT_EQ(!image.empty(), c.decodes);
    // For a refused picture the message is checked as well, so that a PNG that fails to decode for
    // another reason does not pass as refused.
    if (c.decodes) EXPECT_EQ(image.width, c.w);
    else EXPECT_EQ(lastImageDecodeError(), "Bild zu groß");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quor
