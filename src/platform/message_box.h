// A modal error message box. The caller logs the text (the log also writes
// standard error); on a desktop this shows it in a dialog and returns when
// the dialog is closed.
#pragma once

#include <string>

namespace quor {

// `allowDialog` false (batch runs, tests) never opens a window: nothing may
// wait for a click where nobody looks. Without a display there is no dialog
// either.
void showErrorBox(const std::string& title, const std::string& text, bool allowDialog);

}  // namespace quor
