#pragma once

#include <QString>

// The Full Disk Access probe and the System Settings panes of the privacy permissions.
namespace Permissions {

inline const QString accessibilityPane = QStringLiteral(
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
inline const QString inputMonitoringPane = QStringLiteral(
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent");
inline const QString pasteboardPane = QStringLiteral(
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard");
inline const QString fullDiskAccessPane = QStringLiteral(
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
inline const QString screenRecordingPane = QStringLiteral(
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");

// Whether the program holds Full Disk Access; asked afresh at every call. Any thread.
bool fullDiskAccess();
// Opens a System Settings address; text that forms no address, or a pane that fails to open, is
// ignored. Main thread.
void open(const QString& address);

}  // namespace Permissions
