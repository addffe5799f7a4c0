// The widgets of the application's screen that are its own: the desktop,
// where keys bubble to, and the notice the start-up shows.
#pragma once

#include <string>

#include "app/ui/tv_window.h"

class TMonitorApp;

// The desktop: the background pattern, the parent of windows and dialogs,
// and the place where keys bubble to from every focused widget.
class TDesktop : public finalcut::FWidget {
 public:
  TDesktop(finalcut::FWidget* parent, TMonitorApp& app);
  finalcut::FString getClassName() const override { return "TDesktop"; }

 protected:
  // Keys bubble here from the focused widget, also out of open menus.
  void onKeyDown(finalcut::FKeyEvent* ev) override;

 private:
  TMonitorApp& app_;
};

// The start-up notice, on top of everything at its screen rectangle.
class TNotice : public finalcut::FWindow {
 public:
  TNotice(finalcut::FWidget* parent, const tv::TRect& bounds, std::string pcText);

 protected:
  void draw() override;

 private:
  std::string text_;
};
