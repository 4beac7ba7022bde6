// The phone page: one self-contained HTML document served at "/".
#pragma once

#include <string_view>

namespace quor {

std::string_view phonePage();

}  // namespace quor
