// The file viewer: a scrolling window over the lines of one text file,
// read once when the window is made.
#pragma once

#include <string>

#include "app/base/file_lines.h"
#include "app/ui/scroll_bar.h"
#include "app/ui/tv_window.h"

namespace tv {

// The scroll offset after a scroll: kept within 0 .. limit - size (0 when
// everything fits).
int clampDelta(int delta, int limit, int size);

// The number the next viewer window gets: 0, 1, 2, ... for the whole run.
int takeViewNumber();

class TFileViewer : public finalcut::FWidget, public ScrollTarget {
 public:
  TFileViewer(finalcut::FWidget* parent, TScrollBar* hScrollBar, TScrollBar* vScrollBar,
              const std::string& path, finalcut::FWidget* desktop);

  // Reads the file; shows an error box (on `desktop`) and leaves no lines
  // when it fails.
  void loadFile(const std::string& path);
  bool valid() const { return read_ok_; }
  const std::string& path() const { return path_; }
  const FileLines& text() const { return text_; }
  tv::TPoint delta() const { return delta_; }
  // Scrolls to (x, y) within the limits and redraws.
  void scrollTo(int x, int y);
  // Sets the scroll bars' ranges from the loaded text and the view's size.
  void setLimits();

  finalcut::FString getClassName() const override { return "TFileViewer"; }

 protected:
  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onWheel(finalcut::FWheelEvent* ev) override;

 private:
  void scrollBarMoved(TScrollBar& bar, int value) override;
  void updateBars();

  finalcut::FWidget* desktop_;
  TScrollBar* h_bar_;
  TScrollBar* v_bar_;
  std::string path_;
  FileLines text_;
  bool read_ok_ = true;
  tv::TPoint delta_{};
};

class TFileViewWindow : public tv::TvWindow {
 public:
  TFileViewWindow(finalcut::FWidget* desktop, const std::string& path);
  bool valid() const { return viewer_->valid(); }
  TFileViewer& viewer() { return *viewer_; }
  finalcut::FString getClassName() const override { return "TFileViewWindow"; }

 protected:
  void adjustSize() override;

 private:
  void layout();

  TScrollBar* v_bar_;
  TScrollBar* h_bar_;
  TFileViewer* viewer_;
};

}  // namespace tv
