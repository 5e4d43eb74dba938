#include "Clipboard/Controller/CaretLocator.h"

#include "Platform/Displays.h"
#include "Platform/Permissions.h"
#include "Shared/Window/AXElement.h"
#include "Shared/Window/FocusInspector.h"

#include <cmath>
#include <limits>

namespace CaretLocator {

std::optional<Rect> bounds(TextRange range, const AXUIElement& element)
{
    AXAnyValue result;
    const AXError error = AX::api().copyParameterizedAttributeValue(element, QStringLiteral("AXBoundsForRange"),
                                                                    AXAnyValue(AXValue::range(range)), result);
    if (error != AXError::success || result.isNone() || !result.value()) return std::nullopt;
    Rect rect;
    if (!result.value()->get(rect)) return std::nullopt;
    const double values[] = {rect.minX(), rect.maxX(), rect.minY(), rect.maxY()};
    for (double v : values)
        if (!std::isfinite(v)) return std::nullopt;
    if (!(rect.height() > 0)) return std::nullopt;
    return rect;
}

std::optional<Rect> caretRect(const AXUIElement& element)
{
    element.setMessagingTimeout(messagingTimeout);
    const std::vector<Displays::Display> displays = ::Displays::current().displays();
    if (displays.empty()) return std::nullopt;
    const Rect reference = displays.front().frame;

    const std::optional<TextRange> selected = AX::axValue<TextRange>(element, QStringLiteral("AXSelectedTextRange"),
                                                                     AXValueType::cfRange);
    if (!selected || selected->location < 0 || selected->length < 0
        || selected->location > std::numeric_limits<long>::max() - selected->length)
        return std::nullopt;
    const long caret = selected->location + selected->length;

    std::optional<Rect> found;
    double x = 0;
    if ((found = bounds({caret, 0}, element))) {
        x = found->minX();
    } else if ((found = bounds({caret, 1}, element))) {
        x = found->minX();
    } else if (caret > 0 && (found = bounds({caret - 1, 1}, element))) {
        x = found->maxX();
    } else {
        return std::nullopt;
    }
    return Rect(x, reference.maxY() - found->maxY(), 0, found->height());
}

std::optional<Rect> caretRect()
{
    if (!::SystemPermissions::current().isProcessTrusted()) return std::nullopt;
    const std::optional<AXUIElement> focused = FocusInspector().focusedElement();
    if (!focused || FocusInspector::focusKind(*focused) != FocusKind::text) return std::nullopt;
    return caretRect(*focused);
}

}  // namespace CaretLocator
