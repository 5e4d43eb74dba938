#pragma once

#include <QString>

#include <memory>

class QDialog;
class SessionAbilities;
class UserDefaults;

// What a session that limits the program (Wayland) lets it do, told at launch: one log line at
// every start, and the first time the program runs in a session of that kind a window with the
// table of what it can and cannot do there. The window shows once per session kind (remembered in
// the user defaults); scripted test runs log the line and show no window.
namespace SessionNotice {

// The user-defaults key that remembers the notice of `noticeKey` was shown.
QString shownKey(const QString& noticeKey);
// Logs the line and shows the window where it is due; answers whether it showed the window.
bool atLaunch(const SessionAbilities& abilities, UserDefaults& defaults, bool testRun);
// The notice's window for `abilities`, not shown.
std::unique_ptr<QDialog> makeWindow(const SessionAbilities& abilities);

}  // namespace SessionNotice
