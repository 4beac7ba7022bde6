// The phone remote's overlays: the QR image, the QR card, the party card and
// the wish notices.
//
// [SECTION] QR image
// [SECTION] Drawing helpers
// [SECTION] Remote overlay and QR card
// [SECTION] Party card
// [SECTION] Wish notices
#include "audio/MediaController.h"
#include "remote/RemoteControl.h"
#include "app/base/Translation.h"
#include "ui/Ui.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/PartyOverlay.h"
#include "ui/WidgetKit.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <qrcodegen.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace quor {

namespace {

namespace party {
// Encodes the pairing address as a QR code and paints the remote's cards and the wish notices
// behind the ImGui windows. drawRemoteOverlay picks the address and then draws either the plain
// code or, through drawPartyScreen, the card with the upcoming titles. Both call setQrText before
// they lay anything out, because the number of modules in qrSize decides the size of the card.
// remoteCardRect is emptied first and filled once a card is certain to be drawn, so an empty
// rectangle means no card. Wish notices run apart from this on their own queue, one at a time.
const ImVec4 panel{0.035f, 0.043f, 0.086f, 1};
const ImVec4 border{0.55f, 0.62f, 0.85f, 1};
const ImVec4 text{0.918f, 0.941f, 1, 1};
const ImVec4 secondary{0.663f, 0.702f, 0.839f, 1};
const ImVec4 accent{0.416f, 0.659f, 1, 1};
const ImVec4 shadow{0, 0, 0, 1};
}  // namespace party

// Width of one unwrapped line. The end pointer is passed along because a string_view need not end
// in a zero byte.
float measure(ImFont* font, float size, std::string_view text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

void addText(ImDrawList* list, ImFont* font, float size, ImVec2 at, ImU32 colour, std::string_view text) {
  list->AddText(font, size, at, colour, text.data(), text.data() + text.size());
}

void setRect(float (&rect)[4], float x0, float y0, float x1, float y1) {
  rect[0] = x0;
  rect[1] = y0;
  rect[2] = x1;
  rect[3] = y1;
}

// Whether one of the interface's opaque windows, as drawn in the frame
// before, lies over the rectangle: a card there waits instead of peeking
// out around it.
bool underAWindow(float x, float y, float w, float h) {
  // The names have to match those the windows are opened with; a window that was not created yet
  // is not found and is skipped. Edges that merely touch do not count as an overlap.
  for (const char* name : {"##library", "##librarywindow", "##settings", "##modemenu"}) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window || !window->WasActive || window->Hidden) continue;
    if (window->Pos.x < x + w && x < window->Pos.x + window->Size.x && window->Pos.y < y + h &&
        y < window->Pos.y + window->Size.y)
      return true;
  }
  return false;
}

}  // namespace

// [SECTION] QR image

void Ui::setQrText(const std::string& text) {
  // Encoding is skipped while the text stays the same, which makes this cheap to call on each
  // frame. After a failure qrSize is 0, so the same text is tried again.
  if (text == qrText && qrSize > 0) return;
  qrText = text;
  try {
    const std::vector<qrcodegen::QrSegment> segments = qrcodegen::QrSegment::makeSegments(text.c_str());
    // Any version from smallest to largest is allowed, -1 lets the library choose the mask, and
    // the last argument raises the error correction above MEDIUM where that costs no larger code.
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeSegments(
        segments, qrcodegen::QrCode::Ecc::MEDIUM, qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION, -1, true);
    qrSize = code.getSize();
    // One flag per module, row by row: module (x, y) sits at y * qrSize + x, and drawQrCode reads
    // it back the same way.
    qrModules.assign(static_cast<size_t>(qrSize) * qrSize, false);
    for (int y = 0; y < qrSize; ++y)
      for (int x = 0; x < qrSize; ++x) qrModules[static_cast<size_t>(y) * qrSize + x] = code.getModule(x, y);
  } catch (const std::exception&) {
    // Too long for any QR version: no image rather than a stale one.
    qrSize = 0;
    qrModules.clear();
  }
}

