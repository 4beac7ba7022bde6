// Ogg Vorbis through libvorbisfile: sample-exact length and seeking, and a
// decoder that has long been fuzzed. (stb_vorbis, the lighter choice, wrote
// before its buffers and hit undefined behaviour on damaged headers within
// a minute of fuzzing.)

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/Log.h"
#include "audio/Decoder.h"

namespace quor::decode {
namespace {

// Takes long because ov_read_float returns its error codes as long; the int codes of open and seek
// widen without loss.
const char* vorbisError(long code) {
  switch (code) {
    case OV_HOLE: return "Lücke im Datenstrom";
    case OV_EREAD: return "Lesefehler";
    case OV_EFAULT: return "interner Fehler";
    case OV_EIMPL: return "nicht unterstützte Funktion";
    case OV_EINVAL: return "ungültiger Aufruf";
    case OV_ENOTVORBIS: return "kein Vorbis";
    case OV_EBADHEADER: return "beschädigter Kopf";
    case OV_EVERSION: return "unbekannte Version";
    case OV_ENOTAUDIO: return "keine Audiodaten";
    case OV_EBADPACKET: return "beschädigtes Paket";
    case OV_EBADLINK: return "beschädigte Verknüpfung";
    case OV_ENOSEEK: return "nicht durchsuchbar";
    default: return "beschädigte Daten";
  }
}

// The four callbacks run the library on a stdio FILE opened by this program itself, which lets
// open() choose the close-on-exec mode.
size_t readCb(void* ptr, size_t size, size_t n, void* f) { return std::fread(ptr, size, n, static_cast<FILE*>(f)); }
int seekCb(void* f, ogg_int64_t off, int whence) { return fseeko(static_cast<FILE*>(f), off, whence); }
int closeCb(void* f) { return std::fclose(static_cast<FILE*>(f)); }
long tellCb(void* f) { return long(ftello(static_cast<FILE*>(f))); }

// Owns the FILE indirectly: after a successful open it belongs to vf_ and is closed by closeCb
// when ov_clear runs.
class VorbisDecoder final : public Decoder {
 public:
  explicit VorbisDecoder(const std::filesystem::path& path) : Decoder(path) {}
  ~VorbisDecoder() override {
    // vf_ is a plain struct without a null state, so the flag tells whether there is anything to
    // release.
    if (open_) ov_clear(&vf_);
  }

  bool open(std::string& error) {
    FILE* f = std::fopen(path_.c_str(), "rbe");  // "e": close-on-exec
    if (!f) {
      error = formatText("Datei lässt sich nicht öffnen: {}", path_);
      return false;
    }
    // Filled by position: the struct expects read, seek, close, tell in this order.
    const ov_callbacks cb{readCb, seekCb, closeCb, tellCb};
    const int rc = ov_open_callbacks(f, &vf_, nullptr, 0, cb);
    if (rc != 0) {
      std::fclose(f);  // not taken over on failure
      error = formatText("Ogg Vorbis: Format lässt sich nicht lesen ({}): {}", vorbisError(rc), path_);
      return false;
    }
    // Set before the header checks, so that a failure below still lets the destructor clear vf_
    // and close the file.
    open_ = true;
    const vorbis_info* info = ov_info(&vf_, -1);
    if (!info || info->rate <= 0 || info->channels <= 0) {
      error = formatText("Ogg Vorbis: Format lässt sich nicht lesen (kein gültiger Kopf): {}", path_);
      return false;
    }
    format_ = {uint32_t(info->rate), uint32_t(info->channels)};
    // A negative total, as for a stream that cannot be seeked, turns into length 0 and not exact.
    const ogg_int64_t total = ov_pcm_total(&vf_, -1);
    length_ = total > 0 ? uint64_t(total) : 0;
    lengthExact_ = length_ > 0;
    return true;
  }

 protected:
  // Copies one decoded piece from the library's per-channel buffers into the interleaved out. It
  // may be shorter than asked for without being the end, which only a result of 0 or an error
  // reports.
  uint64_t readFrames(float* out, uint64_t frames, bool& end) override {
    float** pcm = nullptr;
    int link = 0;
    // The count is in frames, not floats, and is limited to INT_MAX before the cast. pcm then
    // points into memory of the library that is valid only until the next call on vf_, so it is
    // copied at once.
    const long got = ov_read_float(&vf_, &pcm, int(std::min<uint64_t>(frames, INT_MAX)), &link);
    if (got < 0) {
      fail(vorbisError(got));
      end = true;
      return 0;
    }
    if (got == 0) {
      end = true;
      return 0;
    }
    // Chained files may start a new link with its own header. Both rate and channels must match,
    // because format_ was fixed at open and pcm has just as many arrays as this link has channels.
    const vorbis_info* info = ov_info(&vf_, link);
    if (!info || uint32_t(info->channels) != format_.channels || uint32_t(info->rate) != format_.sampleRate) {
      fail("Formatwechsel mitten in der Datei");
      end = true;
      return 0;
    }
    const uint32_t ch = format_.channels;
    for (uint32_t c = 0; c < ch; ++c) {
      const float* src = pcm[c];
      // With two channels, frame 3 of the right one (c = 1) lands at out[3 * 2 + 1] = out[7].
      for (long i = 0; i < got; ++i) out[size_t(i) * ch + c] = src[i];
    }
    return uint64_t(got);
  }

  bool seekFrames(uint64_t frame) override {
    // Positions to the exact frame, not just to the start of a page; any result other than 0 is an
    // error code.
    const int rc = ov_pcm_seek(&vf_, ogg_int64_t(frame));
    if (rc != 0) {
      fail(vorbisError(rc));
      return false;
    }
    return true;
  }

 private:
  OggVorbis_File vf_{};
  bool open_ = false;
};

}  // namespace

std::unique_ptr<Decoder> openVorbisDecoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<VorbisDecoder>(path);
  if (!dec->open(error)) return nullptr;
  return dec;
}

}  // namespace quor::decode
