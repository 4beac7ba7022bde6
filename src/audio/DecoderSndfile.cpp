// WAV and FLAC through libsndfile. Integer samples come out scaled by
// 1 / 2^(bits-1), which is what every other decoder (and FFmpeg) does, so a
// 16- or 24-bit file decodes bit-exactly.

#include <fcntl.h>
#include <sndfile.h>

#include "app/base/Log.h"
#include "audio/Decoder.h"

#include "app/base/FileRead.h"

namespace quor::decode {
namespace {

class SndfileDecoder final : public Decoder {
 public:
  explicit SndfileDecoder(const std::filesystem::path& path) : Decoder(path) {}
  ~SndfileDecoder() override {
    if (sf_) sf_close(sf_);
  }

  bool open(std::string& error) {
    SF_INFO info{};
    bool notRegular = false;
    const int fd = openRegularFile(path_, notRegular);
    if (fd < 0) {
      error = formatText("Datei lässt sich nicht öffnen: {}", path_);
      return false;
    }
    sf_ = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // closes fd, also on failure
    if (!sf_) {
      error = formatText("Format lässt sich nicht lesen ({}): {}", sf_strerror(nullptr), path_);
      return false;
    }
    if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) {
      error = formatText("Format lässt sich nicht lesen (Kanäle {}, Rate {}): {}", info.channels,
                         info.samplerate, path_);
      return false;
    }
    // Float files may hold values beyond ±1; pass them through unchanged.
    sf_command(sf_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    format_ = {uint32_t(info.samplerate), uint32_t(info.channels)};
    length_ = uint64_t(info.frames);
    // FLAC's STREAMINFO counts the frames; a WAV's count follows from a data
    // chunk that is checked against the file size at open.
    lengthExact_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && length_ > 0;
    return true;
  }

 protected:
  uint64_t readFrames(float* out, uint64_t frames, bool& end) override {
    const sf_count_t got = sf_readf_float(sf_, out, sf_count_t(frames));
    if (got < 0) {
      fail(sf_strerror(sf_));
      end = true;
      return 0;
    }
    if (uint64_t(got) < frames) {
      const int err = sf_error(sf_);
      if (err != SF_ERR_NO_ERROR) fail(sf_error_number(err));
      end = true;
    }
    return uint64_t(got);
  }

  bool seekFrames(uint64_t frame) override {
    if (sf_seek(sf_, sf_count_t(frame), SEEK_SET) < 0) {
      fail(sf_strerror(sf_));
      return false;
    }
    return true;
  }

 private:
  SNDFILE* sf_ = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> openSndfileDecoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<SndfileDecoder>(path);
  if (!dec->open(error)) return nullptr;
  return dec;
}

}  // namespace quor::decode