void Ui::drawQrCode(ImDrawList* list, ImVec2 topLeft, float side, float alpha) {
  if (qrSize < 1 || alpha <= 0) return;
  // The 8 extra modules are the light margin of 4 on either side that scanners need. A module is a
  // whole number of pixels, so the code can come out smaller than side: 29 modules in 150 pixels
  // give floor(150 / 37) = 4 and a square of 148.
  const float cell = std::floor(side / static_cast<float>(qrSize + 8));
  const int a = static_cast<int>(std::clamp(alpha, 0.0f, 1.0f) * 255 + 0.5f);
  const float drawn = static_cast<float>(qrSize + 8) * cell;
  list->AddRectFilled(topLeft, ImVec2(topLeft.x + drawn, topLeft.y + drawn), IM_COL32(255, 255, 255, a), 8 * uiScale);
  const ImU32 dark = IM_COL32(11, 11, 22, a);
  for (int y = 0; y < qrSize; ++y)
    for (int x = 0; x < qrSize; ++x) {
      if (!qrModules[static_cast<size_t>(y) * qrSize + x]) continue;
      // The offset of 4 modules skips the light margin.
      const ImVec2 p(topLeft.x + cell * static_cast<float>(x + 4), topLeft.y + cell * static_cast<float>(y + 4));
      list->AddRectFilled(p, ImVec2(p.x + cell, p.y + cell), dark);
    }
}

// [SECTION] Drawing helpers

void drawRoundedImage(ImDrawList* list, uint32_t texture, ImVec2 topLeft, float side, float radius, float alpha) {
  const ImVec2 end(topLeft.x + side, topLeft.y + side);
  // Texture 0 stands for "no cover": a gradient with a music note is painted instead, so the
  // callers need no case of their own.
  if (texture != 0) {
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture));
    if (radius < 0.5f)
      list->AddImage(id, topLeft, end, ImVec2(0, 0), ImVec2(1, 1), styleColor(ImVec4(1, 1, 1, 1), alpha));
    else
      list->AddImageRounded(id, topLeft, end, ImVec2(0, 0), ImVec2(1, 1), styleColor(ImVec4(1, 1, 1, 1), alpha), radius);
  } else {
    // ImGui takes the corner colours clockwise from the upper left: upper left, upper right, lower
    // right, lower left.
    list->AddRectFilledMultiColor(topLeft, end, styleColor(ImVec4(0.655f, 0.482f, 1, 1), 0.55f * alpha),
                                  styleColor(ImVec4(0.416f, 0.659f, 1, 1), 0.45f * alpha),
                                  styleColor(ImVec4(0.08f, 0.09f, 0.16f, 1), alpha),
                                  styleColor(ImVec4(0.1f, 0.1f, 0.2f, 1), alpha));
    const ImU32 white = styleColor(ImVec4(1, 1, 1, 1), 0.7f * alpha);
    const float r = 0.11f * side;
    const ImVec2 centre(topLeft.x + 0.42f * side, topLeft.y + 0.64f * side);
    if (r >= 0.5f) list->AddCircleFilled(centre, r, white);
    // The stem shares its right edge with the note's head and ends at the head's centre, so the
    // two shapes join without a gap.
    list->AddRectFilled(ImVec2(centre.x + 0.55f * r, topLeft.y + 0.28f * side), ImVec2(centre.x + r, centre.y), white);
  }
  list->AddRect(topLeft, end, styleColor(ImVec4(1, 1, 1, 1), 0.1f * alpha), radius, 0, 1.0f);
}

// The anchor is the middle of the right edge, and the pill grows to the left from there. maxWidth
// limits the text alone: 120 * scale plus 12 * scale of padding on either side makes a pill up to
// 144 * scale wide. The width is returned so that the caller can keep that space free.
float drawPill(ImDrawList* list, ImFont* font, float fontSize, ImVec2 anchor, std::string_view text, float maxWidth,
               float scale, float alpha) {
  const std::string cut = ellipsizeText(font, fontSize, text, maxWidth);
  const float padX = 12 * scale, padY = 4 * scale;
  const float width = measure(font, fontSize, cut) + 2 * padX;
  const float half = (2 * padY + fontSize) / 2;
  const ImVec2 min(anchor.x - width, anchor.y - half), max(anchor.x, anchor.y + half);
  list->AddRectFilled(min, max, styleColor(party::accent, 0.24f * alpha), half);
  list->AddRect(min, max, styleColor(party::accent, 0.5f * alpha), half, 0, 1.0f);
  addText(list, font, fontSize, ImVec2(min.x + padX, min.y + padY), styleColor(party::text, alpha), cut);
  return width;
}

