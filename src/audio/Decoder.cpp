// [SECTION] Reading and seeking (shared by every backend)
// [SECTION] Extension and content sniffing
// [SECTION] Damage visible at open (cut Ogg and WAV files)
// [SECTION] Opening

#include "audio/Decoder.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "app/base/FileRead.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "audio/ffmpeg_aac_decoder.h"

namespace quor::decode {

// [SECTION] Reading and seeking (shared by every backend)

ReadResult Decoder::read(float* out, uint64_t frames) {
  ReadResult r;
  if (frames == 0) return r;
  if (ended_) {
    r.atEnd = true;
    return r;
  }
  const uint32_t ch = format_.channels;
  int idle = 0;
  while (r.frames < frames) {
    bool end = false;
    const uint64_t got = readFrames(out + r.frames * ch, frames - r.frames, end);
    r.frames += got;
    cursor_ += got;
    if (!error_.empty()) end = true;
    if (end) {
      ended_ = true;
      break;
    }
    // Backends may return nothing between frames, but one that neither
    // delivers nor ends would spin here for ever.
    idle = got == 0 ? idle + 1 : 0;
    if (idle > 256) {
      fail("Decoder liefert keine Daten");
      ended_ = true;
      break;
    }
  }
  if (ended_ && error_.empty()) {
    if (truncated_ || (lengthExact_ && length_ > 0 && cursor_ + lengthSlack_ < length_)) {
      error_ = formatText("Datei endet vorzeitig bei Frame {} von {} (abgeschnitten): {}", cursor_,
                          length_, path_);
    }
  }
  r.atEnd = ended_;
  return r;
}

bool Decoder::seek(uint64_t frame) {
  if (length_ > 0 && frame > length_) frame = length_;
  error_.clear();
  if (!seekFrames(frame)) {
    if (error_.empty()) fail("Springen fehlgeschlagen");
    ended_ = true;
    return false;
  }
  cursor_ = frame;
  ended_ = false;
  return true;
}

void Decoder::fail(const std::string& detail) {
  if (!error_.empty()) return;  // the first cause is the one worth telling
  error_ = formatText("Dekodierfehler bei Frame {} ({}): {}", cursor_, detail, path_);
}

// [SECTION] Extension and content sniffing

FileKind kindFromExtension(const std::filesystem::path& path) {
  const std::string ext = asciiLower(path.extension().string());
  if (ext == ".mp3") return FileKind::Mp3;
  if (ext == ".wav") return FileKind::Wav;
  if (ext == ".flac") return FileKind::Flac;
  if (ext == ".ogg" || ext == ".oga") return FileKind::OggVorbis;
  if (ext == ".opus") return FileKind::OggOpus;
  if (ext == ".m4a" || ext == ".mp4") return FileKind::Mp4;
  if (ext == ".aac") return FileKind::Adts;
  return FileKind::Unknown;
}

namespace {

// Length of an ID3v2 tag at the start, 0 when there is none.
size_t id3v2Size(const unsigned char* d, size_t n) {
  if (n < 10 || std::memcmp(d, "ID3", 3) != 0) return 0;
  if ((d[6] | d[7] | d[8] | d[9]) & 0x80) return 0;
  size_t size = (size_t(d[6]) << 21) | (size_t(d[7]) << 14) | (size_t(d[8]) << 7) | size_t(d[9]);
  size += 10;
  if (d[5] & 0x10) size += 10;  // footer
  return size;
}

// Byte length of the MPEG audio frame whose header starts at d, 0 when the
// four bytes are no valid layer I-III header.
size_t mpegFrameLength(const unsigned char* d) {
  if (d[0] != 0xFF || (d[1] & 0xE0) != 0xE0) return 0;
  const int version = (d[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const int layer = (d[1] >> 1) & 3;    // 1: III, 2: II, 3: I
  const int bitrateIndex = d[2] >> 4;
  const int rateIndex = (d[2] >> 2) & 3;
  const int padding = (d[2] >> 1) & 1;
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  static const int kBitrates[2][3][16] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
  static const int kRates[3] = {44100, 48000, 32000};
  const bool v1 = version == 3;
  const int layerIdx = 3 - layer;  // 0: I, 1: II, 2: III
  const int bitrate = kBitrates[v1 ? 0 : 1][layerIdx][bitrateIndex] * 1000;
  int rate = kRates[rateIndex];
  if (version == 2) rate /= 2;
  if (version == 0) rate /= 4;
  if (layerIdx == 0) return size_t((12 * bitrate / rate + padding) * 4);
  const int factor = (layerIdx == 2 && !v1) ? 72 : 144;
  return size_t(factor * bitrate / rate + padding);
}

bool looksLikeMpegAudio(const unsigned char* d, size_t n) {
  // Two consecutive valid frame headers somewhere near the start; a lone
  // 0xFFE pattern turns up in random bytes far too often.
  const size_t scan = std::min<size_t>(n, 4096);
  for (size_t i = 0; i + 4 <= scan; ++i) {
    const size_t len = mpegFrameLength(d + i);
    if (len < 24) continue;
    if (i + len + 4 > n) return i == 0 && n < len + 4;  // a single tiny frame
    const unsigned char* next = d + i + len;
    if (mpegFrameLength(next) && (next[1] & 0xFE) == (d[i + 1] & 0xFE) &&
        ((next[2] >> 2) & 3) == ((d[i + 2] >> 2) & 3))
      return true;
  }
  return false;
}

bool looksLikeAdts(const unsigned char* d, size_t n) {
  if (n >= 4 && std::memcmp(d, "ADIF", 4) == 0) return true;
  if (n < 7 || d[0] != 0xFF || (d[1] & 0xF6) != 0xF0) return false;
  const size_t len = (size_t(d[3] & 3) << 11) | (size_t(d[4]) << 3) | (d[5] >> 5);
  if (len < 7) return false;
  if (len + 2 > n) return true;
  return d[len] == 0xFF && (d[len + 1] & 0xF6) == 0xF0;
}

FileKind sniffAt(const unsigned char* d, size_t n) {
  if (n >= 12 && (std::memcmp(d, "RIFF", 4) == 0 || std::memcmp(d, "RF64", 4) == 0 ||
                  std::memcmp(d, "BW64", 4) == 0) &&
      std::memcmp(d + 8, "WAVE", 4) == 0)
    return FileKind::Wav;
  if (n >= 4 && std::memcmp(d, "fLaC", 4) == 0) return FileKind::Flac;
  if (n >= 28 && std::memcmp(d, "OggS", 4) == 0) {
    const size_t segments = d[26];
    const size_t body = 27 + segments;
    if (n >= body + 8 && std::memcmp(d + body, "OpusHead", 8) == 0) return FileKind::OggOpus;
    if (n >= body + 7 && std::memcmp(d + body, "\x01vorbis", 7) == 0) return FileKind::OggVorbis;
    return FileKind::Unknown;
  }
  if (n >= 8) {
    static const char* const kAtoms[] = {"ftyp", "moov", "mdat", "free", "skip", "wide"};
    for (const char* a : kAtoms)
      if (std::memcmp(d + 4, a, 4) == 0) return FileKind::Mp4;
  }
  if (looksLikeAdts(d, n)) return FileKind::Adts;
  if (looksLikeMpegAudio(d, n)) return FileKind::Mp3;
  return FileKind::Unknown;
}

}  // namespace

FileKind sniffKind(const unsigned char* data, size_t size) {
  const size_t skip = id3v2Size(data, size);
  if (skip > 0) {
    if (skip >= size) return FileKind::Mp3;  // a tag larger than what we looked at
    return sniffAt(data + skip, size - skip);
  }
  return sniffAt(data, size);
}

namespace {

bool sameFamily(FileKind ext, FileKind content) {
  if (ext == content) return true;
  auto ogg = [](FileKind k) { return k == FileKind::OggVorbis || k == FileKind::OggOpus; };
  auto mp4 = [](FileKind k) { return k == FileKind::Mp4 || k == FileKind::Adts; };
  return (ogg(ext) && ogg(content)) || (mp4(ext) && mp4(content));
}

const char* kindName(FileKind k) {
  switch (k) {
    case FileKind::Mp3: return "MP3";
    case FileKind::Wav: return "WAV";
    case FileKind::Flac: return "FLAC";
    case FileKind::OggVorbis: return "Ogg Vorbis";
    case FileKind::OggOpus: return "Opus";
    case FileKind::Mp4: return "MP4";
    case FileKind::Adts: return "AAC";
    case FileKind::Unknown: break;
  }
  return "?";
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Reads up to `n` bytes at `offset`; fewer at the end of the file.
std::vector<unsigned char> readAt(FILE* f, long long offset, size_t n) {
  std::vector<unsigned char> buf(n);
  if (fseeko(f, offset, SEEK_SET) != 0) return {};
  buf.resize(std::fread(buf.data(), 1, n, f));
  return buf;
}

// [SECTION] Damage visible at open (cut Ogg and WAV files)

// An Ogg stream ends with a page that carries the end-of-stream flag; a file
// cut short lacks it (or ends inside a page), while its earlier pages still
// decode. Looks at the last 64 KiB only.
bool oggEndMissing(FILE* f, long long fileSize) {
  const size_t tail = size_t(std::min<long long>(fileSize, 65536));
  const std::vector<unsigned char> b = readAt(f, fileSize - (long long)tail, tail);
  if (b.size() != tail || b.size() < 27) return false;
  for (size_t i = b.size() >= 27 ? b.size() - 27 : 0;; --i) {
    if (std::memcmp(&b[i], "OggS", 4) == 0 && i + 27 <= b.size()) {
      const size_t segments = b[i + 26];
      if (i + 27 + segments > b.size()) return true;
      size_t body = 0;
      for (size_t s = 0; s < segments; ++s) body += b[i + 27 + s];
      if (i + 27 + segments + body != b.size()) return true;  // the last page is cut
      return (b[i + 5] & 0x04) == 0;
    }
    if (i == 0) break;
  }
  return false;  // no page header found in the tail: let the decoder judge
}

// A RIFF WAV whose data chunk claims more bytes than the file holds. Sizes of
// 0 and 0xFFFFFFFF are what recorders write while streaming; they say nothing.
bool wavDataCut(FILE* f, long long fileSize) {
  const std::vector<unsigned char> h = readAt(f, 0, 12);
  if (h.size() < 12 || std::memcmp(h.data(), "RIFF", 4) != 0) return false;
  long long pos = 12;
  for (int guard = 0; guard < 64 && pos + 8 <= fileSize; ++guard) {
    const std::vector<unsigned char> c = readAt(f, pos, 8);
    if (c.size() < 8) return false;
    const uint32_t size = uint32_t(c[4]) | (uint32_t(c[5]) << 8) | (uint32_t(c[6]) << 16) | (uint32_t(c[7]) << 24);
    if (std::memcmp(c.data(), "data", 4) == 0) {
      if (size == 0 || size == 0xFFFFFFFFu) return false;
      return pos + 8 + (long long)size > fileSize;
    }
    pos += 8 + (long long)size + (size & 1);
  }
  return false;
}

}  // namespace

// [SECTION] Opening

std::unique_ptr<Decoder> openDecoder(const std::filesystem::path& path, std::string& error) {
  error.clear();
  const FileKind byName = kindFromExtension(path);
  if (byName == FileKind::Unknown) {
    error = formatText("Dateityp wird nicht unterstützt: {}", path);
    return nullptr;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = formatText("Datei lässt sich nicht öffnen: {}", path);
    return nullptr;
  }
  // A pipe or device named as a track would hold the caller at the open or
  // the first read: only regular files are decoded.
  bool notRegular = false;
  const int fd = openRegularFile(path, notRegular);
  if (fd < 0) {
    error = formatText(notRegular ? "Keine Datei: {}" : "Datei lässt sich nicht öffnen: {}", path);
    return nullptr;
  }
  FilePtr f(::fdopen(fd, "rb"));
  if (!f) {
    ::close(fd);
    error = formatText("Datei lässt sich nicht öffnen: {}", path);
    return nullptr;
  }
  if (fseeko(f.get(), 0, SEEK_END) != 0) {
    error = formatText("Datei lässt sich nicht lesen: {}", path);
    return nullptr;
  }
  const long long fileSize = ftello(f.get());
  if (fileSize <= 0) {
    error = formatText("Datei ist leer: {}", path);
    return nullptr;
  }
  std::vector<unsigned char> head = readAt(f.get(), 0, 8192);
  const size_t tag = id3v2Size(head.data(), head.size());
  FileKind byContent = FileKind::Unknown;
  if (tag > 0 && tag + 16 > head.size()) {
    // A tag larger than the first look (cover art): sniff what follows it.
    if ((long long)tag < fileSize) {
      head = readAt(f.get(), (long long)tag, 8192);
      byContent = sniffAt(head.data(), head.size());
    }
  } else {
    byContent = sniffKind(head.data(), head.size());
  }
  if (byContent == FileKind::Unknown) {
    error = formatText("Kein lesbares Audioformat (kein {}): {}", kindName(byName), path);
    return nullptr;
  }
  if (!sameFamily(byName, byContent)) {
    error = formatText("Inhalt ist {}, passt nicht zur Dateiendung {}: {}", kindName(byContent),
                       path.extension().string(), path);
    return nullptr;
  }
  bool cut = false;
  if (byContent == FileKind::OggVorbis || byContent == FileKind::OggOpus) cut = oggEndMissing(f.get(), fileSize);
  if (byContent == FileKind::Wav) cut = wavDataCut(f.get(), fileSize);
  f.reset();

  std::unique_ptr<Decoder> dec;
  switch (byContent) {
    case FileKind::Mp3: dec = openMp3Decoder(path, error); break;
    case FileKind::Wav:
    case FileKind::Flac: dec = openSndfileDecoder(path, error); break;
    case FileKind::OggVorbis:
    case FileKind::OggOpus: dec = openOggDecoder(path, error); break;
    case FileKind::Mp4:
    case FileKind::Adts: dec = openFfmpegDecoder(path, error); break;
    case FileKind::Unknown: break;
  }
  if (!dec) {
    if (error.empty()) error = formatText("Format lässt sich nicht lesen: {}", path);
    return nullptr;
  }
  const Format fmt = dec->format();
  if (fmt.sampleRate == 0 || fmt.channels == 0 || fmt.channels > 64) {
    error = formatText("Format lässt sich nicht lesen (Kanäle {}, Rate {}): {}", fmt.channels,
                       fmt.sampleRate, path);
    return nullptr;
  }
  dec->truncated_ = dec->truncated_ || cut;
  return dec;
}

}  // namespace quor::decode
