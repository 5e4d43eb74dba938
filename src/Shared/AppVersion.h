#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class AppBundle;

// The program's version and the comparison of version texts from the update feed.
//
// A version text is "[v]core[-pre-release][+build]": the core is numbers separated by dots, the
// pre-release identifiers are separated by dots, build metadata never counts. All functions are
// pure and may run on any thread.
namespace AppVersion {

// The bundle's short version when it is a text, else "0".
QString current();
QString current(const AppBundle& bundle);
// The bundle's short version, or "开发版" (through L()) when it has none.
QString display();
QString display(const AppBundle& bundle);

// Trimmed of horizontal whitespace, then one leading "v" or "V" dropped.
QString normalized(const QString& text);
// The core's numbers: split at "." ignoring empty pieces; a piece that is not a signed decimal
// within 64 bits counts as 0.
std::vector<std::int64_t> numbers(const QString& text);
// Whether `a` has a higher precedence than `b` (strict: no version is newer than itself).
bool isNewer(const QString& a, const QString& than);

}  // namespace AppVersion
