// The input-line dialogs of the settings, the log file and marking: one
// input line with its label and the OK (and Cancel) buttons, run modally on
// the desktop; Esc cancels.
#pragma once

#include <cstdint>
#include <string>

#include "app/base/dialog_layouts.h"

namespace finalcut {
class FWidget;
}

namespace tv {

// Runs dialog `which` with `inputBuffer` in its input line (at most
// kInputTextMax characters) and puts the text back. Returns cmOK, or
// cmCancel.
int16_t runInputDialog(finalcut::FWidget* desktop, InputDialog which, std::string& inputBuffer);
// The same with the text as typed, also the characters the PC character
// set lacks (for texts that go to files, not to the screen).
int16_t runInputDialog(finalcut::FWidget* desktop, InputDialog which, std::wstring& typed);

}  // namespace tv
