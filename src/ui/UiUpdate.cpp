// The update notice; it stays away while the coffee toast is shown.
#include "ui/Ui.h"

namespace quor {

void Ui::drawUpdateToast(UiContext&, UiActions&) {
  if (coffeeToastShown) return;
}

}  // namespace quor
