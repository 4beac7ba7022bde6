#include "library/TrackTags.h"

#include "app/TextUtil.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

namespace quor {

namespace {

// The first value of any of the keys, in the container's or the first audio
// stream's metadata (Ogg and Opus keep their comments on the stream).
std::string tagValue(const AVFormatContext* fmt, const AVDictionary* streamMeta, const char* key) {
  for (const AVDictionary* dict : {static_cast<const AVDictionary*>(fmt->metadata), streamMeta}) {
    if (!dict) continue;
    if (const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0); e && e->value && *e->value)
      return sanitizeUtf8(e->value);
  }
  return {};
}

// "3/12" -> 3 and 12; "3" -> 3 and the total as it was.
void parseNumberPair(const std::string& text, int& number, int& total) {
  if (text.empty()) return;
  number = std::atoi(text.c_str());
  if (const size_t slash = text.find('/'); slash != std::string::npos) total = std::atoi(text.c_str() + slash + 1);
}

// "-6.52 dB" -> -6.52; nothing when the text does not start with a number.
std::optional<float> parseGain(std::string text) {
  if (text.empty()) return std::nullopt;
  size_t end = 0;
  while (end < text.size() && (text[end] == '+' || text[end] == '-' || text[end] == '.' ||
                               (text[end] >= '0' && text[end] <= '9')))
    ++end;
  float v = 0;
  if (end == 0 || !parseFloat(std::string_view(text).substr(0, end), v)) return std::nullopt;
  return v;
}

}  // namespace

TrackTags readTags(const std::filesystem::path& path) {
  TrackTags tags;
  // An empty or missing file has no tags: no need to ask the demuxers.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return tags;

  // Damaged files are normal in a music folder: no demuxer chatter on stderr.
  static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
  (void)quiet;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return tags;
  const AVDictionary* streamMeta = nullptr;
  double streamDuration = 0.0;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* s = fmt->streams[i];
    if (s->disposition & AV_DISPOSITION_ATTACHED_PIC) {
      tags.hasCover = true;
    } else if (!streamMeta && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      streamMeta = s->metadata;
      if (s->duration > 0 && s->time_base.den > 0) streamDuration = double(s->duration) * av_q2d(s->time_base);
    }
  }
  tags.title = tagValue(fmt, streamMeta, "title");
  tags.artist = tagValue(fmt, streamMeta, "artist");
  tags.album = tagValue(fmt, streamMeta, "album");
  tags.albumArtist = tagValue(fmt, streamMeta, "album_artist");
  tags.year = tagValue(fmt, streamMeta, "date");
  tags.genre = tagValue(fmt, streamMeta, "genre");
  parseNumberPair(tagValue(fmt, streamMeta, "track"), tags.track, tags.trackTotal);
  parseNumberPair(tagValue(fmt, streamMeta, "disc"), tags.disc, tags.discTotal);
  if (const std::string t = tagValue(fmt, streamMeta, "tracktotal"); !t.empty()) tags.trackTotal = std::atoi(t.c_str());
  if (const std::string t = tagValue(fmt, streamMeta, "disctotal"); !t.empty()) tags.discTotal = std::atoi(t.c_str());
  tags.trackGain = parseGain(tagValue(fmt, streamMeta, "REPLAYGAIN_TRACK_GAIN"));
  tags.albumGain = parseGain(tagValue(fmt, streamMeta, "REPLAYGAIN_ALBUM_GAIN"));
  // Without probing the whole stream (too slow for a folder of files) the
  // length is what the headers say; 0 when they do not.
  if (fmt->duration > 0) tags.duration = static_cast<double>(fmt->duration) / AV_TIME_BASE;
  else tags.duration = streamDuration;
  avformat_close_input(&fmt);
  return tags;
}

}  // namespace quor
