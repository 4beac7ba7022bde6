// What plays: the now-playing record, the cover, the title card, the lyrics
// and clock overlays.
//
// Index:
//   [SECTION] Now playing
//   [SECTION] Cover for the frame loop
//   [SECTION] Lyrics and clock overlays
//   [SECTION] Title card
#include "ui/Ui.h"

#include "audio/MediaController.h"
#include "audio/AnalysisFrame.h"
#include "nowplaying/LyricsLookup.h"
#include "nowplaying/Overlays.h"
#include "render/ModeCatalogue.h"
#include "remote/RemoteControl.h"
#include "app/base/Translation.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>

namespace quor {

namespace {

constexpr float kPi = 3.14159265358979f;

// Wall-clock rather than steady time, because sessionPosition gets it together with the session's
// own time stamp; both have to count from the same epoch.
double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// [SECTION] Now playing

void Ui::updateNowPlaying(UiContext& context) {
  // Gathers title, position and cover source into a local `info`, compares it with the last track,
  // starts lyrics and cover jobs, then publishes it as nowPlaying and may start a title card. It
  // adds DeltaTime to its timers, so it must run once per frame, and before the overlays that read
  // nowPlaying.position.
  const Settings& s = context.settings;
  const float dt = ImGui::GetIO().DeltaTime;
  MediaController* media = context.media;

  NowPlayingInfo info;
  CoverKey key;
  CoverFetcher fetch;
  if (media) {
    const Player& player = media->player;
    info.playing = playsOrBuffers(player.state);
    // The app's own player comes first. The system's media session is consulted only when the
    // player's current track is neither a file nor a radio stream.
    const TrackInfo& track = player.current;
    if (track.kind == PlaybackKind::File) {
      info.title = track.title;
      info.artist = track.artist;
      info.album = track.album;
      info.position = player.position();
      info.duration = player.duration();
      info.path = track.path;
      if (!info.path.empty()) {
        // The prefix keeps keys of different sources apart. A key left empty means that there is
        // no cover to look for, and the cover is reset further down.
        key = "file:" + info.path.string();
        fetch = fetchFileCover(info.path);
      }
    } else if (track.kind == PlaybackKind::Radio) {
      info.radio = true;
      info.album = track.artist;  // the station's name
      splitStreamTitle(track.title, info.artist, info.title);
      // The online search needs both names, so a stream title that yields only one of them gets no
      // cover. The line break in the key keeps "AB" + "C" distinct from "A" + "BC".
      if (s.online_covers && !info.artist.empty() && !info.title.empty()) {
        key = "radio:" + info.artist + "\n" + info.title;
        fetch = fetchRadioCover(info.artist, info.title);
      }
    } else {
      const NowPlaying& session = media->sessionInfo;
      // A session with neither title nor artist counts as nothing playing: `info` stays without a
      // title, and no card or lyrics follow.
      if (!session.title.empty() || !session.artist.empty()) {
        info.title = session.title;
        info.artist = session.artist;
        info.album = session.album;
        info.sourceApp = session.appName;
        info.systemSession = true;
        info.playing = session.playing;
        // The session reports a position together with the time it was taken, so the present
        // position has to be worked out from both and the current time.
        info.position =
            sessionPosition(session.position, session.positionTime, session.playing, session.duration, unixNow());
        info.duration = session.duration;
        if (!session.thumbnail.empty()) {
          // The picture's byte count is part of the key, so a thumbnail that arrives late or is
          // replaced by one of another size during the same track leads to a new request.
          key = "sys:" + info.title + "\n" + info.artist + "\n" + std::to_string(session.thumbnail.size());
          fetch = fetchSessionCover(session.thumbnail);
        }
      }
    }
  }

  const bool lyricsWanted = s.lyrics_mode != 0 || s.karaoke;
  // Uses `media` unchecked, so it may only be called where that is not null. For radio the album
  // is left out because info.album holds the station's name there.
  auto requestLyrics = [&] {
    media->lyrics.request(lyricsCacheKey(info.artist, info.title), info.artist, info.title,
                          info.radio ? std::string() : info.album, info.duration, info.path);
  };

  // Title and artist alone make a new track; a changed album, duration or position does not
  // restart the timers.
  const std::string identity = info.title + "\n" + info.artist;
  if (identity != trackIdentity) {
    trackIdentity = identity;
    trackTime = 0;
    if (titleCard.time >= 0) {
      // The current cover is about to become the loader's previous one.
      titleCard.coverState = titleCard.coverState == 1 ? 2 : 0;
      // A card still in its showing time is ended now: with duration 5.8 and time 2.0 the duration
      // becomes 2.0, so the fade-out starts at once.
      if (titleCard.time < titleCard.duration) {
        titleCard.duration = titleCard.time;
        titleCard.shortFade = true;
      }
    }
    // Zero starts the wait for a card, a negative value means none is due. Tracks without a title
    // and a setting below one second get none.
    titlePending = !info.title.empty() && s.title_seconds >= 1 ? 0.0f : -1.0f;
    if (media) {
      // Radio takes the reset here even when lyrics are wanted; its request comes further down,
      // once the title has settled.
      if (lyricsWanted && !info.title.empty() && !info.artist.empty() && !info.radio) requestLyrics();
      else media->lyrics.reset();
    }
    // Forgetting the line keeps the overlay from scrolling from the old track's line to the new
    // one's.
    lyricsLine = -1;
  }
  // Files and sessions count as settled at once. A radio title must first stand for a while, so
  // that short-lived stream titles start no lookups.
  const bool settled = !info.radio || trackTime >= kRadioTitleSettleSeconds;

  if (media) {
    // Lyrics switched on during a track, and a radio title that has stood
    // long enough, start here.
    if (lyricsWanted && settled && media->lyrics.state == 0 && !info.title.empty() && !info.artist.empty())
      requestLyrics();
    // poll() stands first so that it runs on each frame, also for radio, where the rest of the
    // condition fails. The index learns true only for state 2 with synced, non-empty lines; state
    // 2 without them and state 3 are learnt as false.
    if (media->lyrics.poll() && !info.path.empty() && !info.radio &&
        (media->lyrics.state == 2 || media->lyrics.state == 3)) {
      const Lyrics& found = media->lyrics.lyrics;
      media->karaokeIndex.learn(info.path, media->lyrics.state == 2 && found.synced && !found.lines.empty());
    }
    // Radio lyrics run from the moment the stream title changed.
    if (info.radio) info.position = trackTime;
  }
  // Advanced only after its uses above, so a new track's first frame still counts as 0.
  trackTime += dt;

  // Until a radio title has settled the last cover stays on show.
  if (!key.empty()) {
    if (settled) coverArt.request(key, std::move(fetch));
  } else {
    coverArt.reset();
  }
  // Polled first for the same reason as the lyrics. The flag is raised at most once in a row for
  // the same track and only early on: a cover that arrives after 12 seconds is shown but does not
  // set coverChanged.
  if (coverArt.poll() && !info.title.empty() && identity != lastCoverIdentity && trackTime < 10.0f) {
    lastCoverIdentity = identity;
    coverChanged = true;
  }

  // From here on `info` is moved out, so the code below reads nowPlaying.
  nowPlaying = std::move(info);

  if (titleCard.time >= 0) titleCard.time += dt;
  if (titlePending >= 0) {
    titlePending += dt;
    // Ready also when no job is running, since then no picture is to come. A radio card's wait is
    // counted from the moment its title settled, so it too gets its 0.6 seconds.
    const bool coverReady = static_cast<bool>(coverArt.current.texture) || !coverArt.jobOutstanding();
    const float waited = nowPlaying.radio ? titlePending - kRadioTitleSettleSeconds : titlePending;
    // An older card must have finished first; drawTitleCard sets its time to -1. Until then the
    // pending time keeps counting.
    if (titleCard.time < 0 && settled && (coverReady || waited > 0.6f)) {
      // A copy, so the card can fade out with its own texts after nowPlaying has moved on to the
      // next track.
      titleCard.info = nowPlaying;
      titleCard.coverState = coverArt.current.texture ? 1 : 0;
      coverArt.previous.texture.reset();  // no older card needs it any more
      titleCard.wisher.clear();
      if (s.remote_party && context.remote && !nowPlaying.path.empty())
        titleCard.wisher = context.remote->wishedBy(nowPlaying.path);
      // Counts the optional lines just as drawTitleCard does; the two must agree, as each line
      // adds to the staggered timing. Cover, artist and album with title_seconds = 5 give 3 * 0.09
      // + 0.55 + 5 = 5.82 seconds.
      const int lines = (titleCard.coverState != 0) + !titleCardAlbumLine(nowPlaying).empty() +
                        !titleCard.wisher.empty() + !nowPlaying.artist.empty();
      titleCard.time = 0;
      titleCard.duration = static_cast<float>(lines) * 0.09f + 0.55f + static_cast<float>(s.title_seconds);
      titleCard.shortFade = false;
      titlePending = -1;
    }
  }
}

// [SECTION] Cover for the frame loop

CoverInfo Ui::coverInfo() const {
  CoverInfo out;
  if (!coverArt.current.texture) return out;
  // A bare handle: coverArt keeps ownership, so it is good only until the cover is replaced or
  // reset. Callers fetch it anew instead of storing it.
  out.texture = coverArt.current.texture.get();
  const int h = coverArt.current.height > 0 ? coverArt.current.height : 1;
  out.aspect = static_cast<float>(coverArt.current.width) / static_cast<float>(h);
  out.palette = coverArt.palette;
  return out;
}

// [SECTION] Lyrics and clock overlays

namespace {

ImVec4 vec(const Color3& c) { return ImVec4(c.r, c.g, c.b, 1); }

}  // namespace

void Ui::drawLyricsOverlay(UiContext& context) {
  const Settings& st = context.settings;
  const ImGuiIO& io = ImGui::GetIO();
  const float dt = io.DeltaTime;
  MediaController* media = context.media;
  // Karaoke shows the lines whatever the lyrics mode; mode 2 shows them only in fullscreen.
  const bool wanted = st.karaoke || st.lyrics_mode == 1 || (st.lyrics_mode == 2 && context.fullscreen);
  const bool show = media && wanted && media->lyrics.state == 2 && media->lyrics.lyrics.synced &&
                    nowPlaying.position >= 0 && !nowPlaying.title.empty();
  const float target = show ? 1.0f : 0.0f;
  const float rate = target > lyricsAlpha ? 4.0f : 8.0f;
  // Exponential approach, independent of the frame rate, twice as fast out as in. From 0 at 60
  // frames per second, the first step reaches about 0.065.
  lyricsAlpha += (target - lyricsAlpha) * (1.0f - std::exp(-rate * dt));
  // A fade-out needs the text, so it goes on only while synced lyrics are loaded. Clearing the
  // line makes the next appearance start without a scroll.
  if (lyricsAlpha < 0.01f || !media || !media->lyrics.lyrics.synced) {
    lyricsLine = -1;
    return;
  }
  const Lyrics& lyrics = media->lyrics.lyrics;
  // Lines switch 0.12 seconds ahead of the position.
  const double t = nowPlaying.position + 0.12;
  const int h = currentLyricsLine(lyrics, t);
  if (h != lyricsLine && h >= 0 && lyricsLine >= 0 && std::abs(h - lyricsLine) <= 3)
    lyricsScroll += static_cast<float>(h - lyricsLine);
  lyricsLine = h;
  lyricsScroll *= std::exp(-7.0f * dt);
  if (context.analysis && context.analysis->drop) lyricsFlash = 1;
  lyricsFlash *= std::exp(-2.5f * dt);

  const float s = uiScale;
  const float W = io.DisplaySize.x, H = io.DisplaySize.y;
  const float beat = context.analysis ? context.analysis->beatPulse : 0.0f;
  // At H = 1080 and scale 1 this is about 56 px, with a line pitch of about 81 px. The clamp keeps
  // lines readable on low displays and moderate on tall ones.
  const float E = std::clamp(0.052f * H, 24 * s, 72 * s);
  const float pitch = 1.45f * E;
  const float y0 = 0.68f * H - 0.45f * mediaBarReserve;
  const float maxWidth = 0.86f * W;
  Color3 a, b, c;
  // An index outside the presets, negative ones included, selects the user's three colours.
  if (st.palette >= 0 && st.palette < kPalettePresetCount) {
    a = palettePresets[st.palette].a;
    b = palettePresets[st.palette].b;
    c = palettePresets[st.palette].c;
  } else {
    a = st.custom_color_1;
    b = st.custom_color_2;
    c = st.custom_color_3;
  }
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const int count = static_cast<int>(lyrics.lines.size());
  for (int j = -1; j <= 2; ++j) {
    const int i = h + j;
    if (i < 0 || i >= count || lyrics.lines[i].text.empty()) continue;
    const std::string& text = lyrics.lines[i].text;
    noteShownText(text);
    const float r = static_cast<float>(j) + lyricsScroll;
    const bool current = j == 0 && h >= 0;
    const float scale = current ? 1 + 0.035f * beat : 0.6f;
    float A = current ? lyricsAlpha : std::max(0.0f, 0.5f - 0.15f * std::abs(r)) * lyricsAlpha;
    if (j == -1) A *= 0.7f;
    if (A < 0.01f) continue;
    float L = scale * E;
    ImFont* font = fontForText(L, text);
    float w = font->CalcTextSizeA(L, FLT_MAX, 0, text.c_str()).x;
    if (w > maxWidth) {
      // Shrinks to 55 % at most, so an extremely long line may still exceed maxWidth. Another size
      // can mean another font, hence the second measurement, which the centring and the sung edge
      // rely on.
      L *= std::max(maxWidth / w, 0.55f);
      font = fontForText(L, text);
      w = font->CalcTextSizeA(L, FLT_MAX, 0, text.c_str()).x;
    }
    const float x = (W - w) / 2;
    const float y = r * pitch + y0 - L / 2;
    const float d = std::max(1.0f, 0.05f * L);
    list->AddText(font, L, ImVec2(x + d, y + 1.3f * d), styleColor(ImVec4(0, 0, 0, 1), 0.55f * A), text.c_str());
    if (!current) {
      list->AddText(font, L, ImVec2(x, y), styleColor(ImVec4(1, 1, 1, 1), 0.9f * A), text.c_str());
      continue;
    }
    const Color3 m{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
    const Color3 g{m.r + (1 - m.r) * 0.25f, m.g + (1 - m.g) * 0.25f, m.b + (1 - m.b) * 0.25f};
    const ImU32 glow = styleColor(vec(g), (0.2f * lyricsFlash + 0.08f * beat + 0.1f) * A);
    const float q = (0.08f * lyricsFlash + 0.04f * beat + 0.05f) * L;
    // The halo is the same text drawn eight times in 45 degree steps around a small circle. It has
    // to come before the white text, which would otherwise be covered.
    for (int k = 0; k < 8; ++k) {
      const float theta = static_cast<float>(k) * kPi / 4;
      list->AddText(font, L, ImVec2(x + q * std::cos(theta), y + q * std::sin(theta)), glow, text.c_str());
    }
    list->AddText(font, L, ImVec2(x, y), styleColor(ImVec4(1, 1, 1, 1), 0.5f * A), text.c_str());
    const float p = lyricsLineProgress(lyrics, h, t);
    if (p <= 0) continue;
    const float xs = x + p * w;
    const float f = 0.3f * lyricsFlash + 0.35f;
    // Limits the coloured text to the sung part. ImGui intersects the nested clips below with this
    // one, and each push needs its own pop.
    list->PushClipRect(ImVec2(x - q - 2, y - L), ImVec2(xs, y + 2 * L), true);
    // Each of six slices draws the whole text in one colour, clipped to the slice. With w = 600
    // and p = 0.4, slices 0 and 1 are full, slice 2 runs from 200 to 240, and slice 3 ends the
    // loop before pushing a clip.
    for (int n = 0; n < 6; ++n) {
      const float sx0 = x + static_cast<float>(n) * w / 6;
      if (sx0 > xs) break;
      const float sx1 = std::min(x + static_cast<float>(n + 1) * w / 6, xs);
      list->PushClipRect(ImVec2(sx0, y - L), ImVec2(sx1, y + 2 * L), true);
      const Color3 col = lyricsGradient(a, b, c, (static_cast<float>(n) + 0.5f) / 6, f);
      list->AddText(font, L, ImVec2(x, y), styleColor(vec(col), A), text.c_str());
      list->PopClipRect();
    }
    list->PopClipRect();
  }
}

void Ui::drawClockOverlay(UiContext& context) {
  const Settings& st = context.settings;
  if (!(st.clock_mode == 1 || (st.clock_mode == 2 && context.fullscreen))) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  // Taken from the same instant as the seconds, so the minute hand's fraction fits the time shown.
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  const ImGuiIO& io = ImGui::GetIO();
  const float s = uiScale;
  const float W = io.DisplaySize.x, H = io.DisplaySize.y;
  const float k = overlaySizeFactor(H, s);
  const int z = std::clamp(st.clock_size, 0, 2);
  const bool analog = st.clock_style == 1;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  // Scaled by the bar's alpha, so the clock gives way gradually as the media bar fades in and
  // returns as it fades out.
  const float reserve = std::max(0.0f, mediaBarReserve) * mediaBarAlpha;
  // The HUD's meter panel in the top right corner (drawn while the HUD is on).
  const float meters[4] = {W - 18 * s - 250 * s, 18 * s, W - 18 * s, 18 * s + 160 * s};
  const float* hud = st.show_hud ? meters : nullptr;
  if (!analog) {
    static constexpr float kSizes[] = {28, 44, 64};
    // Floored to whole pixels, as the font is looked up by its pixel size. The index `z` was
    // clamped above to fit this table and kDiameters.
    const float F = std::floor(s * kSizes[z] * k);
    char text[16];
    if (st.clock_seconds) std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    else std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    ImFont* font = fontForPixels(F);
    const ImVec2 size = font->CalcTextSizeA(F, FLT_MAX, 0, text);
    const ClockBox box = clockPlace(st.clock_position, W, H, s, size.x, size.y, reserve, remoteCardRect, hud);
    const float d = std::max(1.0f, 0.04f * F);
    list->AddText(font, F, ImVec2(box.x + d, box.y + 1.3f * d), styleColor(ImVec4(0, 0, 0, 1), 0.5f), text);
    list->AddText(font, F, ImVec2(box.x, box.y), styleColor(palette::text, 1), text);
    return;
  }
  static constexpr float kDiameters[] = {72, 112, 160};
  const float D = std::floor(s * kDiameters[z] * k);
  const ClockBox box = clockPlace(st.clock_position, W, H, s, D, D, reserve, remoteCardRect, hud);
  const float R = D / 2;
  const ImVec2 C(box.x + R, box.y + R);
  const float lw = std::max(1.0f, 0.035f * R);
  auto disc = [&](ImVec2 centre, float radius, ImU32 colour) {
    // Stops at 63/64 of the turn because the first point would otherwise be repeated at the end;
    // the fill closes the last gap itself.
    list->PathArcTo(centre, radius, 0, 2 * kPi * 63 / 64, 63);
    list->PathFillConvex(colour);
  };
  if (R >= 0.5f) {
    disc(ImVec2(C.x + lw, C.y + 1.3f * lw), R, styleColor(ImVec4(0, 0, 0, 1), 0.25f));
    disc(C, R, styleColor(ImVec4(0.02f, 0.03f, 0.08f, 1), 0.45f));
  }
  if (R - lw / 2 >= 0.5f) {
    // Inset by half the stroke, so the ring's outer edge stays within R. The Closed flag joins the
    // last point to the first.
    list->PathArcTo(C, R - lw / 2 - 0.5f, 0, 2 * kPi * 63 / 64, 63);
    list->PathStroke(styleColor(palette::text, 0.85f), ImDrawFlags_Closed, lw);
  }
  // Turns a share of a full turn into a clock direction: 0 points up and 0.25 gives (1, 0), three
  // o'clock. The cosine is negated because y grows downward.
  auto direction = [](float u) { return ImVec2(std::sin(2 * kPi * u), -std::cos(2 * kPi * u)); };
  for (int n = 0; n < 12; ++n) {
    const ImVec2 dir = direction(static_cast<float>(n) / 12);
    const bool major = n % 3 == 0;
    const float from = (major ? 0.74f : 0.82f) * R;
    list->AddLine(ImVec2(C.x + dir.x * from + 0.5f, C.y + dir.y * from + 0.5f),
                  ImVec2(C.x + dir.x * 0.9f * R + 0.5f, C.y + dir.y * 0.9f * R + 0.5f),
                  styleColor(palette::text, major ? 0.95f : 0.6f), major ? 1.6f * lw : lw);
  }
  auto hand = [&](float u, float length, float width, ImU32 colour) {
    if (((colour >> IM_COL32_A_SHIFT) & 0xFF) == 0) return;
    const ImVec2 dir = direction(u);
    const ImVec2 tip(C.x + dir.x * length + 0.5f, C.y + dir.y * length + 0.5f);
    // The hand reaches 12 % of R beyond the centre on the far side, and the circle below rounds
    // its tip.
    list->AddLine(ImVec2(C.x - dir.x * 0.12f * R + 0.5f, C.y - dir.y * 0.12f * R + 0.5f), tip, colour, width);
    if (width / 2 >= 0.5f) list->AddCircleFilled(tip, width / 2, colour, 48);
  };
  // Share of the hour passed, down to milliseconds, so both hands move smoothly. At 15:30 q is 0.5
  // and the hour hand stands at 3.5 / 12, or 105 degrees. The second hand uses whole seconds and
  // ticks.
  const float q = (static_cast<float>(local.tm_min) + (static_cast<float>(local.tm_sec) + ms / 1000.0f) / 60) / 60;
  hand((static_cast<float>(local.tm_hour % 12) + q) / 12, 0.5f * R, 2.6f * lw, styleColor(palette::text, 1));
  hand(q, 0.72f * R, 1.8f * lw, styleColor(palette::text, 1));
  if (st.clock_seconds) hand(static_cast<float>(local.tm_sec) / 60, 0.8f * R, lw, styleColor(palette::accent, 1));
  // Drawn last so that the hub covers the point where the hands cross.
  if (2 * lw >= 0.5f)
    list->AddCircleFilled(C, 2 * lw, styleColor(st.clock_seconds ? palette::accent : palette::text, 1), 48);
}

// [SECTION] Title card

namespace {

// The text shortened with "…" on whole characters to fit `limit` pixels.
std::string fitTextWidth(std::string text, ImFont* font, float size, float limit) {
  auto width = [&](const std::string& t) { return font->CalcTextSizeA(size, FLT_MAX, 0, t.c_str()).x; };
  if (width(text) <= limit) return text;
  // Each try measures the text with the ellipsis already added. Going by UTF-8, the inner loop
  // drops the continuation bytes and the line after it the lead byte: "é" (C3 A9) loses A9, then
  // C3.
  while (!text.empty()) {
    if (width(text + "\xe2\x80\xa6") <= limit) return text + "\xe2\x80\xa6";
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
  }
  // Returned even when the ellipsis alone is wider than the limit, so the result is not empty.
  return "\xe2\x80\xa6";
}

// A text with a soft shadow below right; alphas times the style's.
void drawShadowedText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, const ImVec4& colour, float alpha,
                      const std::string& text) {
  if (text.empty()) return;
  const float o = std::max(1.0f, 0.05f * size);
  const ImU32 shadow = styleColor(ImVec4(0, 0, 0, 1), 0.5f * alpha);
  // Skipped when the alpha rounds to zero, which saves the vertices of an invisible text.
  if ((shadow >> IM_COL32_A_SHIFT) & 0xFF) list->AddText(font, size, ImVec2(pos.x + o, pos.y + 1.3f * o), shadow, text.c_str());
  const ImU32 main = styleColor(colour, alpha * colour.w);
  if ((main >> IM_COL32_A_SHIFT) & 0xFF) list->AddText(font, size, pos, main, text.c_str());
}

}  // namespace

void Ui::drawTitleCard(UiContext& context) {
  // Cleared first, so each early return leaves an empty area instead of the one from the last
  // frame.
  std::fill(std::begin(titleCardRect), std::end(titleCardRect), 0.0f);
  TitleCard& card = titleCard;
  // Turning the setting off ends a running card and also cancels one that is still waiting.
  if (context.settings.title_seconds < 1) {
    card.time = -1;
    titlePending = -1;
    return;
  }
  if (card.time < 0) return;
  const NowPlayingInfo& info = card.info;
  const std::string albumLine = titleCardAlbumLine(info);
  const int lines = (card.coverState != 0) + !info.artist.empty() + !albumLine.empty() + !card.wisher.empty();
  if (card.time > titleCardEnd(card, lines)) {
    card.time = -1;
    // In state 2 the previous cover was kept only for this card's fade-out, so it is released with
    // it.
    if (card.coverState == 2) coverArt.previous.texture.reset();
    return;
  }
  // All calls share `index`, so their order sets the order in which the lines appear. An absent
  // line makes no call and takes up no place in the stagger.
  int index = 0;
  const TitleCardAnim none{};
  const TitleCardAnim cover = card.coverState != 0 ? titleCardLineAnim(card, index) : none;
  const TitleCardAnim title = titleCardLineAnim(card, index);
  const TitleCardAnim artist = !info.artist.empty() ? titleCardLineAnim(card, index) : none;
  const TitleCardAnim album = !albumLine.empty() ? titleCardLineAnim(card, index) : none;
  const TitleCardAnim wish = !card.wisher.empty() ? titleCardLineAnim(card, index) : none;
  // The backdrop is as visible as the strongest line, so it comes with the first and goes with the
  // last.
  const float A = std::max({cover.alpha, title.alpha, artist.alpha, album.alpha, wish.alpha});
  if (A <= 0.01f) return;

  const ImGuiIO& io = ImGui::GetIO();
  const float s = uiScale;
  const float W = io.DisplaySize.x, H = io.DisplaySize.y;
  const float k = std::clamp(H / (900.0f * s), 0.7f, 1.0f);
  const float e = s * k;
  const float x0 = 32 * s;
  const float yb = H - 32 * s - std::max(0.0f, mediaBarReserve);
  const float C = 150 * e;
  const float slideBy = 36 * e;
  const float L = std::min(820 * s, 0.7f * W);
  // The text moves right to make room for a cover: at e = s = 1 it starts at 204, without a cover
  // at 32. On a wide display that leaves 820 - 204 = 616 px for a line.
  const float xt = x0 + (card.coverState != 0 ? 22 * e + C : 0);
  const float limit = L - xt;
  const float B = k * ImGui::GetFontSize();
  ImDrawList* list = ImGui::GetBackgroundDrawList();

  titleCardRect[0] = 0;
  titleCardRect[1] = yb - C - 50 * e;
  titleCardRect[2] = L;
  titleCardRect[3] = yb + 28 * e;
  // Backdrop, fading to the right.
  const ImU32 left = styleColor(ImVec4(0, 0, 0.02f, 1), 0.6f * A);
  const ImU32 right = styleColor(ImVec4(0, 0, 0.02f, 1), 0);
  // ImGui takes the corner colours clockwise from the upper left, hence left, right, right, left.
  list->AddRectFilledMultiColor(ImVec2(0, yb - C - 50 * e), ImVec2(L, yb + 28 * e), left, right, right, left);

  // Cover, centre-cropped to a square.
  const Texture& tex = card.coverState == 1 ? coverArt.current : coverArt.previous;
  if (card.coverState != 0 && tex.texture && cover.alpha > 0.01f) {
    const float a = cover.alpha;
    const float y = yb - C + slideBy * cover.slide;
    // Trims the longer side equally at both ends. A 600 x 400 cover has F = 1.5, so u runs from
    // 0.167 to 0.833, the middle 400 px.
    const float F = static_cast<float>(tex.width) / static_cast<float>(std::max(tex.height, 1));
    ImVec2 uv0(0, 0), uv1(1, 1);
    if (F > 1) {
      uv0.x = 0.5f - 0.5f / F;
      uv1.x = 0.5f + 0.5f / F;
    } else if (F < 1) {
      uv0.y = 0.5f - 0.5f * F;
      uv1.y = 0.5f + 0.5f * F;
    }
    const float r = 12 * e;
    list->AddRectFilled(ImVec2(x0 + 5 * e, y + 8 * e), ImVec2(x0 + C + 5 * e, y + C + 8 * e),
                        styleColor(ImVec4(0, 0, 0, 1), 0.45f * a), r);
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex.texture.get()));
    const ImU32 tint = styleColor(ImVec4(1, 1, 1, 1), a);
    if (r < 0.5f) list->AddImage(id, ImVec2(x0, y), ImVec2(x0 + C, y + C), uv0, uv1, tint);
    else list->AddImageRounded(id, ImVec2(x0, y), ImVec2(x0 + C, y + C), uv0, uv1, tint, r);
    list->AddRect(ImVec2(x0, y), ImVec2(x0 + C, y + C), styleColor(ImVec4(1, 1, 1, 1), 0.12f * a), r, 0, 1.0f);
  }

