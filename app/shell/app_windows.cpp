// The application's windows and menus as keys reach them: the menu bar
// opened and left, the active window closed, a window brought forward.
#include "app/shell/app_screen.h"
#include "app/shell/monitor_app.h"

using finalcut::FKey;

namespace {

constexpr int kMenuLevelsMax = 3;  // a drop-down, the bar, and one to spare

}  // namespace

void TMonitorApp::openMenuBar() {
  auto* bar = getMenuBar();
  if (bar == nullptr) return;
  finalcut::FAccelEvent accel{finalcut::Event::Accelerator, getFocusWidget()};
  sendEvent(bar, &accel);
}

// A shortcut pressed in a menu closes the menu and leaves the bar before
// its command runs, as Esc would: a box it opens would otherwise come up
// over a bar that stays selected and takes no more Alt keys.
void TMonitorApp::leaveMenus() {
  finalcut::FMenuBar* bar = getMenuBar();
  for (int step = 0; step < kMenuLevelsMax; ++step) {
    finalcut::FWidget* open = getOpenMenu();
    finalcut::FWidget* target = open != nullptr ? open
                                : bar != nullptr && bar->hasSelectedItem() ? bar
                                                                           : nullptr;
    if (target == nullptr) return;
    finalcut::FKeyEvent escape{finalcut::Event::KeyPress, FKey::Escape};
    sendEvent(target, &escape);
  }
}

void TMonitorApp::closeActiveWindow() {
  auto* window = dynamic_cast<tv::TvWindow*>(getActiveWindow());
  if (window != nullptr && window->windowFlags().close) window->close();
}

// In front and active: keys, and Alt-F3, go to the window the user sees.
void TMonitorApp::bringForward(tv::TvWindow* window) {
  window->raiseWindow();
  window->activateDialog();
  window->redraw();
}

void TMonitorApp::selectWindow(int number) {
  for (auto* child : desktop_->getChildren()) {
    auto* window = dynamic_cast<tv::TvWindow*>(child);
    if (window != nullptr && window->number() == number && window->isShown()) {
      bringForward(window);
      return;
    }
  }
}
