#pragma once

#include <QString>

// The program's version as the interface shows it.
namespace AppVersion {

// The bundle's short version, or "开发版" (through L()) when it has none.
QString display();

} // namespace AppVersion
