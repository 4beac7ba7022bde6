// The music panel with its queue and radio tabs.
#include "ui/Ui.h"

namespace quor {

void Ui::drawMusicPanel(UiContext&, UiActions&) {}

}  // namespace quor
