// The phone remote's overlays: the QR card, the party card, the wish notices.
#include "ui/Ui.h"

namespace quor {

void Ui::drawRemoteOverlay(UiContext&) {}

void Ui::drawWishToasts(UiContext&) {}

}  // namespace quor
