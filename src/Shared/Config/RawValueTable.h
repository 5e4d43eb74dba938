#pragma once

#include <QString>

#include <iterator>

#include <optional>
#include <span>

// The raw values of an enumeration, one per case in case order.
namespace RawValueTable {

// The case index whose raw value is `raw`; none when no case has it.
std::optional<int> indexOf(std::span<const char* const> table, const QString& raw);

}  // namespace RawValueTable
