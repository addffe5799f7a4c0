/*
 * Maps the toolkit's widget colours to the application's colour roles. A table pairs members of
 * the toolkit's theme class with a role, and setColorTheme walks it, asks fcColors for each role's
 * pair and writes the result into those members. The colours are therefore copies, taken for the
 * colour mode in force when the theme is built. The application's own drawing asks fcColors
 * directly, so both kinds of widget get their colours from the same roles.
 */
#include "app/ui/tv_theme.h"

#include "app/ui/tv_window.h"

namespace tv {

namespace {

using finalcut::FColor;

// Adds no data of its own: it only fills colour members inherited from FWidgetColors. A member
// without a row in the table keeps what the base class gave it.
class TvColorTheme final : public finalcut::FWidgetColors {
 public:
  // Fills the colours during construction, so a new theme object is complete without a further
  // call. The qualified name makes the call non-virtual, which is what a call from a constructor
  // amounts to anyway.
  TvColorTheme() { TvColorTheme::setColorTheme(); }
  finalcut::FString getClassName() const override { return "TvColorTheme"; }

  // Can be run again, since it overwrites the same members each time. The order of the rows does
  // not matter, because no member appears in two of them.
  void setColorTheme() override {
    for (const Row& r : kRows) {
      const auto pair = tv::fcColors(r.role);
      // r.fg is a pointer to member, so it needs an object to apply to: the kStatusNormal row for
      // statusbar_fg and statusbar_bg sets both from one pair.
      this->*r.fg = pair.getForegroundColor();
      // Rows such as the one for button_hotkey_fg have no background member; the role's background
      // is then dropped, and a null pointer to member must not be applied.
      if (r.bg != nullptr) this->*r.bg = pair.getBackgroundColor();
    }
  }

