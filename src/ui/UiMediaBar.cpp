// The auto-hiding media bar at the bottom of the display.
#include "ui/Ui.h"

namespace quor {

// Not drawn yet: it keeps no space free.
void Ui::drawMediaBar(UiContext&, UiActions&) { mediaBarReserve = 0; }

}  // namespace quor
