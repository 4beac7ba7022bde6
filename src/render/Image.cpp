// [SECTION] Decoding
// [SECTION] Textures
// [SECTION] PNG files

#include "render/Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <unistd.h>

#include <cerrno>

#include "app/base/FileWrite.h"
#include "app/base/Log.h"
#include "render/EmbeddedResources.h"

namespace quor {

// [SECTION] Decoding

namespace {
// Written on each return path of decodeImage and cleared on success, so it describes this thread's
// latest decode only.
thread_local std::string gDecodeError;
}

std::string lastImageDecodeError() { return gDecodeError; }

Image decodeImage(const void* bytes, std::size_t length) {
  Image image;
  if (length == 0 || bytes == nullptr) {
    gDecodeError = "keine Daten";
    return image;
  }
  // stb takes the length as an int; a longer input would be cut by the casts below.
  if (length > static_cast<std::size_t>(INT_MAX)) {
    gDecodeError = "zu groß";
    return image;
  }
  int width = 0, height = 0, channels = 0;
  // Covers come from outside answers and files: the header decides before a
  // single pixel buffer is made (this stb build has no size limit of its own).
  if (!stbi_info_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(length), &width, &height,
                             &channels)) {
    const char* reason = stbi_failure_reason();
    gDecodeError = reason ? reason : "unbekannt";
    return image;
  }
  // Both limits are needed: 16384 x 16384 passes the side test but has four times the allowed
  // pixels, while 16384 x 4096 meets the pixel limit exactly and is accepted.
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<int64_t>(width) * height > kMaxImagePixels) {
    gDecodeError = "Bild zu groß";
    return image;
  }
  // The final 4 asks for RGBA whatever the file holds; channels still reports the file's own count
  // and is not used.
  stbi_uc* decoded = stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(length),
                                           &width, &height, &channels, 4);
  if (decoded == nullptr || width <= 0 || height <= 0) {
    const char* reason = stbi_failure_reason();
    gDecodeError = reason ? reason : "unbekannt";
    stbi_image_free(decoded);
    return image;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // The pixels are copied into the vector so that the Image owns them, and stb's buffer goes back
  // through stb's own free function.
  image.pixels.assign(decoded, decoded + count);
  image.width = width;
  image.height = height;
  stbi_image_free(decoded);
  gDecodeError.clear();
  return image;
}

// [SECTION] Textures

Texture createImageTexture(const Image& image) {
  Texture result;
  if (image.empty() || image.width <= 0 || image.height <= 0) return result;
  const int largest = std::max(image.width, image.height);
  // The full chain down to 1 x 1: a largest side of 300 has bit width 9, hence 9 levels.
  const int levels = std::bit_width(static_cast<unsigned>(largest));  // floor(log2) + 1
  GlTexture texture = createTextureName(GL_TEXTURE_2D);
  allocateTextureLevels(texture.get(), levels, GL_RGBA8, image.width, image.height);
  // This is context-wide state that an earlier upload may have changed. RGBA rows are multiples of
  // 4 bytes at any width, so alignment 4 adds no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  bindScratchTexture(texture.get());
  // The first row in memory lands at t = 0, so for a decoded image t = 0 is the top of the
  // picture.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  image.pixels.data());
  // Fills the smaller levels from level 0, so it has to follow the upload; the trilinear filter
  // set next reads them.
  glGenerateMipmap(GL_TEXTURE_2D);
  setTextureParameter(texture.get(), GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  setTextureParameter(texture.get(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  setTextureParameter(texture.get(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  setTextureParameter(texture.get(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  result.texture = std::move(texture);
  result.width = image.width;
  result.height = image.height;
  return result;
}

Texture loadImageResource(std::string_view name) {
  const EmbeddedResource* row = findResource(name);
  if (row == nullptr || row->size == 0) {
    logError("Bild-Ressource fehlt: {}", name);
    return {};
  }
  Image image = decodeImage(row->data, row->size);
  if (image.empty()) {
    logError("Bild {} nicht dekodierbar: {}", name, lastImageDecodeError());
    return {};
  }
  return createImageTexture(image);
}

// [SECTION] PNG files

namespace {
// Callback for stb's writer; context is the output vector. Appending keeps the result right
// however many pieces the data comes in.
void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

bool writePng(const std::filesystem::path& path, int width, int height, const std::uint8_t* rgba,
              std::string* errorText) {
  auto fail = [&](std::string why) {
    if (errorText) *errorText = std::move(why);
    return false;
  };
  if (width <= 0 || height <= 0 || rgba == nullptr) return fail("kein Bild");
  // A process-wide stb setting that stays on after this call, so other stb image writes are
  // flipped too.
  stbi_flip_vertically_on_write(1);
  std::vector<unsigned char> encoded;
  // The stride of width * 4 means rgba must be tightly packed, width * height * 4 bytes in all.
  if (stbi_write_png_to_func(appendBytes, &encoded, width, height, 4, rgba, width * 4) == 0 ||
      encoded.empty()) {
    return fail("PNG-Kodierung fehlgeschlagen");
  }
  std::filesystem::path tmp;
  // The temporary file sits in the target's directory because rename cannot cross file systems;
  // within one it replaces the target in a single step.
  const int fd = createUniqueFileBeside(path, ".tmp", 0666, tmp);
  if (fd < 0) return fail(path.string() + ": " + osText(errno));
  bool ok = writeAll(fd, encoded.data(), encoded.size());
  // Saved at once, since the close below may overwrite errno.
  int err = ok ? 0 : errno;
  // close can report a write error that came late, so it counts as a failure too. It runs even
  // after a failed write to give the descriptor back, but then the first error is the one kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  // Whichever step failed, the temporary file is removed and the target has not been touched.
  if (!ok) {
    ::unlink(tmp.c_str());
    return fail(path.string() + ": " + osText(err));
  }
  return true;
}

}  // namespace quor
