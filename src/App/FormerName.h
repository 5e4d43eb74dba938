#pragma once

#include <QString>

// The two steps left from the product's former name: its data folder, and the login item that
// still pointed at the former program.
namespace FormerName {

inline const QString loginItemRefreshedKey = QStringLiteral("formerName.loginItemRefreshed");

// Renames "<Application Support>/Peldrix" to ".../Tovrane" when only the old folder exists (the
// user's data home; `applicationSupport` for another). Never replaces what is at the new name,
// never copies across file systems; failures are logged.
void moveDataFolder();
void moveDataFolder(const QString& applicationSupport);

// Registers an enabled login item once more, so that it starts this program; once per
// installation (the flag in the program's user defaults). Only when running from the bundle.
void refreshLoginItem();
void refreshLoginItem(bool runsFromBundle, const QString& bundlePath);

} // namespace FormerName
