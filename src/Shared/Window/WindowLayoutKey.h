#pragma once

// The arrow of a window snap shortcut: the keyboard engine makes it, the window snapper reads it.
namespace WindowLayout {
enum class Key { left, right, up, down };
}  // namespace WindowLayout
