// The window look of the application on the widget toolkit: a one-cell
// frame (double line when active, single when not) with the title centred
// in its top line, the window number at its right, Esc that closes only
// dialogs, and text written at window coordinates (frame at row 0) in
// colour roles. Windows, the monitor window and every dialog build on it.
#pragma once

// <sys/wait.h> first: the toolkit's headers clash with its macros otherwise.
#include <sys/wait.h>
#include <final/final.h>

#include <string>
#include <string_view>

#include "app/ui/colors.h"
#include "app/base/tv_coords.h"

namespace tv {

// The toolkit's point for `p` in `space` (see tv_coords.h).
finalcut::FPoint fcPoint(Space space, TPoint p);
// The toolkit's position and size of a rectangle given in `space`.
finalcut::FPoint fcPos(Space space, const TRect& r);
finalcut::FSize fcSize(const TRect& r);

// The colour mode of the whole screen (set once by the application from -C).
void setColorMode(bool color);
bool colorMode();
finalcut::FColorPair fcColors(ColorRole role);

// Writes `pcText` (PC character set) at print position `p` of `widget` in
// `role`: as long as the text when `width` is negative, else padded with
// blanks or cut to `width` cells.
void writeText(finalcut::FWidget& widget, TPoint p, std::string_view pcText, ColorRole role,
               int width = -1);
// The text padded with blanks or cut to `width` characters (negative: as is).
std::string fitText(std::string_view pcText, int width);

// The desktop's extent (0,0)-(width,height): the screen between the menu
// bar and the status line.
TRect desktopExtent(const finalcut::FWidget* anyWidget);

enum class WindowLook : uint8_t { kGray, kBlue, kDialog };

struct WindowFlags {
  bool move = true;
  bool grow = false;
  bool close = false;
  bool zoom = false;
};

inline constexpr int kNoNumber = -1;

class TvWindow : public finalcut::FDialog {
 public:
  // `bounds` on the desktop; `pcTitle` in the PC character set.
  TvWindow(finalcut::FWidget* parent, const TRect& bounds, std::string_view pcTitle,
           int number = kNoNumber, WindowLook look = WindowLook::kGray, WindowFlags flags = {});
  ~TvWindow() override;
  TvWindow(const TvWindow&) = delete;
  TvWindow& operator=(const TvWindow&) = delete;

  int number() const { return number_; }
  const WindowFlags& windowFlags() const { return flags_; }
  WindowLook look() const { return look_; }
  // The window's own rectangle (0,0)-(width,height).
  TRect extent() const;

  // Writes one line at window coordinates (row 0 is the frame).
  void writeStr(TPoint p, std::string_view pcText, ColorRole role, int width = -1);

  // Runs the window as a modal dialog; returns the command it ended with
  // (cmOK or cmCancel).
  int16_t execView();
  // Ends a modal run with `command`; the first call counts. Keys read
  // after it, before the run returns, are kept for what comes next
  // (type_ahead.h).
  void endModal(int16_t command);

  finalcut::FString getClassName() const override { return "TvWindow"; }
  void show() override;

 protected:
  // Paints the interior after the frame; the frame and the background are
  // painted by draw().
  virtual void drawInterior() {}
  ColorRole textRole() const;

  void draw() override;
  void onKeyDown(finalcut::FKeyEvent* ev) override;
  void onUserEvent(finalcut::FUserEvent* ev) override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onClose(finalcut::FCloseEvent* ev) override;
  void onWindowActive(finalcut::FEvent* ev) override;
  void onWindowInactive(finalcut::FEvent* ev) override;

 private:
  void drawFrame();

  int number_;
  WindowLook look_;
  WindowFlags flags_;
  int16_t end_command_ = 0;
  bool running_ = false;  // inside execView's run
  bool ending_ = false;
  finalcut::FUserEvent end_event_{finalcut::Event::User, 0};  // queued by endModal
};

}  // namespace tv
