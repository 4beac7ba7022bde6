// The phone page: one self-contained HTML document (style, script and icons
// inside) served at "/", compiled into the program.
#pragma once

#include <string_view>

namespace quor {

std::string_view phonePage();

}  // namespace quor
