#pragma once

#include "Base/Geometry.h"

#include <QString>

#include <optional>
#include <vector>

// The forms in which the self-test's failure details write values, the same in every group.
namespace SelfTestDetail {

// "true" or "false".
QString boolean(bool value);
// The text between double quotes, with `"`, `\`, line feed, carriage return and tab escaped as
// `\"`, `\\`, `\n`, `\r`, `\t` and other control characters as `\u{…}` (hexadecimal).
QString quoted(const QString& text);
// ["a", "b"]: each element quoted as above.
QString list(const std::vector<QString>& texts);
// {location, length}.
QString range(long location, long length);
// "260,138 900×600": minX,minY then width×height, each truncated toward zero; "?" for none.
QString rect(const std::optional<Rect>& rect);
// The shortest text that reads back as the same double, always with a point ("-3.0", "1.15").
QString number(double value);

}  // namespace SelfTestDetail
