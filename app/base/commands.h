// The application's commands and the keys bound to them.
#pragma once

#include <cstdint>

// Commands the framework itself knows, with their customary numbers.
inline constexpr int16_t cmQuit = 1;
inline constexpr int16_t cmMenu = 3;
inline constexpr int16_t cmClose = 4;
inline constexpr int16_t cmHelp = 9;
inline constexpr int16_t cmOK = 10;
inline constexpr int16_t cmCancel = 11;
inline constexpr int16_t cmTile = 25;
inline constexpr int16_t cmCascade = 26;

// The application's own commands.
inline constexpr int16_t cmAbout = 100;
inline constexpr int16_t cmLogInterval = 101;
inline constexpr int16_t cmToggleLogging = 102;
inline constexpr int16_t cmLocalOffset = 103;
inline constexpr int16_t cmMark = 107;
inline constexpr int16_t cmOpenFile = 108;
inline constexpr int16_t cmChangeDir = 109;
inline constexpr int16_t cmDosShell = 110;
inline constexpr int16_t cmSetClock = 111;
inline constexpr int16_t cmSkyView = 112;
inline constexpr int16_t cmTimingView = 113;
inline constexpr int16_t cmDetailsView = 114;

// Keys with a binding, independent of the toolkit's key codes.
enum class HotKey : uint8_t { kNone, kF3, kF5, kF6, kF10, kAltX, kAltM, kAltF3, kF7 };

// One menu item: its menu, its text with the hot letter between tildes (in
// the PC character set), its command and its shortcut.
struct MenuEntry {
  const char* menu;  // the menu's title, "~F~ile"
  const char* text;  // null: a separator line
  int16_t command;
  HotKey key;
  const char* keyText;  // shown at the right of the item, or null
};

// menu              item                             command          shortcut
inline constexpr MenuEntry kMenuTable[] = {
    {"~\360~", "~A~bout...", cmAbout, HotKey::kNone, nullptr},
    {"~F~ile", "~O~pen...", cmOpenFile, HotKey::kF3, "F3"},
    {"~F~ile", "~C~hange Dir...", cmChangeDir, HotKey::kNone, nullptr},
    {"~F~ile", nullptr, 0, HotKey::kNone, nullptr},
    {"~F~ile", "~D~OS Shell", cmDosShell, HotKey::kNone, nullptr},
    {"~F~ile", "E~x~it", cmQuit, HotKey::kAltX, "Alt-X"},
    {"~L~ogging", "~L~ogging interval", cmLogInterval, HotKey::kNone, nullptr},
    {"~L~ogging", "~S~tart/Stop logging", cmToggleLogging, HotKey::kNone, nullptr},
    {"~O~ption", "~L~ocal time offset", cmLocalOffset, HotKey::kNone, nullptr},
    {"~O~ption", "~S~et PC clock to local time", cmSetClock, HotKey::kNone, nullptr},
    {"~O~ption", "~T~iming view", cmTimingView, HotKey::kF6, "F6"},
    {"~O~ption", "Sky ~v~iew", cmSkyView, HotKey::kF5, "F5"},
    {"~O~ption", "~D~etails", cmDetailsView, HotKey::kF7, "F7"},
    {"~M~ark", "~M~ark a point", cmMark, HotKey::kAltM, "Alt-M"},
};

// One status line item; an item without text only binds its key.
struct StatusEntry {
  const char* text;
  HotKey key;
  int16_t command;
};

inline constexpr StatusEntry kStatusTable[] = {
    {"~Alt-F3~ Close", HotKey::kAltF3, cmClose},
    {"~Alt-M~ Mark", HotKey::kAltM, cmMark},
    {"~Alt-X~ Exit", HotKey::kAltX, cmQuit},
    {nullptr, HotKey::kF10, cmMenu},
};

// The command a key gives anywhere in the application (menu shortcuts and
// status line items), or 0.
constexpr int16_t commandForKey(HotKey key) {
  if (key == HotKey::kNone) return 0;
  for (const StatusEntry& s : kStatusTable)
    if (s.key == key) return s.command;
  for (const MenuEntry& m : kMenuTable)
    if (m.key == key && m.text != nullptr) return m.command;
  return 0;
}
