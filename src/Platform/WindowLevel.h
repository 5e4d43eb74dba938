#pragma once

#include <optional>

class QWindow;

// The level at which one of the program's own windows floats, as the window server lists it: 0 for
// normal windows, higher for floating panels and menus. A window with a level above 0 is kept above
// normal windows.
namespace WindowLevel {

inline constexpr int normal = 0;
inline constexpr int floating = 3;
// The level of pop-up menus, at which the clipboard panel floats.
inline constexpr int popUpMenu = 101;
// The levels of the system's own windows: the Dock, the main menu bar, status items, and the
// desktop's icons far below every normal window.
inline constexpr int dock = 20;
inline constexpr int mainMenu = 24;
inline constexpr int status = 25;
inline constexpr int desktopIcon = -1000;

// The kinds of window whose level the window server tells.
enum class Key { normal, dock, mainMenu, status, popUpMenu, desktopIcon };
// The level at which the window server lists windows of that kind.
int forKey(Key key);

// States the level of a window (a widget's window once it exists: QWidget::create()).
void set(QWindow& window, int level);
// The level the window stated; absent when it stated none.
std::optional<int> of(const QWindow& window);

}  // namespace WindowLevel
