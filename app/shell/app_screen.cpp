// The application's screen: built once by the constructor, drawn under the
// windows by a full redraw.
#include "app/shell/app_screen.h"

#include <cstring>

#include "app/shell/first_frame.h"
#include "app/shell/monitor_app.h"
#include "app/ui/clock_view.h"
#include "app/base/commands.h"
#include "app/ui/message_box.h"
#include "app/ui/mouse_filter.h"
#include "app/ui/screen_charset.h"
#include "app/ui/size_notice.h"
#include "app/ui/static_text.h"
#include "app/ui/status_line.h"
#include "app/ui/tv_theme.h"
#include "app/ui/type_ahead.h"
#include "app/base/loop_wait.h"
#include "platform/host/console.h"

using finalcut::FPoint;
using finalcut::FSize;
using finalcut::FString;

namespace {

constexpr int kInputWaitMicroseconds = 1'000'000;

// The menu's texts: the hot letter between tildes becomes the toolkit's
// '&' mark (not for the ≡ menu, whose character is no key).
FString menuText(const char* pc) {
  const MenuTitle title = menuTitle(pc);
  return title.hot < 0 ? tv::screenText(title.text) : tv::hotKeyText(pc);
}

}  // namespace

TDesktop::TDesktop(finalcut::FWidget* parent, TMonitorApp& app) : FWidget{parent}, app_{app} {
  ignorePadding();
  setGeometry(FPoint{1, 1}, FSize{parent->getWidth(), parent->getHeight()}, false);
  setFocusable();  // keys come here when no window takes them
}

void TDesktop::onKeyDown(finalcut::FKeyEvent* ev) {
  // Inside a modal dialog the application's keys do nothing.
  if (getModalDialogCounter() == 0 && app_.handleHotKey(ev->key())) ev->accept();
}

TNotice::TNotice(finalcut::FWidget* parent, const tv::TRect& bounds, std::string pcText)
    : FWindow{parent}, text_{std::move(pcText)} {
  ignorePadding();
  setGeometry(tv::fcPos(tv::Space::kScreen, bounds), tv::fcSize(bounds), false);
  // Over the desktop's windows, but not always on top: a notice that the
  // terminal is too small stays over it (the start-up blocks the loop,
  // where that notice would raise itself).
  raiseWindow();
  unsetFocusable();
}

void TNotice::draw() {
  const int w = static_cast<int>(getWidth());
  const int h = static_cast<int>(getHeight());
  for (int y = 0; y < h; ++y) tv::writeText(*this, {0, y}, "", tv::ColorRole::kDialogText, w);
  int y = 0;
  for (const tv::TextLine& l : tv::layoutStaticText(text_, w, h))
    tv::writeText(*this, {l.x, y++}, l.text, tv::ColorRole::kDialogText);
}

// The toolkit in the application's look, then the status line, menu bar,
// desktop and clock.
void TMonitorApp::buildScreen() {
  // The terminal first: its encoding decides the characters of the texts below.
  initTerminal();
  tv::followTerminalLocale();
  tv::setColorMode(options_.colorMonitor);
  tv::setTvColorTheme();
  finalcut::FKeyboard::setReadBlockingTime(kInputWaitMicroseconds);
  tv::installMouseFilter();
  tv::routeKeysToFocus();
  appWakeInstall();

  desktop_ = new TDesktop{this, *this};
  finalcut::FWidget::setMainWidget(desktop_);
  // The status line first: its keys must not become the menu bar's.
  new tv::TStatusLine{desktop_, [this](int16_t c) { handleCommand(c); }};
  buildMenuBar();
  clock_ = new tv::TClockView{desktop_, tv::clockBounds(static_cast<int>(getWidth()))};
  const auto* notice = new tv::TSizeNotice{desktop_};
  // No frame goes out before the notice's: the first one on the screen
  // (also the program's own, first_frame.h) is the notice's.
  setTerminalUpdates(TerminalUpdate::Stop);
  desktop_->show();
  desktop_->setFocus();
  redraw();
  if (!notice->holdsOutput()) setTerminalUpdates(TerminalUpdate::Continue);
}

// The menus of kMenuTable, in its order.
void TMonitorApp::buildMenuBar() {
  auto* bar = new finalcut::FMenuBar{desktop_};
  const char* current = nullptr;
  finalcut::FMenu* menu = nullptr;
  for (const MenuEntry& e : kMenuTable) {
    if (current == nullptr || std::strcmp(current, e.menu) != 0) {
      current = e.menu;
      menu = new finalcut::FMenu{menuText(e.menu), bar};
      menus_.push_back(menu);
    }
    if (e.text == nullptr) {
      (new finalcut::FMenuItem{menu})->setSeparator();
      continue;
    }
    FString text = menuText(e.text);
    if (e.keyText != nullptr) text += FString{"  "} + FString{e.keyText};
    auto* item = new finalcut::FMenuItem{std::move(text), menu};
    const int16_t command = e.command;
    item->addCallback("clicked", [this, command] { handleCommand(command); });
  }
}

// The root's own drawing is what a full redraw paints under the windows.
void TMonitorApp::draw() {
  setColor(tv::fcColors(tv::ColorRole::kDesktop).getForegroundColor(),
           tv::fcColors(tv::ColorRole::kDesktop).getBackgroundColor());
  const wchar_t pattern = tv::screenChar(static_cast<wchar_t>(pc_char_to_unicode(kDesktopPattern)));
  for (int y = 1; y <= static_cast<int>(getHeight()); ++y) {
    print() << FPoint{1, y};
    for (std::size_t x = 0; x < getWidth(); ++x) print(pattern);
  }
}
