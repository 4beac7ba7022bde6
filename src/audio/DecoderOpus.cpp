// Ogg Opus through opusfile; always 48 kHz, pre-skip removed by the library.

#include <fcntl.h>
#include <opusfile.h>
#include <unistd.h>

#include "app/Log.h"
#include "audio/Decoder.h"

#include "app/FileRead.h"

namespace quor::decode {
namespace {

// Covers the codes from opening, reading and seeking alike. The default case means the result is
// never null, so callers can pass it straight on as message text.
const char* opusError(int code) {
  switch (code) {
    case OP_HOLE: return "Lücke im Datenstrom";
    case OP_EREAD: return "Lesefehler";
    case OP_EFAULT: return "interner Fehler";
    case OP_EIMPL: return "nicht unterstützte Funktion";
    case OP_EINVAL: return "ungültiger Aufruf";
    case OP_ENOTFORMAT: return "kein Opus";
    case OP_EBADHEADER: return "beschädigter Kopf";
    case OP_EVERSION: return "unbekannte Version";
    case OP_EBADPACKET: return "beschädigtes Paket";
    case OP_EBADLINK: return "beschädigte Verknüpfung";
    case OP_ENOSEEK: return "nicht durchsuchbar";
    case OP_EBADTIMESTAMP: return "ungültiger Zeitstempel";
    default: return "unbekannter Fehler";
  }
}

// Owns the opusfile handle, and through it the file descriptor. Use open() once and read or seek
// only if it returned true, since of_ stays null otherwise.
class OpusDecoder final : public Decoder {
 public:
  explicit OpusDecoder(const std::filesystem::path& path) : Decoder(path) {}
  ~OpusDecoder() override {
    // Also closes the stream through the callbacks handed over at open, so the descriptor needs no
    // close of its own.
    if (of_) op_free(of_);
  }

  bool open(std::string& error) {
    int err = 0;
    bool notRegular = false;
    const int fd = openRegularFile(path_, notRegular);
    OpusFileCallbacks cb{};
    // On success the stream takes over fd and cb holds the functions that work on it. On failure
    // fd still belongs to this method, hence the close below.
    void* stream = fd >= 0 ? op_fdopen(&cb, fd, "rb") : nullptr;
    if (!stream) {
      if (fd >= 0) ::close(fd);
      error = formatText("Datei lässt sich nicht öffnen: {}", path_);
      return false;
    }
    of_ = op_open_callbacks(stream, &cb, nullptr, 0, &err);
    if (!of_) {
      cb.close(stream);  // left to the caller on failure
      error = formatText("Opus: Format lässt sich nicht lesen ({}): {}", opusError(err), path_);
      return false;
    }
    // From here on a failure may simply return: of_ is set and the destructor frees it.
    const int channels = op_channel_count(of_, -1);
    if (channels <= 0) {
      error = formatText("Opus: Format lässt sich nicht lesen (Kanäle {}): {}", channels, path_);
      return false;
    }
    // Chained streams with another channel count are refused while reading.
    format_ = {48000, uint32_t(channels)};
    // Negative when the stream cannot be seeked; the length then becomes 0 and is marked as not
    // exact.
    const ogg_int64_t total = op_pcm_total(of_, -1);
    length_ = total > 0 ? uint64_t(total) : 0;
    lengthExact_ = length_ > 0;
    return true;
  }

 protected:
  // Hands on what one library call yields, which may be fewer frames than asked for. A short
  // result is not the end; only 0 or an error sets end.
  uint64_t readFrames(float* out, uint64_t frames, bool& end) override {
    const uint32_t ch = format_.channels;
    // The library takes the room in floats over all channels but returns frames per channel. The
    // cap of 1048576 floats, 524288 stereo frames, also keeps the value within int.
    const int cap = int(std::min<uint64_t>(frames * ch, 1u << 20));
    int link = 0;
    const int got = op_read_float(of_, out, cap, &link);
    if (got < 0) {
      fail(opusError(got));
      end = true;
      return 0;
    }
    if (got == 0) {
      end = true;
      return 0;
    }
    // The samples are already in out, but interleaved for another channel count, so they are
    // dropped by returning 0.
    if (op_channel_count(of_, link) != int(ch)) {
      fail("Kanalzahl wechselt mitten in der Datei");
      end = true;
      return 0;
    }
    return uint64_t(got);
  }

  bool seekFrames(uint64_t frame) override {
    const int rc = op_pcm_seek(of_, ogg_int64_t(frame));
    if (rc != 0) {
      fail(opusError(rc));
      return false;
    }
    return true;
  }

 private:
  OggOpusFile* of_ = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> openOpusDecoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<OpusDecoder>(path);
  if (!dec->open(error)) return nullptr;
  return dec;
}

}  // namespace quor::decode
