// The settings window and its pages.
#include "ui/Ui.h"

namespace quor {

void Ui::drawSettings(UiContext&, UiActions&) {}

}  // namespace quor