 private:
  using Member = FColor FWidgetColors::*;
  // Pointers to members let a single constexpr table serve any theme object; giving another
  // toolkit colour a role takes one more row and no code.
  struct Row {
    Member fg;
    Member bg;  // null: a foreground only
    // Several rows may share a role, so changing that role's colours changes them all. The current
    // list element has kListSelected with the focus and kListNormal without it, so its highlight
    // goes when the list loses the focus.
    ColorRole role;
  };
  // toolkit colour                                                        role
  static constexpr Row kRows[] = {
      {&TvColorTheme::term_fg, &TvColorTheme::term_bg, ColorRole::kDesktop},
      {&TvColorTheme::list_fg, &TvColorTheme::list_bg, ColorRole::kListNormal},
      {&TvColorTheme::selected_list_fg, &TvColorTheme::selected_list_bg, ColorRole::kListSelected},
      {&TvColorTheme::current_element_focus_fg, &TvColorTheme::current_element_focus_bg, ColorRole::kListSelected},
      {&TvColorTheme::current_element_fg, &TvColorTheme::current_element_bg, ColorRole::kListNormal},
      {&TvColorTheme::current_inc_search_element_fg, nullptr, ColorRole::kListSelected},
      {&TvColorTheme::selected_current_element_focus_fg, &TvColorTheme::selected_current_element_focus_bg, ColorRole::kListSelected},
      {&TvColorTheme::selected_current_element_fg, &TvColorTheme::selected_current_element_bg, ColorRole::kListNormal},
      {&TvColorTheme::label_fg, &TvColorTheme::label_bg, ColorRole::kDialogText},
      {&TvColorTheme::label_inactive_fg, &TvColorTheme::label_inactive_bg, ColorRole::kDialogText},
      {&TvColorTheme::label_hotkey_fg, &TvColorTheme::label_hotkey_bg, ColorRole::kDialogLabelHotKey},
      {&TvColorTheme::label_emphasis_fg, nullptr, ColorRole::kDialogLabelHotKey},
      {&TvColorTheme::label_ellipsis_fg, nullptr, ColorRole::kDialogText},
      {&TvColorTheme::inputfield_active_focus_fg, &TvColorTheme::inputfield_active_focus_bg, ColorRole::kInputLine},
      {&TvColorTheme::inputfield_active_fg, &TvColorTheme::inputfield_active_bg, ColorRole::kInputLine},
      {&TvColorTheme::inputfield_inactive_fg, &TvColorTheme::inputfield_inactive_bg, ColorRole::kInputLine},
      {&TvColorTheme::dialog_fg, &TvColorTheme::dialog_bg, ColorRole::kDialogText},
      {&TvColorTheme::dialog_resize_fg, nullptr, ColorRole::kDialogFrame},
      {&TvColorTheme::dialog_emphasis_fg, nullptr, ColorRole::kDialogFrame},
      {&TvColorTheme::error_box_fg, &TvColorTheme::error_box_bg, ColorRole::kErrorText},
      {&TvColorTheme::error_box_emphasis_fg, nullptr, ColorRole::kDialogFrame},
      {&TvColorTheme::tooltip_fg, &TvColorTheme::tooltip_bg, ColorRole::kMenuNormal},
      {&TvColorTheme::shadow_fg, &TvColorTheme::shadow_bg, ColorRole::kShadow},
      {&TvColorTheme::toggle_button_active_focus_fg, &TvColorTheme::toggle_button_active_focus_bg, ColorRole::kButtonDefault},
      {&TvColorTheme::toggle_button_active_fg, &TvColorTheme::toggle_button_active_bg, ColorRole::kButtonNormal},
      {&TvColorTheme::toggle_button_inactive_fg, &TvColorTheme::toggle_button_inactive_bg, ColorRole::kButtonNormal},
      {&TvColorTheme::button_active_focus_fg, &TvColorTheme::button_active_focus_bg, ColorRole::kButtonDefault},
      {&TvColorTheme::button_active_fg, &TvColorTheme::button_active_bg, ColorRole::kButtonNormal},
      {&TvColorTheme::button_inactive_fg, &TvColorTheme::button_inactive_bg, ColorRole::kMenuDisabled},
      {&TvColorTheme::button_hotkey_fg, nullptr, ColorRole::kButtonHotKey},
      {&TvColorTheme::titlebar_active_fg, &TvColorTheme::titlebar_active_bg, ColorRole::kDialogFrame},
      {&TvColorTheme::titlebar_inactive_fg, &TvColorTheme::titlebar_inactive_bg, ColorRole::kWindowFramePassive},
      {&TvColorTheme::titlebar_button_fg, &TvColorTheme::titlebar_button_bg, ColorRole::kDialogFrame},
      {&TvColorTheme::titlebar_button_focus_fg, &TvColorTheme::titlebar_button_focus_bg, ColorRole::kMenuSelected},
      {&TvColorTheme::menu_active_focus_fg, &TvColorTheme::menu_active_focus_bg, ColorRole::kMenuSelected},
      {&TvColorTheme::menu_active_fg, &TvColorTheme::menu_active_bg, ColorRole::kMenuNormal},
      {&TvColorTheme::menu_inactive_fg, &TvColorTheme::menu_inactive_bg, ColorRole::kMenuDisabled},
      {&TvColorTheme::menu_hotkey_fg, &TvColorTheme::menu_hotkey_bg, ColorRole::kMenuHotKey},
      {&TvColorTheme::statusbar_fg, &TvColorTheme::statusbar_bg, ColorRole::kStatusNormal},
      {&TvColorTheme::statusbar_hotkey_fg, &TvColorTheme::statusbar_hotkey_bg, ColorRole::kStatusHotKey},
      {&TvColorTheme::statusbar_separator_fg, nullptr, ColorRole::kStatusNormal},
      {&TvColorTheme::statusbar_active_fg, &TvColorTheme::statusbar_active_bg, ColorRole::kMenuSelected},
      {&TvColorTheme::statusbar_active_hotkey_fg, &TvColorTheme::statusbar_active_hotkey_bg, ColorRole::kMenuSelectedHotKey},
      {&TvColorTheme::scrollbar_fg, &TvColorTheme::scrollbar_bg, ColorRole::kScrollBar},
      {&TvColorTheme::scrollbar_button_fg, &TvColorTheme::scrollbar_button_bg, ColorRole::kScrollBar},
      {&TvColorTheme::scrollbar_button_inactive_fg, &TvColorTheme::scrollbar_button_inactive_bg, ColorRole::kScrollBar},
      {&TvColorTheme::progressbar_fg, &TvColorTheme::progressbar_bg, ColorRole::kMenuNormal},
  };
};

}  // namespace

// Call it after setColorMode, which only stores the flag that fcColors reads. A later change of
// mode leaves the installed theme's colours as they were until this is called again.
void setTvColorTheme() { finalcut::FWidget::setColorTheme<TvColorTheme>(); }

}  // namespace tv
