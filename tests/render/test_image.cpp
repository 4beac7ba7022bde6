// Decoding pictures to RGBA and writing PNG files.

#include <gtest/gtest.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "render/EmbeddedResources.h"
#include "render/Image.h"

namespace quor {
namespace {

// Pictures are encoded in memory with stb_image_write, decoded with decodeImage and compared by
// size and channel value; the embedded pictures go through the same decoder. writePng is checked
// the other way round: its file is read back with stb_image, so neither direction is tested
// against itself. The encoder's output gathers in a vector handed over as the callback's context,
// and the written file lives in a folder named after the process.
void appendTo(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  // stb may deliver one picture in several pieces, so each call appends; assigning would keep only
  // the last piece.
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

std::filesystem::path tempDir() {
  const char* root = std::getenv("QUOR_TEST_ROOT");
  std::filesystem::path dir = root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
  // The process id keeps test programs that run at the same time out of each other's folder.
  dir /= "image-tests-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(Image, EmptyAndBrokenInputGiveEmptyImages) {
  const unsigned char byte = 0x89;
  Image none = decodeImage(&byte, 0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);

  // The first four bytes match the PNG signature, the fifth does not (0 instead of 0x0D), so a
  // decoder cannot accept it by its start alone.
  const unsigned char junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6, 7};
  Image broken = decodeImage(junk, sizeof junk);
  EXPECT_TRUE(broken.empty());
  EXPECT_EQ(broken.width, 0);
  EXPECT_FALSE(lastImageDecodeError().empty());
}

TEST(Image, DecodesToFourBytesPerPixel) {
  // PNG with alpha: 3 x 2, one translucent pixel.
  std::vector<unsigned char> rgba(3 * 2 * 4, 255);
  // Byte 3 is the alpha of the first pixel. A decoder that dropped alpha would give 255 here.
  rgba[3] = 64;
  std::vector<unsigned char> png;
  ASSERT_NE(stbi_write_png_to_func(appendTo, &png, 3, 2, 4, rgba.data(), 3 * 4), 0);
  Image fromPng = decodeImage(png.data(), png.size());
  ASSERT_EQ(fromPng.width, 3);
  ASSERT_EQ(fromPng.height, 2);
  ASSERT_EQ(fromPng.pixels.size(), 3u * 2u * 4u);
  EXPECT_EQ(fromPng.pixels[3], 64);

  // Grey JPEG (one channel in the file).
  std::vector<unsigned char> grey(8 * 8, 128);
  std::vector<unsigned char> jpg;
  ASSERT_NE(stbi_write_jpg_to_func(appendTo, &jpg, 8, 8, 1, grey.data(), 90), 0);
  Image fromJpg = decodeImage(jpg.data(), jpg.size());
  ASSERT_EQ(fromJpg.pixels.size(), 8u * 8u * 4u);
  // JPEG is lossy, so the grey may be off by a few steps, but the expanded channels must still
  // equal each other.
  EXPECT_NEAR(fromJpg.pixels[0], 128, 3);
  EXPECT_EQ(fromJpg.pixels[1], fromJpg.pixels[0]);
  EXPECT_EQ(fromJpg.pixels[3], 255);
}

TEST(Image, EmbeddedPicturesDecode) {
  for (const char* name : {"images/logo.png", "images/coffee.jpg", "thumbs/00.jpg", "thumbs/51.jpg"}) {
    const EmbeddedResource* row = findResource(name);
    ASSERT_NE(row, nullptr) << name;
    Image image = decodeImage(row->data, row->size);
    EXPECT_FALSE(image.empty()) << name << ": " << lastImageDecodeError();
  }
  const EmbeddedResource* thumb = findResource("thumbs/17.jpg");
  Image card = decodeImage(thumb->data, thumb->size);
  // Cross-multiplied to stay in whole numbers: 320 x 180 gives 2880 on both sides.
  EXPECT_EQ(card.width * 9, card.height * 16) << "thumbnails are 16:9";
}

TEST(Image, WritePngFlipsRowsFromOpenGlOrder) {
  // Rows as OpenGL reads them, bottom of the picture first: the last row
  // in memory (red) is the top of the picture and must be the PNG's top row.
  const std::uint8_t pixels[] = {0, 0, 255, 255, 0, 0, 255, 255,    // picture bottom
                                 255, 0, 0, 255, 255, 0, 0, 255};  // picture top
  const std::filesystem::path file = tempDir() / "flip.png";
  ASSERT_TRUE(writePng(file, 2, 2, pixels));
  int w = 0, h = 0, n = 0;
  unsigned char* back = stbi_load(file.c_str(), &w, &h, &n, 4);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(back[0], 255);  // top-left is red
  EXPECT_EQ(back[2], 0);
  // A row is 2 pixels of 4 bytes, so byte 8 starts the second row and 8 + 2 is its blue channel.
  EXPECT_EQ(back[8 + 2], 255);  // bottom-left is blue
  stbi_image_free(back);
  std::filesystem::remove_all(file.parent_path());
}

TEST(Image, WritePngFailsWhereItCannotWrite) {
  const std::uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_FALSE(writePng("/nonexistent-folder/x/shot.png", 1, 1, pixel));
}

}  // namespace
}  // namespace quor
