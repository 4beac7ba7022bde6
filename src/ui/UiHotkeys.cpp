// Keyboard shortcuts and the view's drag and zoom.
#include "ui/Ui.h"

namespace quor {

void Ui::handleHotkeys(UiContext&, UiActions&) {}

void Ui::updateView(UiContext&) {}

}  // namespace quor
