// The tag reader's entry points: the file, the dispatch by signature and the
// cover lookup beside the file.
//
// [SECTION] Reading the file
// [SECTION] Dispatch
// [SECTION] Cover lookup
#include "library/TagReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor {

// [SECTION] Reading the file

namespace {

constexpr size_t kHeadLimit = 512 * 1024;
constexpr size_t kCoverHeadLimit = 8 * 1024 * 1024;
constexpr uint64_t kMp4TagLimit = 32ull * 1024 * 1024;
constexpr uint64_t kMp4CoverLimit = 16ull * 1024 * 1024;

bool startsWith(const std::vector<uint8_t>& b, const char* text) {
  const size_t n = std::strlen(text);
  return b.size() >= n && std::memcmp(b.data(), text, n) == 0;
}

}  // namespace

TagFile::TagFile(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  size_ = st.st_size;
}

TagFile::~TagFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

size_t preadAll(int fd, uint8_t* out, size_t count, int64_t offset) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, out + got, count - got, static_cast<off_t>(offset + int64_t(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  return got;
}

}  // namespace

const std::vector<uint8_t>& TagFile::prefix() const {
  if (!prefixRead_ && fd_ >= 0) {
    prefixRead_ = true;
    const size_t want = size_ >= 0 ? std::min<size_t>(kPrefixSize, size_t(size_)) : kPrefixSize;
    prefix_.resize(want);
    prefix_.resize(preadAll(fd_, prefix_.data(), want, 0));
  }
  return prefix_;
}

std::vector<uint8_t> readStreamRange(const TagFile& file, int64_t offset, size_t count) {
  if (!file.isOpen()) return {};
  if (offset < 0) {
    if (file.size() < 0 || file.size() + offset < 0) return {};
    offset += file.size();
  }
  if (file.size() >= 0) {
    // No buffer larger than what the file can give (most heads are small).
    count = static_cast<size_t>(std::min<int64_t>(int64_t(count), std::max<int64_t>(file.size() - offset, 0)));
  }
  const std::vector<uint8_t>& prefix = file.prefix();
  if (uint64_t(offset) + count <= prefix.size())
    return {prefix.begin() + std::ptrdiff_t(offset), prefix.begin() + std::ptrdiff_t(uint64_t(offset) + count)};
  std::vector<uint8_t> out(count);
  out.resize(preadAll(file.fd(), out.data(), count, offset));
  return out;
}

// [SECTION] Dispatch

namespace {

// The chunk walk over the first 64 KiB; false when it ran out of bytes
// before the "data" chunk.
bool walkWav(const std::vector<uint8_t>& b, TrackTags& tags) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0) return true;
  auto le32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  uint64_t pos = 12;
  uint32_t byteRate = 0;
  while (pos + 8 <= b.size()) {
    const size_t at = static_cast<size_t>(pos);
    const uint32_t size = le32(at + 4);
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && at + 20 <= b.size()) byteRate = le32(at + 16);
    if (std::memcmp(&b[at], "data", 4) == 0) {
      if (byteRate > 0) tags.duration = double(size) / byteRate;
      return true;
    }
    pos += 8 + uint64_t(size) + (size & 1);
  }
  return false;
}

TrackTags readWav(const TagFile& file) {
  TrackTags tags;
  // The "data" chunk is nearly always within the first bytes already read.
  const std::vector<uint8_t>& prefix = file.prefix();
  if (walkWav(prefix, tags) || prefix.size() >= uint64_t(std::max<int64_t>(file.size(), 0))) return tags;
  tags = {};
  walkWav(readStreamRange(file, 0, 65536), tags);
  return tags;
}

TrackTags readMp3(const TagFile& file, const std::vector<uint8_t>& start) {
  uint64_t tagEnd = 0;
  TrackTags tags;
  if (start.size() >= 10 && std::memcmp(start.data(), "ID3", 3) == 0) {
    tagEnd = 10 + uint64_t(syncsafe(&start[6])) + ((start[5] & 0x10) ? 10 : 0);
    // The whole tag, whatever its size: texts behind a large picture count.
    if (const std::optional<Id3Walk> walk = walkId3File(file, tagEnd)) tags = id3WalkTags(*walk);
  }
  const std::vector<uint8_t> tail = readStreamRange(file, -128, 128);
  const bool hasV1 = tail.size() == 128 && std::memcmp(tail.data(), "TAG", 3) == 0;
  fillFromId3v1(tags, tail);
  const std::vector<uint8_t> window = readStreamRange(file, static_cast<int64_t>(tagEnd), 16384);
  tags.duration = mp3Duration(window, tagEnd, file.size() > 0 ? uint64_t(file.size()) : 0, hasV1);
  return tags;
}

}  // namespace

