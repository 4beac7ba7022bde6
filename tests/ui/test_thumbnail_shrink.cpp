/*
 * Checks that shrinkToThumbnail() limits both sides to 160 pixels, keeps the proportions and
 * averages source blocks. One test runs patterned images through it for sizes, the other sets
 * single bytes and computes the averages by hand.
 */
#include "ui/ThumbnailCache.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

// Four bytes per pixel, with a running pattern so that a shifted or altered copy would not compare
// equal.
Image filled(int w, int h) {
  Image image;
  image.width = w;
  image.height = h;
  image.pixels.resize(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 7);
  return image;
}

TEST(ThumbnailShrink, SizesKeepTheShapeWithinTheLimit) {
  struct Case {
    int w, h, outW, outH;
  };
  // The longer side becomes 160 and the shorter is truncated, but never below 1: 161 x 2 gives
  // 1.98, so 1, and 1000 x 1 stays 1 high. Smaller images are not enlarged.
  const Case cases[] = {{200, 100, 160, 80}, {1000, 1, 160, 1}, {160, 160, 160, 160},
                        {161, 2, 160, 1},    {1, 1000, 1, 160}, {50, 20, 50, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Image in = filled(c.w, c.h);
    const Image out = shrinkToThumbnail(in);
    EXPECT_EQ(out.width, c.outW);
    EXPECT_EQ(out.height, c.outH);
    ASSERT_EQ(out.pixels.size(), size_t(c.outW) * size_t(c.outH) * 4);
    if (c.w <= 160 && c.h <= 160) {
      EXPECT_EQ(out.pixels, in.pixels);
    }
  }
}

TEST(ThumbnailShrink, EachPixelIsTheTruncatedAverageOfItsBlock) {
  // 320 x 2 to 160 x 1: each target pixel averages a 2 x 2 block.
  Image in;
  in.width = 320;
  in.height = 2;
  in.pixels.assign(320 * 2 * 4, 0);
  auto px = [&](int x, int y) { return &in.pixels[size_t((y * 320 + x) * 4)]; };
  // Block 0: R values 10, 11, 20, 21 -> 62 / 4 = 15 (15.5 truncated).
  px(0, 0)[0] = 10;
  px(1, 0)[0] = 11;
  px(0, 1)[0] = 20;
  px(1, 1)[0] = 21;
  // Block 5: alpha 255, 255, 255, 0 -> 191.
  px(10, 0)[3] = 255;
  px(11, 0)[3] = 255;
  px(10, 1)[3] = 255;
  const Image out = shrinkToThumbnail(in);
  ASSERT_EQ(out.width, 160);
  ASSERT_EQ(out.height, 1);
  EXPECT_EQ(out.pixels[0], 15);
  // Target pixel 5 covers source columns 10 and 11: 765 / 4 = 191.25. Its red stays 0, since
  // channels are averaged separately.
  EXPECT_EQ(out.pixels[5 * 4 + 3], 191);
  EXPECT_EQ(out.pixels[5 * 4 + 0], 0);
}

}  // namespace
}  // namespace quor
