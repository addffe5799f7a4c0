// What the settings, logging and marking commands ask of the screen: the
// program passes the real dialogs, tests pass scripted ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/base/dialog_layouts.h"  // which dialog, and what its line takes

class CommandUi {
 public:
  virtual ~CommandUi() = default;
  // Runs dialog `which` modally with `inputBuffer` as the input line's text
  // (cut to kInputTextMax characters) and puts the text back into it when
  // the dialog ends. Returns cmOK, or cmCancel (Esc, or the Cancel button);
  // `inputBuffer` then holds what stood in the line.
  virtual int16_t runInputDialog(InputDialog which, std::string& inputBuffer) = 0;
  // The same for a text that goes to a file or names one (the log's name,
  // a mark): `text` goes in and comes back in the console's character set
  // (pc_console_to_wide, pc_wide_to_console), as the file system and the
  // programs reading the file take it, so a character the PC set lacks is
  // kept where that set has it.
  virtual int16_t runLocaleDialog(InputDialog which, std::string& text) = 0;
  // The application's modal "Error" box.
  virtual void errorBox(std::string_view pcText) = 0;
  // A warning box with one OK button: cmOK, or cmCancel after Esc.
  virtual int16_t warningBox(std::string_view pcText) = 0;
  // An error found inside the once-per-second step: shown from the event
  // loop afterwards (a modal box there would stop the pacing).
  virtual void laterErrorBox(std::string_view pcText) = 0;
  // Whether the program was asked to stop (a signal): every dialog from
  // then on ends at once with cmCancel, so no dialog may be asked again.
  virtual bool stopRequested() = 0;
};
