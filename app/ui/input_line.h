// Input lines of the dialogs: a line edit with its label at the layout's
// rectangles and, when it has a history list, the history: Down or a click
// on the ↓ icon at its right end opens the list of earlier entries.
#pragma once

#include <string>
#include <string_view>

#include "app/ui/tv_window.h"

namespace tv {

class TInputLine : public finalcut::FLineEdit {
 public:
  // `bounds` in the dialog's coordinates; `historyId` 0 for none.
  TInputLine(tv::TvWindow* dialog, const tv::TRect& bounds, std::size_t maxLength,
             int historyId = 0);
  // The label at `bounds`, the hot letter between tildes.
  void setLabel(const tv::TRect& bounds, std::string_view pcText);

  std::string text() const;  // PC character set ('?' for what it lacks)
  void setTextPc(std::string_view pcText);
  // The text as typed, also the characters the PC set lacks.
  std::wstring typed() const;
  void setTyped(std::wstring_view text);
  // Remembers the current text in the history list.
  void rememberText();
  int historyId() const { return history_id_; }
  finalcut::FString getClassName() const override { return "TInputLine"; }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  // Focused from the keyboard, the whole text is selected; a click places
  // the cursor instead.
  void onFocusIn(finalcut::FFocusEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;

 private:
  void openHistory();

  tv::TvWindow* dialog_;
  int history_id_;
  finalcut::FLabel* label_ = nullptr;
  finalcut::FButton* history_button_ = nullptr;
  bool fresh_ = false;
};

}  // namespace tv
