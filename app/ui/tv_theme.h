// The toolkit's own widgets (menus, buttons, input lines, lists, scroll
// bars) in the colour roles of the application.
#pragma once

namespace tv {

// Installs the theme for the colour mode set with tv::setColorMode.
void setTvColorTheme();

}  // namespace tv