// Scales the party card and the wish notices with the display, so that they can be read from
// across a room: at uiScale 1 a height of 1080 gives 1.08. Below 620 and above 1250 pixels per
// unit of uiScale the factor stays at 0.62 and 1.25.
float partyScale(float uiScale, float displayHeight) {
  return uiScale * std::clamp(displayHeight / (uiScale * 1000), 0.62f, 1.25f);
}

// [SECTION] Remote overlay and QR card

void Ui::drawRemoteOverlay(UiContext& context) {
  // Emptied before the early returns, so a card from an earlier frame leaves no rectangle behind.
  setRect(remoteCardRect, 0, 0, 0, 0);
  const Settings& s = context.settings;
  if (!s.remote_enabled || !s.remote_qr_overlay || !context.remote) return;
  // The relay link goes first; the first LAN address steps in when there is no link and the server
  // is running. Without either there is nothing to pair with and no card.
  std::string address = context.relayLink;
  if (address.empty() && context.remote->serverRunning()) {
    const std::vector<std::string> urls = context.remote->urls();
    if (!urls.empty()) address = urls.front();
  }
  if (address.empty()) return;
  if (s.remote_party && s.remote_party_card) {
    drawPartyScreen(context, address);
    return;
  }

  setQrText(address);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float sc = uiScale;
  static constexpr float kBase[3] = {120, 170, 240};
  // The wished size, at most 40 percent of the display's height: at 1080 pixels, sc = 1 and the
  // middle size it is min(432, 170) = 170. The clamp keeps a stored size outside 0 to 2 within the
  // table.
  const float f = std::floor(std::min(0.4f * display.y, kBase[std::clamp(s.remote_qr_size, 0, 2)] * sc));
  const char* title = tr(s.remote_party ? "Musik wünschen" : "Fernsteuerung");
  noteShownText(title);
  const ImVec2 size = ImGui::CalcTextSize(title);
  const float w = std::ceil(size.x), t = size.y;
  const float m = 18 * sc;
  // Below the round buttons at the top and above the media bar: a smaller
  // code where the room is short, none where not one pixel a module fits.
  const float bar = std::max(0.0f, mediaBarReserve * mediaBarAlpha);
  const float room = display.y - m - bar - 74 * sc - 6 * sc - t;
  const float modules = static_cast<float>(qrSize + 8);
  // Whole pixels per module, the smaller of what the wished size and the free height allow. With
  // 37 modules, 170 wished and plenty of room that is 4, and the code becomes 148 wide.
  const float cell = std::min(std::floor(f / modules), std::floor(room / modules));
  if (qrSize < 1 || cell < 1) return;
  const float h = modules * cell;
  const float cardHeight = h + 6 * sc + t;
  const int corner = s.remote_qr_corner;
  // Corners count 0 top left, 1 top right, 2 bottom left, 3 bottom right; any other value falls
  // back to the top left.
  const float x = (corner == 1 || corner == 3) ? display.x - m - h : m;
  const float y = (corner == 2 || corner == 3) ? display.y - m - bar - cardHeight : 74 * sc;
  if (underAWindow(x, y, std::max(h, w), cardHeight)) return;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  drawQrCode(list, ImVec2(x, y), h, 1);
  // Set after the last return, when the card is certain to be drawn.
  setRect(remoteCardRect, x, y, x + h, y + cardHeight);
  const ImVec2 at(x + (h - w) * 0.5f, y + h + 6 * sc);
  list->AddText(ImVec2(at.x + 1, at.y + 1), IM_COL32(0, 0, 0, 160), title);
  const ImU32 colour = styleColor(party::text, 1);
  if ((colour >> IM_COL32_A_SHIFT) & 0xFF) list->AddText(at, colour, title);
}

