// Opening web links in the user's browser.
#pragma once

#include <string_view>

namespace quor {

// Hands an "https://" address to xdg-open. Anything else is refused with a
// warning and false; true when the opener was started.
bool openUrl(std::string_view url);

// Whether openUrl would hand the address on.
bool isOpenableUrl(std::string_view url);

}  // namespace quor
