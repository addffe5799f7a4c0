// What the settings and logging commands ask of the application: its
// dialogs.
#include "app/windows/monitor_window.h"
#include "app/shell/app_screen.h"
#include "app/shell/monitor_app.h"
#include "app/ui/input_dialog.h"
#include "platform/host/console.h"

int16_t TMonitorApp::Dialogs::runInputDialog(InputDialog which, std::string& inputBuffer) {
  return tv::runInputDialog(app_.desktop_, which, inputBuffer);
}

int16_t TMonitorApp::Dialogs::runLocaleDialog(InputDialog which, std::string& text) {
  std::wstring typed = pc_console_to_wide(text);
  const int16_t result = tv::runInputDialog(app_.desktop_, which, typed);
  text = pc_wide_to_console(typed);
  return result;
}

void TMonitorApp::Dialogs::errorBox(std::string_view text) { app_.errorBox(text); }

int16_t TMonitorApp::Dialogs::warningBox(std::string_view text) {
  return app_.messageBox(text, MessageKind::kWarning);
}

// The monitor window shows its boxes from the event loop, after the step.
void TMonitorApp::Dialogs::laterErrorBox(std::string_view text) {
  if (app_.window_ != nullptr) {
    app_.window_->errorBox(text);
  } else {
    app_.errorBox(text);
  }
}

bool TMonitorApp::Dialogs::stopRequested() { return app_.stopRequested(); }
