#include "nowplaying/NowPlaying.h"

#include <algorithm>

namespace quor {

void splitStreamTitle(std::string_view streamTitle, std::string& artist, std::string& title) {
  artist.clear();
  const size_t at = streamTitle.size() >= 3 ? streamTitle.find(" - ") : std::string_view::npos;
  if (at == std::string_view::npos) {
    title = std::string(streamTitle);
    return;
  }
  artist = std::string(streamTitle.substr(0, at));
  title = std::string(streamTitle.substr(at + 3));
}

double sessionPosition(double position, double stampTime, bool playing, double duration, double now) {
  if (position < 0) return -1;
  const double elapsed = playing ? std::max(0.0, now - stampTime) : 0.0;
  double p = position + elapsed;
  if (duration > 0) p = std::min(p, duration);
  return p;
}

std::string titleCardAlbumLine(const NowPlayingInfo& info) {
  if (info.systemSession && !info.sourceApp.empty())
    return info.album.empty() ? info.sourceApp : info.album + "  \xc2\xb7  " + info.sourceApp;
  return info.album;
}

}  // namespace quor
