#pragma once

#include <QString>

#include <functional>
#include <optional>

// The two steps left from the product's former name: its data folder, and the login item that
// still pointed at the former program.
namespace FormerName {

inline const QString loginItemRefreshedKey = QStringLiteral("formerName.loginItemRefreshed");

// Renames "<Application Support>/Peldrix" to ".../Tovrane" when only the old folder exists (the
// user's data home; `applicationSupport` for another). Never replaces what is at the new name,
// never copies across file systems; failures are logged.
void moveDataFolder();
// `rename` moves a folder as a whole and gives the error's description when it fails (tests
// script failures); by default one rename that never replaces an entry at the new name.
using Rename = std::function<std::optional<QString>(const QString& from, const QString& to)>;
void moveDataFolder(const QString& applicationSupport, const Rename& rename = {});

// Registers an enabled login item once more, so that it starts this program; once per
// installation (the flag in the program's user defaults). Only when running from the bundle.
void refreshLoginItem();
void refreshLoginItem(bool runsFromBundle, const QString& bundlePath);

// Both steps as a launch takes them: the folder in every mode, the login item only outside the
// self-test and the guided test (`testRun`).
void atLaunch(bool testRun);
void atLaunch(bool testRun, const QString& applicationSupport, bool runsFromBundle, const QString& bundlePath);

}  // namespace FormerName
