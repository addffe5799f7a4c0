#include "app/ui/message_box.h"

#include "app/base/commands.h"
#include "app/ui/screen_charset.h"
#include "app/ui/static_text.h"
#include "platform/edition.h"

namespace tv {

// A rectangle of (14,6)-(25,8) is 11 by 2 and gives a button face of 10 by 1.
void placeButton(finalcut::FButton& button, const TRect& r) {
  // The rectangle includes the shadow: one column right, one row below.
  button.setGeometry(fcPoint(Space::kChild, r.a), fcSize({r.a.x, r.a.y, r.b.x - 1, r.b.y - 1}),
                     false);
}

finalcut::FString hotKeyText(std::string_view pcText) {
  std::string s;
  bool open = false;
  for (char c : pcText) {
    if (c == '~') {
      // Only the opening tilde becomes an ampersand, the closing one just disappears: "~C~ancel"
      // turns into "&Cancel" and "O~K~" into "O&K".
      if (!open) s.push_back('&');
      open = !open;
      continue;
    }
    s.push_back(c);
  }
  return screenText(s);
}

namespace {

class TextDialog : public TvWindow {
 public:
  TextDialog(finalcut::FWidget* parent, const TRect& bounds, std::string_view title,
             const TRect& textRect, std::string_view text, const TRect& buttonRect,
             std::string_view buttonText)
      : TvWindow{parent, bounds, title, kNoNumber, WindowLook::kDialog},
        text_{this, textRect, text, ColorRole::kDialogText},
        button_{hotKeyText(buttonText), this} {
    placeButton(button_, buttonRect);
    button_.addCallback("clicked", [this] { endModal(cmOK); });
    button_.setFocus();
  }

 private:
  TStaticText text_;
  finalcut::FButton button_;
};

// Indexed by MessageKind, so the order has to match the enumeration.
constexpr const char* kKindTitle[] = {"Error", "Warning", "Information"};

}  // namespace

int16_t runTextDialog(finalcut::FWidget* desktop, int w, int h, std::string_view title,
                      const TRect& textRect, std::string_view text, const TRect& buttonRect,
                      std::string_view button) {
  // The dialog lives on the stack, and its button's callback with it, until execView() has
  // returned.
  TextDialog dialog{desktop, desktopExtent(desktop).centred(w, h), title, textRect, text,
                    buttonRect, button};
  return dialog.execView();
}

int16_t errorBox(finalcut::FWidget* desktop, std::string_view text) {
  return runTextDialog(desktop, 39, 10, "Error", {5, 2, 35, 9}, text, {14, 6, 25, 8}, " OK");
}

int16_t messageBox(finalcut::FWidget* desktop, std::string_view text, MessageKind kind) {
  return runTextDialog(desktop, 40, 9, kKindTitle[static_cast<int>(kind)], {3, 2, 37, 6}, text,
                       {15, 6, 25, 8}, "O~K~");
}

std::string aboutText() {
  // Byte 3 leads each line, the blank ones too. An octal escape takes at most three digits, so the
  // letter after it is not drawn in.
  std::string text = "\003Fieldnav Sample Application\n";
  text += fd::kEdition106 ? "\003Version: 1.06\n" : "\003Version: 1.08\n";
  text +=
      "\003GPS sensor monitor\n\003\n"
      "\003Live fix, log and almanac\n\003\n"
      "\003for a serial GPS sensor";
  return text;
}

void aboutBox(finalcut::FWidget* desktop) {
  // The text has seven lines and the rectangle seven rows (2 to 8), so a further line needs a
  // taller rectangle.
  runTextDialog(desktop, 39, 15, "About", {5, 2, 35, 9}, aboutText(), {14, 10, 25, 12}, " OK");
}

}  // namespace tv
