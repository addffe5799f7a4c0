#include "app/ui/input_line.h"

#include "app/base/commands.h"
#include "app/ui/history.h"
#include "app/ui/message_box.h"
#include "app/ui/screen_charset.h"
#include "platform/host/console.h"

namespace tv {

using finalcut::FKey;
using finalcut::FString;

namespace {

// The list of earlier entries, below the input line; Enter or a double
// click takes one.
class THistoryWindow : public tv::TvWindow {
 public:
  THistoryWindow(finalcut::FWidget* parent, const tv::TRect& bounds, int id)
      : TvWindow{parent, bounds, "", tv::kNoNumber, tv::WindowLook::kDialog}, list_{this} {
    list_.setGeometry(tv::fcPoint(tv::Space::kChild, {1, 1}),
                      tv::fcSize(extent().grow(-1, -1)), false);
    // Inserted in the order of the history, so that the position in the box leads back to the
    // entry.
    for (const std::string& e : historyList(id)) list_.insert(screenText(e));
    list_.addCallback("clicked", [this] { endModal(cmOK); });
    list_.setFocus();
  }
  std::size_t chosen() const { return list_.currentItem(); }

 private:
  finalcut::FListBox list_;
};

}  // namespace

TInputLine::TInputLine(tv::TvWindow* dialog, const tv::TRect& bounds, std::size_t maxLength,
                       int historyId)
    : FLineEdit{dialog}, dialog_{dialog}, history_id_{historyId} {
  setMaxLength(maxLength);
  unsetShadow();
  // With a history the last three columns go to the button: bounds 30 wide give a line of 27.
  const int w = bounds.width() - (historyId != 0 ? 3 : 0);
  setGeometry(tv::fcPoint(tv::Space::kChild, bounds.a),
              tv::fcSize({bounds.a.x, bounds.a.y, bounds.a.x + w, bounds.b.y}), false);
  if (historyId != 0) {
    history_button_ = new finalcut::FButton{screenText(L"↓"), dialog};
    history_button_->setGeometry(tv::fcPoint(tv::Space::kChild, {bounds.a.x + w, bounds.a.y}),
                                 finalcut::FSize{3, 1}, false);
    history_button_->setShadow(false);
    history_button_->setFlat();
    history_button_->unsetFocusable();
    history_button_->addCallback("clicked", [this] { openHistory(); });
  }
}

void TInputLine::setLabel(const tv::TRect& bounds, std::string_view pcText) {
  label_ = new finalcut::FLabel{tv::hotKeyText(pcText), dialog_};
  label_->setGeometry(tv::fcPoint(tv::Space::kChild, bounds.a), tv::fcSize(bounds), false);
  // The label's hot key moves the focus to this input line.
  label_->setAccelWidget(this);
}

std::string TInputLine::text() const { return pc_from_wide(typed()); }

std::wstring TInputLine::typed() const { return getText().toWString(); }

void TInputLine::setTextPc(std::string_view pcText) { setTyped(pc_to_wide(pcText)); }

void TInputLine::setTyped(std::wstring_view text) {
  setText(FString{std::wstring(text)});
  fresh_ = true;
  redraw();
}

void TInputLine::rememberText() {
  if (history_id_ != 0) historyAdd(history_id_, text());
}

void TInputLine::onKeyPress(finalcut::FKeyEvent* ev) {
  if (history_id_ != 0 && ev->key() == FKey::Down) {
    ev->accept();
    openHistory();
    return;
  }
  // A text put in by the program is replaced by the first typed character,
  // as if it were selected.
  const auto code = static_cast<uint32_t>(ev->key());
  // Codes from the blank up to the end of Unicode count as typed, except 0x7F. Other keys keep the
  // text, and since fresh_ drops in either case, a cursor key first allows editing.
  if (fresh_ && code >= 0x20 && code < 0x110000 && code != 0x7F) clear();
  fresh_ = false;
  FLineEdit::onKeyPress(ev);
}

void TInputLine::onFocusIn(finalcut::FFocusEvent* ev) {
  FLineEdit::onFocusIn(ev);
  fresh_ = true;
}

void TInputLine::onMouseDown(finalcut::FMouseEvent* ev) {
  FLineEdit::onMouseDown(ev);
  fresh_ = false;
}

void TInputLine::openHistory() {
  if (historyList(history_id_).empty()) return;
  // Below the line, in desktop coordinates.
  const int x = getTermX() - 2;
  const int y = getTermY() - 1;
  // At most seven entries show at once; the two extra rows of the popup are its frame, so three
  // entries make it five high.
  const int rows = static_cast<int>(std::min<std::size_t>(historyList(history_id_).size(), 7));
  THistoryWindow popup{dialog_->getParentWidget(),
                       {x, y, x + static_cast<int>(getWidth()) + 5, y + rows + 2},
                       history_id_};
  if (popup.execView() != cmOK) return;
  // The list box counts from 1, so item 1 is entry 0, the newest. The text comes from the history
  // and not from the box, which holds it converted for the screen.
  setTextPc(historyList(history_id_)[popup.chosen() - 1]);
  setFocus();
}

}  // namespace tv
