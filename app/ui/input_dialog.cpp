#include "app/ui/input_dialog.h"

#include <string>
#include <string_view>

#include "app/base/commands.h"
#include "app/ui/input_line.h"
#include "app/ui/message_box.h"
#include "app/ui/tv_window.h"
#include "platform/host/console.h"

namespace tv {

namespace {

using finalcut::FKey;

// The text shown when the dialog opens is selected: the first typed
// character replaces it, a Backspace or Delete removes it, a cursor key
// keeps it for editing.
class TSelectedInputLine : public TInputLine {
 public:
  using TInputLine::TInputLine;

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (selected_) {
      selected_ = false;
      const auto k = static_cast<uint32_t>(ev->key());
      const bool typed = k >= 0x20 && k != 0x7f && k < static_cast<uint32_t>(FKey::Backspace);
      const bool erase = ev->key() == FKey::Backspace || ev->key() == FKey::Del_char ||
                         ev->key() == FKey::Erase || k == 0x7f;
      if (typed || erase) setTyped(L"");
      if (erase) {
        ev->accept();
        return;
      }
    }
    TInputLine::onKeyPress(ev);
  }

 private:
  bool selected_ = true;
};

class TInputDialog : public tv::TvWindow {
 public:
  TInputDialog(finalcut::FWidget* desktop, const InputDialogLayout& l, std::wstring_view text)
      : TvWindow{desktop, l.bounds, l.title, tv::kNoNumber, tv::WindowLook::kDialog},
        input_{this, l.input, kInputTextMax} {
    // A label's text starts one column in, after its focus marker cell.
    input_.setLabel(l.labelAt, std::string(" ") + l.label);
    input_.setTyped(text.substr(0, kInputTextMax));
    input_.addCallback("activate", [this] { endModal(cmOK); });
    addButton(l.ok, "~O~K", cmOK);
    if (l.cancel.width() > 0) addButton(l.cancel, "~C~ancel", cmCancel);
    input_.setFocus();
  }
  std::wstring typed() const { return input_.typed(); }

 private:
  void addButton(const tv::TRect& r, const char* text, int16_t command) {
    auto* b = new finalcut::FButton{tv::hotKeyText(text), this};
    tv::placeButton(*b, r);
    b->addCallback("clicked", [this, command] { endModal(command); });
  }

  TSelectedInputLine input_;
};

}  // namespace

int16_t runInputDialog(finalcut::FWidget* desktop, InputDialog which, std::wstring& typed) {
  TInputDialog dialog{desktop, inputDialogLayout(which), typed};
  const int16_t result = dialog.execView();
  typed = dialog.typed().substr(0, kInputTextMax);
  return result;
}

int16_t runInputDialog(finalcut::FWidget* desktop, InputDialog which, std::string& inputBuffer) {
  std::wstring typed = pc_to_wide(inputBuffer);
  const int16_t result = runInputDialog(desktop, which, typed);
  inputBuffer = pc_from_wide(typed);
  return result;
}

}  // namespace tv
