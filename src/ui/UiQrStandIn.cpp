// Stand-in until the QR image lands: no image, so the page shows the address as text.
#include "ui/Ui.h"

namespace quor {

void Ui::setQrText(const std::string& text) { qrText = text; }
void Ui::drawQrCode(ImDrawList*, ImVec2, float, float) {}

}  // namespace quor
