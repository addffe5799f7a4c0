/*
 * Gives the toolkit's stock widgets the look of the program's own screen by filling a FINAL CUT
 * colour theme from the roles in tv::ColorRole. setTvColorTheme() installs the theme class, its
 * constructor runs setColorTheme(), and there each field gets its value through set() or fg(),
 * which look the role up with tv::fcColors. The fields hold the colours found at that moment, so a
 * change in what the roles resolve to reaches them when setColorTheme() runs again.
 */
#include "app/tv_theme.h"

#include "app/tv_window.h"

namespace {

using finalcut::FColor;
using tv::ColorRole;

class TvColorTheme final : public finalcut::FWidgetColors {
 public:
  // The qualified name states what happens in any case: during construction a virtual call cannot
  // reach an override in a derived class. The fields are thus filled before the theme is used.
  TvColorTheme() { TvColorTheme::setColorTheme(); }
  finalcut::FString getClassName() const override { return "TvColorTheme"; }

  void setColorTheme() override {
    set(term_fg, term_bg, ColorRole::kDesktop);
    set(list_fg, list_bg, ColorRole::kListNormal);
    set(selected_list_fg, selected_list_bg, ColorRole::kListSelected);
    set(current_element_focus_fg, current_element_focus_bg, ColorRole::kListSelected);
    set(current_element_fg, current_element_bg, ColorRole::kListNormal);
    current_inc_search_element_fg = fg(ColorRole::kListSelected);
    set(selected_current_element_focus_fg, selected_current_element_focus_bg, ColorRole::kListSelected);
    set(selected_current_element_fg, selected_current_element_bg, ColorRole::kListNormal);
    set(label_fg, label_bg, ColorRole::kDialogText);
    set(label_inactive_fg, label_inactive_bg, ColorRole::kDialogText);
    set(label_hotkey_fg, label_hotkey_bg, ColorRole::kDialogLabelHotKey);
    label_emphasis_fg = fg(ColorRole::kDialogLabelHotKey);
    label_ellipsis_fg = fg(ColorRole::kDialogText);
    set(inputfield_active_focus_fg, inputfield_active_focus_bg, ColorRole::kInputLine);
    set(inputfield_active_fg, inputfield_active_bg, ColorRole::kInputLine);
    set(inputfield_inactive_fg, inputfield_inactive_bg, ColorRole::kInputLine);
    set(dialog_fg, dialog_bg, ColorRole::kDialogText);
    // The foreground alone is enough here: in the role table kDialogFrame (0x7F) has the same
    // background, 7, as kDialogText (0x70), both in colour and in black and white.
    dialog_resize_fg = fg(ColorRole::kDialogFrame);
    dialog_emphasis_fg = fg(ColorRole::kDialogFrame);
    set(error_box_fg, error_box_bg, ColorRole::kErrorText);
    error_box_emphasis_fg = fg(ColorRole::kDialogFrame);
    set(tooltip_fg, tooltip_bg, ColorRole::kMenuNormal);
    set(shadow_fg, shadow_bg, ColorRole::kShadow);
    set(toggle_button_active_focus_fg, toggle_button_active_focus_bg, ColorRole::kButtonDefault);
    set(toggle_button_active_fg, toggle_button_active_bg, ColorRole::kButtonNormal);
    set(toggle_button_inactive_fg, toggle_button_inactive_bg, ColorRole::kButtonNormal);
    set(button_active_focus_fg, button_active_focus_bg, ColorRole::kButtonDefault);
    set(button_active_fg, button_active_bg, ColorRole::kButtonNormal);
    set(button_inactive_fg, button_inactive_bg, ColorRole::kMenuDisabled);
    // One hot key colour serves focused and unfocused buttons: with colour, kButtonHotKey 0x2E,
    // kButtonNormal 0x20 and kButtonDefault 0x2B share background 2, and in black and white they
    // share background 0. Keep these backgrounds equal when changing a role.
    button_hotkey_fg = fg(ColorRole::kButtonHotKey);
    set(titlebar_active_fg, titlebar_active_bg, ColorRole::kDialogFrame);
    set(titlebar_inactive_fg, titlebar_inactive_bg, ColorRole::kWindowFramePassive);
    set(titlebar_button_fg, titlebar_button_bg, ColorRole::kDialogFrame);
    set(titlebar_button_focus_fg, titlebar_button_focus_bg, ColorRole::kMenuSelected);
    set(menu_active_focus_fg, menu_active_focus_bg, ColorRole::kMenuSelected);
    set(menu_active_fg, menu_active_bg, ColorRole::kMenuNormal);
    set(menu_inactive_fg, menu_inactive_bg, ColorRole::kMenuDisabled);
    set(menu_hotkey_fg, menu_hotkey_bg, ColorRole::kMenuHotKey);
    set(statusbar_fg, statusbar_bg, ColorRole::kStatusNormal);
    set(statusbar_hotkey_fg, statusbar_hotkey_bg, ColorRole::kStatusHotKey);
    statusbar_separator_fg = fg(ColorRole::kStatusNormal);
    set(statusbar_active_fg, statusbar_active_bg, ColorRole::kMenuSelected);
    set(statusbar_active_hotkey_fg, statusbar_active_hotkey_bg, ColorRole::kMenuSelectedHotKey);
    set(scrollbar_fg, scrollbar_bg, ColorRole::kScrollBar);
    set(scrollbar_button_fg, scrollbar_button_bg, ColorRole::kScrollBar);
    set(scrollbar_button_inactive_fg, scrollbar_button_inactive_bg, ColorRole::kScrollBar);
    set(progressbar_fg, progressbar_bg, ColorRole::kMenuNormal);
  }

 private:
  static FColor fg(ColorRole r) { return tv::fcColors(r).getForegroundColor(); }
  // Looks the pair up once and writes both halves through the references, so text and background
  // come from the same role.
  static void set(FColor& f, FColor& b, ColorRole r) {
    const auto pair = tv::fcColors(r);
    f = pair.getForegroundColor();
    b = pair.getBackgroundColor();
  }
};

}  // namespace

void setTvColorTheme() { finalcut::FWidget::setColorTheme<TvColorTheme>(); }
