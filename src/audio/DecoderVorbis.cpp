// Ogg Vorbis through stb_vorbis (compiled into this file; Debian ships it as
// one header that carries its implementation).

#include <climits>

#include "app/Log.h"
#include "audio/Decoder.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wshift-negative-value"
#pragma GCC diagnostic ignored "-Wtype-limits"
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>
#pragma GCC diagnostic pop

namespace quor::decode {
namespace {

const char* vorbisError(int code) {
  switch (code) {
    case VORBIS_outofmem: return "kein Speicher";
    case VORBIS_unexpected_eof: return "unerwartetes Dateiende";
    case VORBIS_invalid_setup: return "beschädigter Kopf";
    case VORBIS_invalid_stream: return "beschädigter Datenstrom";
    case VORBIS_missing_capture_pattern: return "keine Ogg-Seite";
    case VORBIS_invalid_stream_structure_version: return "unbekannte Version";
    case VORBIS_invalid_first_page: return "ungültige erste Seite";
    case VORBIS_bad_packet_type: return "unerwartetes Paket";
    case VORBIS_cant_find_last_page: return "letzte Seite fehlt";
    case VORBIS_seek_failed: return "Springen fehlgeschlagen";
    case VORBIS_file_open_failure: return "Datei lässt sich nicht öffnen";
    case VORBIS_ogg_skeleton_not_supported: return "Ogg Skeleton wird nicht unterstützt";
    default: return "beschädigte Daten";
  }
}

class VorbisDecoder final : public Decoder {
 public:
  explicit VorbisDecoder(const std::filesystem::path& path) : Decoder(path) {}
  ~VorbisDecoder() override {
    if (v_) stb_vorbis_close(v_);
  }

  bool open(std::string& error) {
    int err = 0;
    v_ = stb_vorbis_open_filename(path_.c_str(), &err, nullptr);
    if (!v_) {
      error = formatText("Ogg Vorbis: Format lässt sich nicht lesen ({}): {}", vorbisError(err), path_);
      return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(v_);
    if (info.sample_rate == 0 || info.channels <= 0) {
      error = formatText("Ogg Vorbis: Format lässt sich nicht lesen (Kanäle {}, Rate {}): {}", info.channels,
                         info.sample_rate, path_);
      return false;
    }
    format_ = {info.sample_rate, uint32_t(info.channels)};
    const unsigned int total = stb_vorbis_stream_length_in_samples(v_);
    length_ = total;
    lengthExact_ = total > 0;
    stb_vorbis_get_error(v_);  // clear what the length probe left behind
    return true;
  }

 protected:
  uint64_t readFrames(float* out, uint64_t frames, bool& end) override {
    const int ch = int(format_.channels);
    const int cap = int(std::min<uint64_t>(frames * uint64_t(ch), INT_MAX / 2));
    const int got = stb_vorbis_get_samples_float_interleaved(v_, ch, out, cap);
    if (got <= 0) {
      const int err = stb_vorbis_get_error(v_);
      if (err != VORBIS__no_error && err != VORBIS_need_more_data) fail(vorbisError(err));
      end = true;
      return 0;
    }
    return uint64_t(got);
  }

  bool seekFrames(uint64_t frame) override {
    if (frame >= length_) {
      // stb_vorbis refuses to seek to the very end; reading there ends anyway.
      if (!stb_vorbis_seek(v_, unsigned(length_ > 0 ? length_ - 1 : 0))) {
        fail(vorbisError(stb_vorbis_get_error(v_)));
        return false;
      }
      float scratch[256];
      stb_vorbis_get_samples_float_interleaved(v_, int(format_.channels), scratch,
                                               int(format_.channels) * (length_ > 0 ? 1 : 0));
      return true;
    }
    if (!stb_vorbis_seek(v_, unsigned(frame))) {
      fail(vorbisError(stb_vorbis_get_error(v_)));
      return false;
    }
    return true;
  }

 private:
  stb_vorbis* v_ = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> openVorbisDecoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<VorbisDecoder>(path);
  if (!dec->open(error)) return nullptr;
  return dec;
}

}  // namespace quor::decode
