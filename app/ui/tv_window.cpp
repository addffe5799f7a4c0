#include "app/ui/tv_window.h"

#include "app/base/commands.h"
#include "app/ui/screen_charset.h"
#include "app/ui/type_ahead.h"

using finalcut::FColor;
using finalcut::FColorPair;
using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;
using finalcut::FString;

namespace tv {
namespace {

bool color_mode = false;

// Frame characters: passive (single line), active (double line).
struct FrameChars {
  wchar_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
constexpr FrameChars kFrame[2] = {
    {L'┌', L'┐', L'└', L'┘', L'─', L'│'},
    {L'╔', L'╗', L'╚', L'╝', L'═', L'║'},
};

// Frame and interior roles of each look, passive and active frame.
struct LookRoles {
  ColorRole framePassive, frameActive, text;
};
constexpr LookRoles kLookRoles[] = {
    /* kGray   */ {ColorRole::kWindowFramePassive, ColorRole::kWindowFrameActive, ColorRole::kWindowText},
    /* kBlue   */ {ColorRole::kViewerFramePassive, ColorRole::kViewerFrameActive, ColorRole::kViewerText},
    /* kDialog */ {ColorRole::kDialogFrame, ColorRole::kDialogFrame, ColorRole::kDialogText},
};

const LookRoles& rolesOf(WindowLook look) { return kLookRoles[static_cast<int>(look)]; }

}  // namespace

FPoint fcPoint(Space space, TPoint p) {
  const FcPoint f = tvToFc(space, p);
  return FPoint{f.x, f.y};
}

FPoint fcPos(Space space, const TRect& r) { return fcPoint(space, r.a); }

FSize fcSize(const TRect& r) {
  return FSize{static_cast<std::size_t>(r.width()), static_cast<std::size_t>(r.height())};
}

TRect desktopExtent(const finalcut::FWidget* w) {
  const auto* root = const_cast<finalcut::FWidget*>(w)->getRootWidget();
  return {0, 0, static_cast<int>(root->getClientWidth()), static_cast<int>(root->getClientHeight())};
}

void setColorMode(bool color) { color_mode = color; }
bool colorMode() { return color_mode; }

FColorPair fcColors(ColorRole role) {
  const ColorAttr a = roleColor(role, color_mode);
  return FColorPair{static_cast<FColor>(a.fg()), static_cast<FColor>(a.bg())};
}

std::string fitText(std::string_view pcText, int width) {
  std::string s(pcText);
  if (width >= 0) s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

void writeText(finalcut::FWidget& widget, TPoint p, std::string_view pcText, ColorRole role,
               int width) {
  widget.print() << fcPoint(Space::kPrint, p) << fcColors(role)
                 << screenText(fitText(pcText, width));
}

TvWindow::TvWindow(finalcut::FWidget* parent, const TRect& bounds, std::string_view pcTitle,
                   int number, WindowLook look, WindowFlags flags)
    : FDialog{screenText(pcTitle), parent}, number_{number}, look_{look}, flags_{flags} {
  setTitlebarButtonVisibility(false);
  setResizeable(flags.grow);
  setMinimizable(false);
  setGeometry(fcPos(Space::kDesktop, bounds), fcSize(bounds), false);
  // One cell of frame on every side: children are placed in the interior.
  setTopPadding(1, false);
  setLeftPadding(1, false);
  setBottomPadding(1, false);
  setRightPadding(1, false);
}

TvWindow::~TvWindow() {
  // A run cut short (the program ends) leaves the end event queued.
  if (ending_) runReturned();
  if (auto* app = finalcut::getFApplication()) app->removeQueuedEvent(this);
}

TRect TvWindow::extent() const {
  return {0, 0, static_cast<int>(getWidth()), static_cast<int>(getHeight())};
}

ColorRole TvWindow::textRole() const { return rolesOf(look_).text; }

void TvWindow::writeStr(TPoint p, std::string_view pcText, ColorRole role, int width) {
  writeText(*this, p, pcText, role, width);
}

int16_t TvWindow::execView() {
  end_command_ = cmCancel;
  ending_ = false;
  setModal();
  running_ = true;
  const auto result = exec();
  running_ = false;
  if (ending_) runReturned();
  ending_ = false;
  // It may still name this window, which is about to go.
  finalcut::FApplication::setKeyboardWidget(nullptr);
  if (result == ResultCode::Reject) end_command_ = cmCancel;
  // Keys must go somewhere when no window is left to take the focus back.
  auto* parent = getParentWidget();
  if (getFocusWidget() == nullptr || getFocusWidget() == this)
    if (parent != nullptr && parent->acceptFocus()) parent->setFocus();
  return end_command_;
}

// The toolkit's show (the loop of a modal run is inside it), with the keys
// kept from the dialog before handed to this one between its showing and
// its loop: they were typed before anything that loop reads.
void TvWindow::show() {
  if (!running_ || !typeAheadKept()) return FDialog::show();
  if (!isVisible()) return;
  finalcut::FWindow::show();
  while (typeAheadDue()) sendTypeAhead();
  if (isModal() && !finalcut::FApplication::isQuit()) finalcut::getFApplication()->enterLoop();
}

void TvWindow::endModal(int16_t command) {
  if (ending_ || !running_) return;
  ending_ = true;
  runEnded();
  end_command_ = command;
  // The run ends once the keys read with this one are handed out: the
  // toolkit drops every key that comes after the end. They come to this
  // window instead of its focused button or line, and are kept.
  finalcut::FApplication::setKeyboardWidget(this);
  if (auto* app = finalcut::getFApplication()) app->queueEvent(this, &end_event_);
}

void TvWindow::onUserEvent(finalcut::FUserEvent* ev) {
  if (ev != &end_event_ || !ending_) return FDialog::onUserEvent(ev);
  done(end_command_ == cmCancel ? ResultCode::Reject : ResultCode::Accept);
}

void TvWindow::drawFrame() {
  const bool active = isWindowActive() || look_ == WindowLook::kDialog;
  const LookRoles& roles = rolesOf(look_);
  const FrameChars& c = kFrame[active ? 1 : 0];
  const int w = static_cast<int>(getWidth());
  const int h = static_cast<int>(getHeight());
  const wchar_t horizontal = screenChar(c.horizontal);
  const wchar_t vertical = screenChar(c.vertical);
  print() << FPoint{1, 1} << fcColors(active ? roles.frameActive : roles.framePassive)
          << screenChar(c.topLeft);
  for (int x = 2; x < w; ++x) print(horizontal);
  print(screenChar(c.topRight));
  for (int y = 2; y < h; ++y) {
    print() << FPoint{1, y} << vertical;
    print() << FPoint{w, y} << vertical;
  }
  print() << FPoint{1, h} << screenChar(c.bottomLeft);
  for (int x = 2; x < w; ++x) print(horizontal);
  print(screenChar(c.bottomRight));

  // Title centred in the top line, cut to leave the icons free.
  FString title = getText();
  const int room = w - 10;
  if (room > 0 && static_cast<int>(title.getLength()) > room)
    title = title.left(static_cast<std::size_t>(room));
  if (!title.isEmpty()) {
    const int len = static_cast<int>(title.getLength()) + 2;
    print() << FPoint{(w - len) / 2 + 1, 1} << FString{" "} + title + FString{" "};
  }
  if (active && flags_.close) print() << FPoint{3, 1} << screenText(L"[■]");
  int right = w - 2;  // 0-based column of the last free top-line cell
  if (active && flags_.zoom) {
    print() << FPoint{w - 4, 1} << screenText(L"[↑]");
    right = w - 6;
  }
  if (number_ >= 0 && number_ < 10)
    print() << FPoint{right, 1} << static_cast<wchar_t>(L'0' + number_);
}

void TvWindow::draw() {
  const FColorPair text = fcColors(textRole());
  setColor(text.getForegroundColor(), text.getBackgroundColor());
  clearArea();
  drawFrame();
  drawInterior();
  if (getFlags().shadow) drawDialogShadow();
}

void TvWindow::onKeyDown(finalcut::FKeyEvent* ev) {
  if (keepsKey(ev, ending_)) return ev->accept();  // kept at its key press
  FDialog::onKeyDown(ev);
}

void TvWindow::onKeyPress(finalcut::FKeyEvent* ev) {
  // Every key comes as a press (a lone Esc only as one).
  if (keepsKey(ev, ending_)) {
    keepTypeAhead(ev->key());
    return ev->accept();
  }
  const FKey key = ev->key();
  const bool escape = key == FKey::Escape || key == FKey::Escape_mintty;
  if (escape && getMoveSizeWidget() == nullptr) {
    ev->accept();
    if (look_ == WindowLook::kDialog && isModal()) endModal(cmCancel);
    return;
  }
  FDialog::onKeyPress(ev);
}

void TvWindow::onClose(finalcut::FCloseEvent* ev) {
  if (!flags_.close && look_ != WindowLook::kDialog) {
    ev->ignore();
    return;
  }
  FDialog::onClose(ev);
}

void TvWindow::onWindowActive(finalcut::FEvent* ev) {
  FDialog::onWindowActive(ev);
  redraw();
}

void TvWindow::onWindowInactive(finalcut::FEvent* ev) {
  FDialog::onWindowInactive(ev);
  redraw();
}

}  // namespace tv
