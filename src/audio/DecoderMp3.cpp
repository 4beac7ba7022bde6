// MP3 through libmpg123 with gapless decoding: the encoder delay and padding
// that the LAME/Info tag records are cut, so frame 0 is the first real sample.

#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "app/base/Log.h"
#include "audio/Decoder.h"

#include "app/base/FileRead.h"

namespace quor::decode {
namespace {

bool initMpg123() {
  // mpg123_init is a no-op from 1.27 on, but older libraries need it once.
  static const bool ok = mpg123_init() == MPG123_OK;
  return ok;
}

class Mp3Decoder final : public Decoder {
 public:
  explicit Mp3Decoder(const std::filesystem::path& path) : Decoder(path) {}
  ~Mp3Decoder() override {
    if (mh_) {
      mpg123_close(mh_);
      mpg123_delete(mh_);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  bool open(std::string& error) {
    if (!initMpg123()) {
      error = formatText("MP3-Decoder lässt sich nicht starten: {}", path_);
      return false;
    }
    int err = MPG123_OK;
    mh_ = mpg123_new(nullptr, &err);
    if (!mh_) {
      error = formatText("MP3-Decoder lässt sich nicht starten ({}): {}", mpg123_plain_strerror(err), path_);
      return false;
    }
    mpg123_param(mh_, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2, 0.0);
    // Resync within a bounded window only: garbage is an error, not a search.
    mpg123_param(mh_, MPG123_RESYNC_LIMIT, 16384, 0.0);
    // Float output at every rate and channel count the stream may have.
    mpg123_format_none(mh_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // Our own descriptor, so that it is close-on-exec like every other.
    bool notRegular = false;
    fd_ = openRegularFile(path_, notRegular);
    if (fd_ < 0) {
      error = formatText("Datei lässt sich nicht öffnen: {}", path_);
      return false;
    }
    if (mpg123_open_fd(mh_, fd_) != MPG123_OK) {
      error = formatText("MP3: Datei lässt sich nicht öffnen ({}): {}", mpg123_strerror(mh_), path_);
      return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0 ||
        encoding != MPG123_ENC_FLOAT_32) {
      error = formatText("MP3: Format lässt sich nicht lesen ({}): {}", mpg123_strerror(mh_), path_);
      return false;
    }
    // The formats stay open: a stream that changes its rate or channels
    // later reports it as a new format, which ends decoding with an error.
    // Narrowing them here would make mpg123 convert (or fail) inside its own
    // buffers instead.
    format_ = {uint32_t(rate), uint32_t(channels)};
    const off_t len = mpg123_length(mh_);
    length_ = len > 0 ? uint64_t(len) : 0;
    // With a Xing/Info frame count the length is the encoder's own; without
    // one it is a guess from the file size.
    mpg123_frameinfo info{};
    if (mpg123_info(mh_, &info) == MPG123_OK) lengthExact_ = hasInfoTag();
    lengthSlack_ = 2 * 1152;
    return true;
  }

 protected:
  uint64_t readFrames(float* out, uint64_t frames, bool& end) override {
    if (broken_) {
      end = true;
      return 0;
    }
    const size_t frameBytes = sizeof(float) * format_.channels;
    size_t done = 0;
    const int rc = mpg123_read(mh_, reinterpret_cast<unsigned char*>(out), frames * frameBytes, &done);
    const uint64_t got = done / frameBytes;
    if (rc == MPG123_DONE) {
      end = true;
    } else if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(mh_, &rate, &channels, &encoding);
      if (uint32_t(rate) != format_.sampleRate || uint32_t(channels) != format_.channels) {
        fail("Formatwechsel mitten in der Datei");
        broken_ = true;
        end = true;
      }
    } else if (rc != MPG123_OK) {
      fail(mpg123_strerror(mh_));
      broken_ = true;
      end = true;
    }
    return got;
  }

  bool seekFrames(uint64_t frame) override {
    // After a decoding error the handle's state is not to be trusted; the
    // file has to be opened anew.
    if (broken_) {
      fail("Datei nach Dekodierfehler nicht mehr lesbar");
      return false;
    }
    const off_t pos = mpg123_seek(mh_, off_t(frame), SEEK_SET);
    if (pos < 0) {
      fail(mpg123_strerror(mh_));
      return false;
    }
    return true;
  }

 private:
  bool hasInfoTag() {
    // The first frame holds "Xing" or "Info" within its side data when a
    // LAME-style tag is present; mpg123 parses it but does not say so.
    FILE* f = std::fopen(path_.c_str(), "rbe");
    if (!f) return false;
    unsigned char buf[16384];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    size_t start = 0;
    if (n >= 10 && std::memcmp(buf, "ID3", 3) == 0)
      start = 10 + ((size_t(buf[6] & 0x7F) << 21) | (size_t(buf[7] & 0x7F) << 14) |
                    (size_t(buf[8] & 0x7F) << 7) | size_t(buf[9] & 0x7F));
    for (size_t i = start; i + 4 < n && i < start + 2048; ++i) {
      if (buf[i] == 0xFF && (buf[i + 1] & 0xE0) == 0xE0) {
        for (size_t j = i + 4; j + 4 <= n && j < i + 64; ++j)
          if (std::memcmp(buf + j, "Xing", 4) == 0 || std::memcmp(buf + j, "Info", 4) == 0) return true;
        return false;
      }
    }
    return false;
  }

  mpg123_handle* mh_ = nullptr;
  int fd_ = -1;
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<Decoder> openMp3Decoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<Mp3Decoder>(path);
  if (!dec->open(error)) return nullptr;
  return dec;
}

}  // namespace quor::decode
