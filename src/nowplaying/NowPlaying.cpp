/*
 * Helpers for showing the playing track: they split stream titles, carry a position forward, trim
 * UTF-8 text and time the title card. They keep nothing between calls; titleCardLineAnim advances
 * the caller's index, which staggers successive lines. Its fade-out step and length must match
 * those in titleCardEnd, or the computed end no longer fits the animation.
 */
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
  // A stamp later than now counts as no time elapsed, so the position never falls below the
  // stamped one.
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

std::string cutToWholeCharacters(std::string text, size_t capacity) {
  if (capacity == 0) return {};
  if (text.size() >= capacity) text.resize(capacity - 1);
  // The last character's lead byte tells how long it must be.
  size_t lead = text.size();
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    // With capacity 3, "aé" (3 bytes) is first cut to 2; the lead byte 0xC3 needs 2 bytes but has
    // 1, so only "a" remains.
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (text.size() - (lead - 1) < need) text.resize(lead - 1);
  }
  return text;
}

TitleCardAnim titleCardLineAnim(const TitleCard& card, int& index) {
  const float i = static_cast<float>(index++);
  const float t = card.time;
  const float in = std::clamp((t - 0.09f * i) / 0.55f, 0.0f, 1.0f);
  const float e = 1.0f - (1.0f - in) * (1.0f - in) * (1.0f - in);  // cubic ease-out
  const float step = card.shortFade ? 0.04f : 0.09f;
  const float len = card.shortFade ? 0.3f : 0.5f;
  const float out = std::clamp((t - card.duration - step * i) / len, 0.0f, 1.0f);
  const float out3 = out * out * out;
  return TitleCardAnim{1.0f - e - out3, (1.0f - out3) * e, e};
}

float titleCardEnd(const TitleCard& card, int lines) {
  const float step = card.shortFade ? 0.04f : 0.09f;
  const float len = card.shortFade ? 0.3f : 0.5f;
  // The title has index 0, so the last line's index equals lines. Two lines, duration 5 and the
  // long fade give 0.18 + 5 + 0.5 = 5.68.
  return static_cast<float>(lines) * step + card.duration + len;
}

}  // namespace quor
