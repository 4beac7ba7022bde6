// Pull decoders for music files: one backend per format (libmpg123, libsndfile,
// FFmpeg for Ogg Vorbis, Opus, AAC and ALAC), all handing out interleaved
// 32-bit float frames in the file's own rate and channel count.
//
// A decoder is used from one thread at a time and holds no lock. The player's
// streamed sources read it from their decode worker; decodeFile reads it on
// the caller's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quor::decode {

struct Format {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
};

struct ReadResult {
  uint64_t frames = 0;  // frames written to the buffer
  bool atEnd = false;   // the stream ended or failed; error() tells which
};

// What the first bytes of a file say it is.
enum class FileKind { Unknown, Mp3, Wav, Flac, OggVorbis, OggOpus, Mp4, Adts };

class Decoder {
 public:
  virtual ~Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  Format format() const { return format_; }
  // Length in frames; 0 when unknown.
  uint64_t length() const { return length_; }
  // Index of the next frame read() hands out.
  uint64_t cursor() const { return cursor_; }
  // Empty while all is well; a German message once decoding failed (also when
  // the file ends before the length its header promised).
  const std::string& error() const { return error_; }

  // Reads up to `frames` frames into `out` (frames × channels floats). Once
  // atEnd was reported, every further read reports it again with no frames
  // until a seek.
  ReadResult read(float* out, uint64_t frames);
  // Moves the cursor to `frame` (clamped to the length when that is known);
  // the next read starts exactly there. False with error() set on failure.
  bool seek(uint64_t frame);

 protected:
  explicit Decoder(std::filesystem::path path) : path_(std::move(path)) {}

  // Backend hooks. readFrames fills up to `frames` frames and returns how
  // many; it sets `end` at the end of the stream and calls fail() on an error.
  virtual uint64_t readFrames(float* out, uint64_t frames, bool& end) = 0;
  // Positions the backend so that its next frame is `frame`; false after fail().
  virtual bool seekFrames(uint64_t frame) = 0;

  // Records a decoding error: "Dekodierfehler bei Frame N (detail): path".
  void fail(const std::string& detail);

  std::filesystem::path path_;
  Format format_;
  uint64_t length_ = 0;
  // The length comes from the file's own count of frames, so ending before it
  // means the file was cut short.
  bool lengthExact_ = false;
  // How many frames short of that length still count as complete (an MP3
  // whose tag was written by a careless tool may be a frame or two off).
  uint64_t lengthSlack_ = 0;
  // The container showed at open that its end is missing (an Ogg stream
  // without its last page, a WAV whose data chunk runs past the file).
  bool truncated_ = false;

 private:
  uint64_t cursor_ = 0;
  bool ended_ = false;
  std::string error_;

  friend std::unique_ptr<Decoder> openDecoder(const std::filesystem::path&, std::string&);
};

// The kind the extension names (lower-cased; ".ogg" and ".oga" give
// OggVorbis, ".m4a"/".mp4" Mp4, ".aac" Adts); Unknown for anything else.
FileKind kindFromExtension(const std::filesystem::path& path);
// The kind the first bytes show (ID3v2 tags are skipped); Unknown when
// nothing fits. `size` may be short; more bytes make the guess surer.
FileKind sniffKind(const unsigned char* data, size_t size);

// Opens a decoder for the file: the extension picks the format, the first
// bytes must confirm it (Ogg Vorbis and Opus may share ".ogg"/".opus"; MP4
// and ADTS may share ".m4a", ".mp4" and ".aac"). Null with a German message
// in `error` when the file is missing, empty, of another format than its
// extension says, or unreadable.
std::unique_ptr<Decoder> openDecoder(const std::filesystem::path& path, std::string& error);

// The backends; openDecoder picks one after checking the file.
std::unique_ptr<Decoder> openMp3Decoder(const std::filesystem::path& path, std::string& error);
std::unique_ptr<Decoder> openSndfileDecoder(const std::filesystem::path& path, std::string& error);

}  // namespace quor::decode