// [SECTION] Party card

void Ui::drawPartyScreen(UiContext& context, const std::string& address) {
  // Emptied here too, so the method does not rely on its caller for it.
  setRect(remoteCardRect, 0, 0, 0, 0);
  setQrText(address);
  const Settings& set = context.settings;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float s = partyScale(uiScale, display.y);

  struct Row {
    std::string title, artist, wisher;
    std::filesystem::path path;
  };
  std::vector<Row> rows;
  if (MediaController* media = context.media) {
    const PlayQueue& queue = media->queue;
    // Upcoming titles are listed while a file from the queue plays. With radio, or without a
    // current entry, rows stays empty and the card shows its invitation instead.
    if (media->player.current.kind == PlaybackKind::File && queue.current) {
      // Starts behind the current entry and stops at three titles: with entry 4 of 0 to 5 playing,
      // entry 5 is the one row.
      for (size_t i = *queue.current + 1; i < queue.entries.size() && rows.size() < 3; ++i) {
        const QueueEntry& e = queue.entries[i];
        Row row{e.title.empty() ? e.displayText() : e.title, e.artist, {}, e.path};
        if (context.remote) row.wisher = context.remote->wishedBy(e.path);
        rows.push_back(std::move(row));
      }
    }
  }

  static constexpr float kBase[3] = {124, 150, 196};
  const float modules = static_cast<float>(qrSize > 0 ? qrSize + 8 : 9);
  // Rounded down to a multiple of the module count, so the rounding in drawQrCode takes nothing
  // more away and the code fills exactly R: at s = 1 the middle size 150 becomes 148 with 37
  // modules.
  const float R = std::floor(std::floor(s * kBase[std::clamp(set.remote_qr_size, 0, 2)]) / modules) * modules;
  const float p = 22 * s;
  const char* wish = tr("Wünsch dir was");
  const char* hint1 = tr("Handy-Kamera auf den Code,");
  const char* hint2 = tr("Titel suchen, fertig.");
  // The ellipsis is part of the text the font is chosen for, because ellipsizeText may add one
  // when it cuts.
  auto fontOf = [](float px, std::string_view t) { return fontForText(px, std::string(t) + "…"); };
  const float wordsWidth = std::max({measure(fontOf(30 * s, wish), 30 * s, wish),
                                     measure(fontOf(17 * s, hint1), 17 * s, hint1),
                                     measure(fontOf(17 * s, hint2), 17 * s, hint2)});

  // The card keeps below the round buttons at the top, above the media bar
  // and inside the display's margins. Where it does not fit it shows fewer
  // titles, then only the code with its words, then the code alone; where
  // not even that fits it waits.
  const float bar = std::max(0.0f, mediaBarReserve * mediaBarAlpha);
  const float room = display.y - 36 * s - bar - 74 * uiScale;
  const float fullWidth = std::min(std::max(300 * s + R, 470 * s), 0.45f * display.x);
  // Words fit beside the code if both and their gap stay within the padding. At s = 1 with R = 148
  // on a 1920 wide display the card is 470 wide, which leaves 258 for the words.
  const bool words = R + 20 * s + wordsWidth <= fullWidth - 2 * p;
  int shownRows = static_cast<int>(rows.size());
  bool withList = true;
  auto listHeightOf = [&](int n) { return n == 0 ? 1.6f * 16 * s : static_cast<float>(n) * 70 * s; };
  // Has to add up the same distances the drawing below uses, or the content would run past the
  // panel. At s = 1, R = 148 and three titles it is 22 + 14 + 12 + 210 + 16 + 1 + 18 + 148 + 22 =
  // 463; without the list it is 192.
  auto heightOf = [&](bool list, int n) {
    return list ? p + 14 * s + 12 * s + listHeightOf(n) + 16 * s + 1 + 18 * s + R + p : p + R + p;
  };
  // A title less saves 70 * s. With a room of 400 in the example, 463 is too high and 393 with two
  // titles fits. If one title or the invitation is still too much, the list goes as a whole.
  while (withList && heightOf(true, shownRows) > room) {
    if (shownRows > 1) --shownRows;
    else withList = false;
  }
  // With the list the card has its full width, and the words are shown and cut if need be. Without
  // it they appear where they fit whole; otherwise the card shrinks to the code and its padding.
  const bool withWords = withList || words;
  const float w = withWords ? fullWidth : R + 2 * p;
  const float h = heightOf(withList, shownRows);
  if (h > room || w > display.x - 2 * 36 * s) return;
  // The drawing loop runs over rows, so they are cut to the number the height was computed for.
  rows.resize(static_cast<size_t>(shownRows));
  const float inner = w - 2 * p;
  const float listHeight = listHeightOf(shownRows);
  const int corner = set.remote_qr_corner;
  const float x = (corner == 1 || corner == 3) ? display.x - 36 * s - w : 36 * s;
  const float y = (corner == 2 || corner == 3) ? display.y - 36 * s - bar - h : 74 * uiScale;
  // Checked before remoteCardRect is set, so a covered card counts as not drawn.
  if (underAWindow(x, y, w, h)) return;
  setRect(remoteCardRect, x, y, x + w, y + h);

  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddRectFilled(ImVec2(x + 4 * s, y + 10 * s), ImVec2(x + w + 4 * s, y + h + 14 * s),
                      styleColor(party::shadow, 0.28f), 22 * s);
  list->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), styleColor(party::panel, 0.8f), 18 * s);
  list->AddRect(ImVec2(x, y), ImVec2(x + w, y + h), styleColor(party::border, 0.22f), 18 * s, 0, 1.0f);

  const float left = x + p, right = x + w - p;
  auto font = [](float px) { return fontForPixels(px); };
  float qrTop = y + p;
  if (withList) {
    const char* heading = tr("ALS NÄCHSTES");
    noteShownText(heading);
    addText(list, font(14 * s), 14 * s, ImVec2(left, y + p), styleColor(party::secondary, 1), heading);
    const float top = y + p + 26 * s;

    if (rows.empty()) {
      const char* none = tr("Noch nichts geplant – wünsch dir was!");
      noteShownText(none);
      addText(list, font(16 * s), 16 * s, ImVec2(left, top + 3.2f * s), styleColor(party::secondary, 1),
              ellipsizeText(font(16 * s), 16 * s, none, inner));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      noteShownText(row.title);
      noteShownText(row.artist);
      noteShownText(row.wisher);
      // c is the middle of the 70 * s high row; cover, pill and both text lines are placed from
      // it.
      const float rowTop = top + static_cast<float>(i) * 70 * s, c = rowTop + 35 * s;
      if (i > 0) list->AddLine(ImVec2(left, rowTop), ImVec2(right, rowTop), styleColor(ImVec4(1, 1, 1, 1), 0.07f), 1.0f);
      drawRoundedImage(list, coverThumbnail(row.path), ImVec2(left, c - 26 * s), 52 * s, 8 * s, 1);
      // The pill is drawn before the title because its width decides how much room title and
      // artist have left.
      float wisherSpace = 0;
      if (!row.wisher.empty())
        wisherSpace =
            drawPill(list, fontOf(15 * s, row.wisher), 15 * s, ImVec2(right, c), row.wisher, 120 * s, s, 1) + 12 * s;
      const float textLeft = left + 66 * s, textRoom = right - wisherSpace - textLeft;
      ImFont* titleFont = fontOf(20 * s, row.title);
      addText(list, titleFont, 20 * s, ImVec2(textLeft, c - 19.5f * s), styleColor(party::text, 1),
              ellipsizeText(titleFont, 20 * s, row.title, textRoom));
      if (!row.artist.empty()) {
        ImFont* artistFont = fontOf(16 * s, row.artist);
        addText(list, artistFont, 16 * s, ImVec2(textLeft, c - 19.5f * s + 23 * s), styleColor(party::secondary, 1),
                ellipsizeText(artistFont, 16 * s, row.artist, textRoom));
      }
    }

    const float lineY = top + listHeight + 16 * s;
    list->AddLine(ImVec2(left, lineY), ImVec2(right, lineY), styleColor(party::border, 0.22f), 1.0f);
    qrTop = lineY + 18 * s + 1;
  }
  // drawQrCode mixes its colours with IM_COL32, which ignores the style's alpha, so the alpha is
  // handed over here.
  drawQrCode(list, ImVec2(left, qrTop), R, ImGui::GetStyle().Alpha);
  if (!withWords) return;

  for (const char* t : {wish, hint1, hint2}) noteShownText(t);
  const float textLeft = left + R + 20 * s, textRoom = std::max(0.0f, right - textLeft);
  // Height of the wish line, an 8 * s gap and two hint lines, used to centre the words on the
  // code.
  const float block = 8 * s + 30 * s + 2.4f * 17 * s;
  const float blockTop = qrTop + (R - block) / 2;
  addText(list, fontOf(30 * s, wish), 30 * s, ImVec2(textLeft, blockTop), styleColor(party::text, 1),
          ellipsizeText(fontOf(30 * s, wish), 30 * s, wish, textRoom));
  addText(list, fontOf(17 * s, hint1), 17 * s, ImVec2(textLeft, blockTop + 38 * s), styleColor(party::secondary, 1),
          ellipsizeText(fontOf(17 * s, hint1), 17 * s, hint1, textRoom));
  addText(list, fontOf(17 * s, hint2), 17 * s, ImVec2(textLeft, blockTop + 38 * s + 1.4f * 17 * s),
          styleColor(party::secondary, 1), ellipsizeText(fontOf(17 * s, hint2), 17 * s, hint2, textRoom));
}

