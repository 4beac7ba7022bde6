// libFuzzer target for one tag container parser, chosen at build time by
// QUOR_TAG_PARSER: 1 ID3/MPEG, 2 FLAC, 3 Ogg, 4 MP4, 5 WAV. The MP4 and WAV
// readers take a file, so their input goes through a file in memory.
#include "app/base/TextUtil.h"
#include "library/TagReader.h"
#include "library/TagWriter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

using namespace quor;

namespace {

// Not every parser needs it.
[[maybe_unused]] std::string memoryFile(const uint8_t* data, size_t size) {
  static int fd = ::memfd_create("tags", 0);
  ::ftruncate(fd, 0);
  ::pwrite(fd, data, size, 0);
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes b(data, size);
#if QUOR_TAG_PARSER == 1
  (void)parseId3v2(b);
  (void)findId3Picture(b);
  (void)parseId3v1(b);
  (void)mp3Duration(b, 0, size, size >= 128);
  (void)readTags(memoryFile(data, size));
  // The writer's walk of an old tag: the new tag must read as written.
  TrackTags edit;
  edit.title = "x";
  if (parseId3v2(buildId3v24Tag(b, edit, CoverChange{})).title != "x") __builtin_trap();
#elif QUOR_TAG_PARSER == 2
  (void)parseFlacHead(b);
  (void)findFlacPicture(b);
  (void)parseFlacPicture(b);
  TrackTags t;
  parseVorbisComment(b, t);
  TrackTags edit;
  edit.title = "x";
  TrackTags back;
  parseVorbisComment(buildVorbisComment(b, edit), back);
  if (back.title != "x") __builtin_trap();
#elif QUOR_TAG_PARSER == 3
  const size_t half = size / 2;
  (void)parseOggFile(b, b.subspan(half));
  (void)findOggCover(b);
  (void)base64Decode(std::string_view(reinterpret_cast<const char*>(data), size), Base64Text::Mime);
#elif QUOR_TAG_PARSER == 4
  const std::string path = memoryFile(data, size);
  (void)readTags(path);
  (void)findCover(path);
  TrackTags t;
  readMp4Duration(b, t);
  parseMp4Item(t, "----", b);
  parseMp4Item(t, "trkn", b);
#else
  (void)readTags(memoryFile(data, size));
#endif
  return 0;
}