TrackTags readTags(const std::filesystem::path& path) {
  const TagFile file(path);
  if (!file.isOpen()) return {};
  const std::vector<uint8_t> start = readStreamRange(file, 0, 10);
  if (start.size() >= 4) {
    // FLAC and Ogg heads: the first bytes already read are enough unless
    // the walk runs out of them (a large picture block, a long comment).
    const std::vector<uint8_t>& prefix = file.prefix();
    const bool wholeFile = file.size() >= 0 && prefix.size() >= uint64_t(file.size());
    if (startsWith(start, "fLaC")) {
      bool complete = false;
      TrackTags tags = parseFlacHead(prefix, &complete);
      return complete || wholeFile ? tags : readFlacFile(file, 0);
    }
    if (startsWith(start, "OggS")) {
      std::vector<uint8_t> tail;
      if (file.size() >= 0) {
        // The last page usually lies within the last few KiB; the search from
        // the end finds the same page in the small piece as in the large one.
        // A file of several streams: only a page of its first stream, whose
        // serial number the first page holds, ends the search.
        std::optional<uint32_t> serial;
        if (prefix.size() >= 18)
          serial = uint32_t(prefix[14]) | uint32_t(prefix[15]) << 8 | uint32_t(prefix[16]) << 16 |
                   uint32_t(prefix[17]) << 24;
        const int64_t small = std::min<int64_t>(file.size(), 8192);
        tail = readStreamRange(file, -small, static_cast<size_t>(small));
        if (!lastOggPageIn(tail, serial) && file.size() > small) {
          const int64_t n = std::min<int64_t>(file.size(), 65536);
          tail = readStreamRange(file, -n, static_cast<size_t>(n));
        }
      }
      if (wholeFile || readOggPackets(prefix).size() >= 2) return parseOggFile(prefix, tail);
      return parseOggFile(readStreamRange(file, 0, kHeadLimit), tail);
    }
  }
  const std::vector<uint8_t> moov = readMp4File(file, kMp4TagLimit);
  if (!moov.empty()) {
    TrackTags tags;
    readMp4Duration(moov, tags);
    const Bytes ilst = findMp4Ilst(moov);
    // Each box of the item list is one item, named by its type.
    size_t pos = 0;
    while (ilst.size() - pos >= 8) {
      uint64_t size = uint64_t(ilst[pos]) << 24 | uint64_t(ilst[pos + 1]) << 16 | uint64_t(ilst[pos + 2]) << 8 | ilst[pos + 3];
      size_t header = 8;
      if (size == 1) {
        if (ilst.size() - pos < 16) break;
        size = 0;
        for (int k = 0; k < 8; ++k) size = size << 8 | ilst[pos + 8 + size_t(k)];
        header = 16;
      } else if (size == 0) {
        size = ilst.size() - pos;
      }
      if (size < header || size > ilst.size() - pos) break;
      const std::string_view type(reinterpret_cast<const char*>(&ilst[pos + 4]), 4);
      parseMp4Item(tags, type, ilst.subspan(pos + header, static_cast<size_t>(size) - header));
      pos += static_cast<size_t>(size);
    }
    return tags;
  }
  if (startsWith(start, "RIFF")) return readWav(file);
  // FLAC with an ID3v2 tag in front: the FLAC metadata is what players read.
  if (const uint64_t flacAt = flacBehindId3(file)) return readFlacFile(file, flacAt);
  return readMp3(file, start);
}

// [SECTION] Cover lookup

namespace {

std::vector<uint8_t> embeddedCover(const TagFile& file) {
  const std::vector<uint8_t> start = readStreamRange(file, 0, 10);
  std::vector<uint8_t> cover;
  if (start.size() == 10 && startsWith(start, "ID3")) {
    const uint64_t total = 10 + uint64_t(syncsafe(&start[6]));
    cover = findId3Picture(readStreamRange(file, 0, static_cast<size_t>(std::min<uint64_t>(total, kCoverHeadLimit))));
    if (const uint64_t flacAt = flacBehindId3(file); cover.empty() && flacAt)
      cover = findFlacPicture(readStreamRange(file, int64_t(flacAt), kCoverHeadLimit));
    return cover;
  }
  if (start.size() >= 4 && startsWith(start, "fLaC")) return findFlacPicture(readStreamRange(file, 0, kCoverHeadLimit));
  if (start.size() >= 4 && startsWith(start, "OggS")) return findOggCover(readStreamRange(file, 0, kCoverHeadLimit));
  const std::vector<uint8_t> moov = readMp4File(file, kMp4CoverLimit);
  if (!moov.empty()) findMp4Cover(findMp4Ilst(moov), cover);
  return cover;
}

std::string realPathOf(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Whether the file opened from `candidate` lies inside the folder (whose
// links are resolved in `realFolder`): a link named like a cover may lead
// anywhere, and what it leads to would be shown and served to the phones.
// The open file itself is compared, so a link changed after the open does
// not count.
bool opensInside(const TagFile& image, const std::filesystem::path& candidate, const std::string& realFolder) {
  const std::string real = realPathOf(candidate);
  const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
  if (real.size() <= prefix.size() || real.compare(0, prefix.size(), prefix) != 0) return false;
  struct stat named {}, opened {};
  return ::stat(real.c_str(), &named) == 0 && ::fstat(image.fd(), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

}  // namespace

bool isJpegOrPng(std::span<const uint8_t> b) {
  static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return true;
  return b.size() >= sizeof png && std::memcmp(b.data(), png, sizeof png) == 0;
}

std::vector<uint8_t> findCover(const std::filesystem::path& path) {
  {
    const TagFile file(path);
    if (file.isOpen()) {
      std::vector<uint8_t> cover = embeddedCover(file);
      if (!cover.empty()) return cover;
    }
  }
  static const char* const names[] = {"cover", "folder", "front", "Cover", "Folder", "Front", "album", "AlbumArt"};
  static const char* const exts[] = {".jpg", ".jpeg", ".png"};
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string realFolder = realPathOf(folder);
  if (realFolder.empty()) return {};
  for (const char* name : names) {
    for (const char* ext : exts) {
      const std::filesystem::path candidate = folder / (std::string(name) + ext);
      // Opened first and checked afterwards, so the file read is the file checked.
      const TagFile image(candidate);
      if (!image.isOpen() || image.size() < 1 || image.size() > int64_t(kCoverHeadLimit) ||
          !opensInside(image, candidate, realFolder))
        continue;
      // Read with the cap even when the file grew since the open. Only an
      // image is a cover: any other file named so is passed over.
      std::vector<uint8_t> bytes = readStreamRange(image, 0, kCoverHeadLimit);
      if (isJpegOrPng(bytes)) return bytes;
    }
  }
  return {};
}

}  // namespace quor
