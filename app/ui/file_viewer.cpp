#include "app/ui/file_viewer.h"

#include <algorithm>

#include "app/ui/message_box.h"
#include "app/ui/screen_charset.h"

namespace tv {

using finalcut::FKey;

namespace {
int next_view_number = 0;
constexpr int kWheelLines = 3;
}  // namespace

// The outer max has to come last: with 5 lines in a view of 20 the inner min gives -15 or less,
// and max lifts it to 0. With 100 lines in 20 rows, a request for 95 gives 80.
int clampDelta(int delta, int limit, int size) {
  return std::max(0, std::min(delta, limit - size));
}

int takeViewNumber() { return next_view_number++; }

TFileViewer::TFileViewer(finalcut::FWidget* parent, TScrollBar* hScrollBar, TScrollBar* vScrollBar,
                         const std::string& path, finalcut::FWidget* desktop)
    : FWidget{parent}, desktop_{desktop}, h_bar_{hScrollBar}, v_bar_{vScrollBar} {
  // The bars report to this view from here on, through scrollBarMoved().
  h_bar_->setTarget(this);
  v_bar_->setTarget(this);
  loadFile(path);
}

void TFileViewer::loadFile(const std::string& path) {
  path_ = path;
  const LoadResult result = loadFileLines(path, &text_);
  read_ok_ = result == LoadResult::kOk;
  if (result == LoadResult::kCannotOpen) tv::errorBox(desktop_, "Invalid drive or directory");
  if (result == LoadResult::kTooLarge) tv::errorBox(desktop_, "File too large !!!");
  if (result == LoadResult::kNotRegular) tv::errorBox(desktop_, "Not a regular file");
}

// A view that grew can make the old offset too large: at offset 80 of 100 lines, going from 20 to
// 30 rows brings it back to 70. The bars are updated even when the offset stays, because their
// range and page depend on the size.
void TFileViewer::setLimits() {
  delta_ = {clampDelta(delta_.x, text_.limitX, static_cast<int>(getWidth())),
            clampDelta(delta_.y, text_.limitY, static_cast<int>(getHeight()))};
  updateBars();
}

// A page moves by the view's size less one, so one line or column of the
// old page stays in sight.
void TFileViewer::updateBars() {
  const int w = static_cast<int>(getWidth());
  const int h = static_cast<int>(getHeight());
  // The upper end is the largest offset clampDelta() allows, so bar and view agree. The page step
  // stays at least 1 in a view one cell wide.
  h_bar_->setParams(delta_.x, 0, std::max(0, text_.limitX - w), std::max(1, w - 1), 1);
  v_bar_->setParams(delta_.y, 0, std::max(0, text_.limitY - h), std::max(1, h - 1), 1);
}

void TFileViewer::scrollTo(int x, int y) {
  const tv::TPoint d{clampDelta(x, text_.limitX, static_cast<int>(getWidth())),
                     clampDelta(y, text_.limitY, static_cast<int>(getHeight()))};
  if (d == delta_) return;
  // Stored before updateBars() runs, so a bar reporting this same value back would stop at the
  // test above.
  delta_ = d;
  updateBars();
  redraw();
}

void TFileViewer::scrollBarMoved(TScrollBar& bar, int value) {
  if (bar.vertical())
    scrollTo(delta_.x, value);
  else
    scrollTo(value, delta_.y);
}

// Not through writeText: the rows are glyphs already, control bytes shown
// as pictures.
void TFileViewer::draw() {
  // Each row comes padded to this width, so a short line covers what a longer one left there.
  const int w = static_cast<int>(getWidth());
  for (int row = 0; row < static_cast<int>(getHeight()); ++row)
    print() << tv::fcPoint(tv::Space::kPrint, {0, row}) << tv::fcColors(tv::ColorRole::kViewerText)
            << screenText(viewerRow(text_, delta_.x, delta_.y, row, w));
}

void TFileViewer::onKeyPress(finalcut::FKeyEvent* ev) {
  const int page = static_cast<int>(getHeight()) - 1;
  const int x = delta_.x;
  const int y = delta_.y;
  struct Move {
    FKey key;
    int dx, dy;
  };
  const Move moves[] = {
      {FKey::Up, 0, -1},       {FKey::Down, 0, 1},     {FKey::Left, -1, 0},
      {FKey::Right, 1, 0},     {FKey::Page_up, 0, -page}, {FKey::Page_down, 0, page},
  };
  // The targets may lie outside the text, as scrollTo() clamps them: with 100 lines in 20 rows,
  // Page_down from 70 asks for 89 and gets 80. A listed key is accepted even when nothing moves;
  // keys not handled here stay unaccepted.
  for (const Move& m : moves)
    if (ev->key() == m.key) {
      scrollTo(x + m.dx, y + m.dy);
      ev->accept();
      return;
    }
  if (ev->key() == FKey::Home || ev->key() == FKey::End) {
    // End passes the whole line length, which the clamp turns into the last full view.
    scrollTo(ev->key() == FKey::Home ? 0 : text_.limitX, y);
    ev->accept();
  } else if (ev->key() == FKey::Ctrl_page_up || ev->key() == FKey::Ctrl_page_down) {
    scrollTo(x, ev->key() == FKey::Ctrl_page_up ? 0 : text_.limitY);
    ev->accept();
  }
}

void TFileViewer::onWheel(finalcut::FWheelEvent* ev) {
  const bool up = ev->getWheel() == finalcut::MouseWheel::Up;
  scrollTo(delta_.x, delta_.y + (up ? -kWheelLines : kWheelLines));
}

// The window over the whole desktop, titled with the path; the viewer
// fills the interior, the scroll bars sit on the right and bottom frame.
TFileViewWindow::TFileViewWindow(finalcut::FWidget* desktop, const std::string& path)
    : TvWindow{desktop,
               tv::desktopExtent(desktop),
               path,
               takeViewNumber(),
               tv::WindowLook::kBlue,
               {.move = true, .grow = true, .close = true, .zoom = true}},
      v_bar_{new TScrollBar{this, true}},
      h_bar_{new TScrollBar{this, false}},
      viewer_{new TFileViewer{this, h_bar_, v_bar_, path, desktop}} {
  // The viewer has its text by now but no size; this call sets its geometry and the bars' ranges.
  layout();
  viewer_->setFocus();
}

void TFileViewWindow::layout() {
  // With r.b at (80, 23) the vertical bar gets (79,1)-(80,22) and the horizontal one
  // (2,22)-(78,23), which leaves the corners to the frame.
  const tv::TRect r = extent();
  const tv::TRect vertical{r.b.x - 1, 1, r.b.x, r.b.y - 1};
  const tv::TRect horizontal{2, r.b.y - 1, r.b.x - 2, r.b.y};
  // The bars ignore the frame's padding: they sit on the frame itself.
  v_bar_->setGeometry(tv::fcPoint(tv::Space::kPrint, vertical.a), tv::fcSize(vertical), false);
  h_bar_->setGeometry(tv::fcPoint(tv::Space::kPrint, horizontal.a), tv::fcSize(horizontal), false);
  const tv::TRect inside = r.grow(-1, -1);
  viewer_->setGeometry(tv::fcPoint(tv::Space::kChild, inside.a), tv::fcSize(inside), false);
  // Has to come after the viewer's setGeometry, whose width and height it reads.
  viewer_->setLimits();
}

void TFileViewWindow::adjustSize() {
  TvWindow::adjustSize();
  layout();
}

}  // namespace tv
