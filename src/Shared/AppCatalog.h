#pragma once

#include "Shared/AppIdentity.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// How the keyboard and mouse engines treat an application.
enum class AppKind { normal, terminal, finder, excluded };

// The built-in lists of applications that need the engines to behave differently, and the rules
// that classify an application by them. Bundle identifiers compare exactly, case included. Safe on
// any thread.
namespace AppCatalog {

const QSet<QString>& terminals();
const QSet<QString>& browsers();
// Remote-desktop and virtual-machine clients: by bundle identifier, identifier prefix, exact name
// and name keyword.
const QSet<QString>& remoteAndVM();
const QStringList& remoteAndVMPrefixes();
const QSet<QString>& remoteAndVMExactNames();
const QStringList& remoteAndVMNameKeywords();
// Applications that handle the mouse's back and forward buttons themselves (identifier prefixes).
const QStringList& nativeSideButtonPrefixes();

bool computeIsRemoteOrVM(const std::optional<QString>& bundleID, const std::optional<QString>& name);
AppKind kind(const AppIdentity& app, const QStringList& userExcluded);
bool handlesSideButtonsNatively(const AppIdentity& app);

}  // namespace AppCatalog
