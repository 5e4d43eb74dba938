#pragma once

#include <QString>

#include <vector>

// The order of the source-application menu: by the display name the user sees (AppInfo::name),
// compared as a file browser sorts names in the interface locale (letter case ignored, numbers by
// value), then by the bundle identifier's code points after canonical composition.
namespace ClipboardSourceAppOrder {

// Whether `a` is listed before `b`.
bool precedes(const QString& a, const QString& b);
// The identifiers in that order (the input holds each once).
std::vector<QString> sorted(std::vector<QString> bundleIDs);

}  // namespace ClipboardSourceAppOrder
