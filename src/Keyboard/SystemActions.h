#pragma once

#include "Base/JsonFwd.h"
#include "Platform/PrivateFunctions.h"
#include "Shared/KeyStroke.h"

#include <optional>

class UserDefaults;

// The Dock's notification call, looked up once per host on first use in the running process.
namespace DockNotification {
std::optional<PrivateFunctions::CoreDockSendNotification> function();
}

// The immediate screen lock of the login framework, looked up once per host on first use.
namespace LoginFramework {
inline constexpr const char* path = "/System/Library/PrivateFrameworks/login.framework/Versions/Current/login";
std::optional<PrivateFunctions::SACLockScreenImmediate> function();
}

// The user's system shortcuts, from the preference domain "com.apple.symbolichotkeys".
namespace SymbolicHotKeys {
// The user's shortcut for a hot-key number; nothing when the domain, the table or the entry is
// missing, or the entry is disabled or malformed.
std::optional<KeyStroke> stroke(int id);
// One entry of the table, of any type.
std::optional<KeyStroke> parse(const Json& entry);
}

// The system functions that the commands ask for: the desktop's own way where the host has one
// (DesktopActions: EWMH, logind, the input method framework on Linux), else a private call when the
// system has it, otherwise the user's system shortcut (or its default) pressed at the HID location
// once the modifier keys are released (at most 1.5 s later). Main thread; each returns at once.
namespace SystemActions {
void showDesktop();
void missionControl();
void lockScreen();
void openSpotlight();
void switchInputSource();
}

// Puts back, once, the system's Caps Lock input-source setting that a removed feature changed,
// and deletes the program's record of it.
namespace CapsLockLeftovers {
void restore(UserDefaults& defaults);
}
