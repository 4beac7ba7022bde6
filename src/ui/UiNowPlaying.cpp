// What plays: the now-playing record, the cover, the title card, the lyrics
// and clock overlays.
#include "ui/Ui.h"

namespace quor {

void Ui::updateNowPlaying(UiContext&) {}

CoverInfo Ui::coverInfo() const { return {}; }

void Ui::drawLyricsOverlay(UiContext&) {}

void Ui::drawClockOverlay(UiContext&) {}

void Ui::drawTitleCard(UiContext&) {}

}  // namespace quor
