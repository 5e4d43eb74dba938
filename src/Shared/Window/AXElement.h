#pragma once

#include "Platform/Accessibility.h"

#include <optional>
#include <vector>

// Typed reads of an accessibility element's attributes. None reports an error: a failed request
// (an error code, a time-out, a process that has gone, a missing permission) or a value of another
// type gives absent or an empty list, and the caller decides what that means. Each read is one
// request to the owning process and waits at most the element's messaging time-out, which the code
// that made the element sets.
namespace AX {

// The host's accessibility facility, which every read below goes through.
Accessibility& api();

// The attribute's value as `T`: AXAnyValue (any value, unconverted), QString, QUrl, bool or
// AXUIElement. Absent on any error, when there is no value, or when the value is of another type.
template <class T>
std::optional<T> value(const AXUIElement& element, const QString& attribute);

// The attribute's value when it is one element.
std::optional<AXUIElement> axElement(const AXUIElement& element, const QString& attribute);

// The elements of an array attribute, in order; members that are not elements are skipped. Empty
// on any error, when the value is not an array, or when it is a single element.
std::vector<AXUIElement> axElements(const AXUIElement& element, const QString& attribute);

// A point, size, rectangle or text range (`T` = Point, Size, Rect, TextRange) unpacked from a
// packed value whose tag is `type`; a box of another tag gives absent.
template <class T>
std::optional<T> axValue(const AXUIElement& element, const QString& attribute, AXValueType type);

}  // namespace AX