  // The lines are stacked upwards from the bottom: wisher, album, artist, title. Each moves y by
  // its full height even while still invisible, so the lines above it do not jump when it fades
  // in.
  float y = yb;
  if (!card.wisher.empty()) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, tr("gewünscht von %s"), card.wisher.c_str());
    // The buffer may have cut a character in two: whole characters only.
    const std::string text = cutToWholeCharacters(buffer, sizeof buffer);
    const float Bw = 1.15f * B;
    const float pad = 6 * e;
    const float P = 2 * pad + Bw;
    const float I = 0.95f * Bw;
    ImFont* font = fontForPixels(Bw);
    const float tw = font->CalcTextSizeA(Bw, FLT_MAX, 0, text.c_str()).x;
    const float a = wish.alpha;
    if (a > 0.01f) {
      const float yp = yb - P + slideBy * wish.slide;
      const ImVec2 p0(xt, yp), p1(xt + 14 * e + I + 8 * e + tw + 14 * e, yp + P);
      list->AddRectFilled(p0, p1, styleColor(palette::accent, 0.22f * a), P / 2);
      list->AddRect(p0, p1, styleColor(palette::accent, 0.45f * a), P / 2, 0, 1.0f);
      const float cx = xt + 14 * e + I / 2;
      const ImU32 icon = styleColor(palette::accent, a);
      const float head = 0.2f * I;
      if (head >= 0.5f) list->AddCircleFilled(ImVec2(cx, yp + P / 2 - 0.2f * I), head, icon);
      const float sr = 0.34f * I;
      const ImVec2 sc(cx, yp + P / 2 + 0.42f * I);
      // From pi to 2 pi is the upper half circle, as y grows downward; it forms the shoulders
      // under the round head.
      list->PathArcTo(sc, sr, kPi, 2 * kPi, 16);
      list->PathFillConvex(icon);
      list->AddText(font, Bw, ImVec2(xt + 14 * e + I + 8 * e, yp + pad), styleColor(palette::text, a), text.c_str());
    }
    y -= P + 12 * e;
  }
  if (!albumLine.empty()) {
    const float size = 1.2f * B;
    // The slide offset is added only when drawing, not to y, so one line's movement does not carry
    // over to the others.
    y -= 1.25f * size;
    if (album.alpha > 0.01f) {
      ImFont* font = fontForText(size, albumLine);
      drawShadowedText(list, font, size, ImVec2(xt, y + slideBy * album.slide), palette::muted, 0.85f * album.alpha,
                       fitTextWidth(albumLine, font, size, limit));
    }
  }
  if (!info.artist.empty()) {
    const float size = 1.6f * B;
    y -= 1.3f * size;
    if (artist.alpha > 0.01f) {
      ImFont* font = fontForText(size, info.artist);
      drawShadowedText(list, font, size, ImVec2(xt, y + slideBy * artist.slide), palette::accent, artist.alpha,
                       fitTextWidth(info.artist, font, size, limit));
    }
  }
  {
    const float size = 2.7f * B;
    if (title.alpha > 0.01f) {
      const float yt = y - 1.15f * size + slideBy * title.slide;
      ImFont* font = fontForText(size, info.title);
      drawShadowedText(list, font, size, ImVec2(xt, yt), palette::text, title.alpha,
                       fitTextWidth(info.title, font, size, limit));
      const ImU32 a = styleColor(palette::accent, title.alpha);
      const ImU32 v = styleColor(palette::violet, title.alpha);
      // The bar above the title grows from the left with the animation: at progress 0.5 and e = 1
      // it is 42 px wide.
      list->AddRectFilledMultiColor(ImVec2(xt, yt - 12 * e), ImVec2(xt + 84 * e * title.progress, yt - 9 * e), a, v, v,
                                    a);
    }
  }
}

}  // namespace quor
