// A modal error message. The text always goes to standard error; on a
// desktop a dialog shows it too and the call returns when it is closed.
#pragma once

#include <string>

namespace quor {

// `allowDialog` false (batch runs, tests) never opens a window: nothing may
// wait for a click where nobody looks. Without a display there is no dialog
// either.
void showErrorBox(const std::string& title, const std::string& text, bool allowDialog);

}  // namespace quor