// [SECTION] Wish notices

std::string wishLead(const std::string& guestName) {
  if (guestName.empty()) return tr("Neuer Wunsch: ");
  char buffer[160];
  // snprintf cuts a long name at 159 bytes and still ends the string with a zero byte.
  std::snprintf(buffer, sizeof buffer, tr("%s wünscht sich "), guestName.c_str());
  std::string lead(buffer);
  // A cut at the buffer's end may have split the last character: drop it whole.
  size_t start = lead.size();
  while (start > 0 && (static_cast<unsigned char>(lead[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0) {
    const unsigned char c = static_cast<unsigned char>(lead[start - 1]);
    // The length a UTF-8 character announces in its first byte. If "ü" was cut after its first of
    // two bytes, 1 byte is there, 2 are needed, and it is dropped; a complete one stays.
    const size_t need = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (lead.size() - (start - 1) < need) lead.resize(start - 1);
  }
  return lead;
}

std::string wishQuoted(const std::string& title) {
  return uiIsGerman() ? "„" + title + "“" : "“" + title + "”";
}

// Joins artist and place, leaving out whichever is empty: artist "X" at position 3 gives "X ·
// Platz 3 in der Liste". A position of 0 or less means no place is named.
std::string wishSecondLine(const std::string& artist, int position) {
  std::string where;
  if (position == 1) {
    where = tr("als Nächstes");
  } else if (position > 1) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, tr("Platz %d in der Liste"), position);
    where = buffer;
  }
  if (artist.empty()) return where;
  if (where.empty()) return artist;
  return artist + " · " + where;
}

// The cover of a queued or wished track from the interface's own thumbnail
// cache; 0 (the note placeholder) while it loads, without a picture, and
// without a GL context (headless frames).
unsigned Ui::coverThumbnail(const std::filesystem::path& path) {
  if (!initialized || path.empty()) return 0;
  return thumbnails.textureForFile(path);
}

// Shows the front notice and lets the others wait behind it. With the party switched off the queue
// is emptied, so that old wishes do not turn up when it is switched on again.
void Ui::drawWishToasts(UiContext& context) {
  if (!context.settings.remote_party) {
    wishNotices.clear();
    return;
  }
  if (wishNotices.empty()) return;
  WishNotice& n = wishNotices.front();
  n.shown += ImGui::GetIO().DeltaTime;
  // Decided anew on each frame: a notice on its own stays 5.5 seconds, and as soon as another one
  // waits the limit is 3.2.
  const float life = wishNotices.size() == 1 ? 5.5f : 3.2f;
  if (n.shown > life) {
    // This destroys the notice n refers to, so the method returns at once and the next one begins
    // in the following frame.
    wishNotices.pop_front();
    return;
  }
  // f runs from 0 to 1 in the first 0.35 seconds, g from 1 to 0 in the last 0.4. The smaller is
  // the opacity, while e slows the slide down towards its end: at f = 0.2 e is 0.36, and the pill
  // is still 15.36 * s above its place.
  const float f = std::clamp(n.shown / 0.35f, 0.0f, 1.0f);
  const float g = std::clamp((life - n.shown) / 0.4f, 0.0f, 1.0f);
  const float a = std::min(f, g), e = 1 - (1 - f) * (1 - f);

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float s = partyScale(uiScale, display.y);
  const std::string lead = wishLead(n.guestName);
  const std::string quoted = wishQuoted(n.title);
  const std::string second = wishSecondLine(n.artist, n.position);
  for (const std::string* t : {&lead, &quoted, &second}) noteShownText(*t);
  ImFont* big = fontForText(22 * s, lead + quoted + "…");
  ImFont* small = fontForText(17 * s, second + "…");
  const float m = std::min(900 * s, 0.7f * display.x);
  const float leadWidth = measure(big, 22 * s, lead);
  // The lead keeps its full width and the title is cut to what is left, but not below 80 * s, so a
  // long guest name cannot squeeze it out.
  const std::string title = ellipsizeText(big, 22 * s, quoted, std::max(80 * s, m - leadWidth));
  const std::string line2 = ellipsizeText(small, 17 * s, second, m);
  const float titleWidth = measure(big, 22 * s, title), line2Width = measure(small, 17 * s, line2);
  // Margin, cover and gap make up the 80 * s at which the text starts below; the wider of the two
  // lines and a right margin follow.
  const float W = 10 * s + 54 * s + 16 * s + std::max(leadWidth + titleWidth, line2Width) + 28 * s;
  const float x = (display.x - W) / 2, y = 34 * s - (1 - e) * 24 * s;
  // Unlike remoteCardRect this is not emptied by the early returns above, so it keeps the place of
  // the last notice drawn.
  lastWishToastRect = {x, y, x + W, y + 74 * s};

  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const float radius = 37 * s;
  list->AddRectFilled(ImVec2(x, y + 8 * s), ImVec2(x + W, y + 74 * s + 12 * s), styleColor(party::shadow, 0.3f * a), radius);
  list->AddRectFilled(ImVec2(x, y), ImVec2(x + W, y + 74 * s), styleColor(party::panel, 0.8f * a), radius);
  list->AddRect(ImVec2(x, y), ImVec2(x + W, y + 74 * s), styleColor(party::border, 0.22f * a), radius, 0, 1.0f);
  drawRoundedImage(list, coverThumbnail(n.path), ImVec2(x + 10 * s, y + 10 * s), 54 * s, 27 * s, a);

  float tx = x + 80 * s;
  const float top = y + 16 * s;
  // The name is coloured separately only if the lead really starts with it; a translation may put
  // it elsewhere, or a very long name may have been cut. The same test makes the substr below
  // valid.
  if (!n.guestName.empty() && lead.rfind(n.guestName, 0) == 0) {
    addText(list, big, 22 * s, ImVec2(tx, top), styleColor(party::accent, a), n.guestName);
    const float nameWidth = measure(big, 22 * s, n.guestName);
    addText(list, big, 22 * s, ImVec2(tx + nameWidth, top), styleColor(party::text, a), lead.substr(n.guestName.size()));
  } else {
    addText(list, big, 22 * s, ImVec2(tx, top), styleColor(party::text, a), lead);
  }
  // Placed by the width of the whole lead, so the title sits in the same spot whether or not the
  // name was drawn separately.
  addText(list, big, 22 * s, ImVec2(tx + leadWidth, top), styleColor(party::text, a), title);
  addText(list, small, 17 * s, ImVec2(tx, top + 25 * s), styleColor(party::secondary, a), line2);
}

}  // namespace quor
