// The mode menu: the visual modes as thumbnail cards by category.
#include "ui/Ui.h"

namespace quor {

void Ui::drawModeMenu(UiContext&) {}

}  // namespace quor
