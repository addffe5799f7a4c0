// The application's small modal dialogs: the error box, message boxes and
// the About box, all centred on the desktop in the window look.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/ui/tv_window.h"

enum class MessageKind : uint8_t { kError, kWarning, kInformation };

namespace tv {

// A button over the layout's rectangle `r` (its face and its shadow).
void placeButton(finalcut::FButton& button, const TRect& r);
// The button text with the hot letter between tildes, for the toolkit.
finalcut::FString hotKeyText(std::string_view pcText);

// A dialog of w by h centred on `desktop`, titled `pcTitle`, with `pcText`
// as static text in `textRect` and one default button `pcButton` at
// `buttonRect`. Returns cmOK, or cmCancel after Esc.
int16_t runTextDialog(finalcut::FWidget* desktop, int w, int h, std::string_view pcTitle,
                      const TRect& textRect, std::string_view pcText, const TRect& buttonRect,
                      std::string_view pcButton);

// The "Error" box: 39 by 10, text in (5,2)-(35,9), " OK" at (14,6)-(25,8).
int16_t errorBox(finalcut::FWidget* desktop, std::string_view pcText);
// A message box of `kind` with an OK button.
int16_t messageBox(finalcut::FWidget* desktop, std::string_view pcText, MessageKind kind);
// The About box of this edition.
void aboutBox(finalcut::FWidget* desktop);
// The About box's text (centred lines).
std::string aboutText();

}  // namespace tv
