#pragma once

#include "Platform/AXUIElement.h"
#include "Shared/Window/FocusKind.h"

#include <optional>

// Asks the system-wide element for the focused element. Each request is bounded by a short
// messaging time-out, and every failure is absorbed. Keeps no mutable state; usable on any thread.
class FocusInspector {
public:
    static constexpr double systemWideTimeout = 0.1;
    static constexpr double focusedElementTimeout = 0.08;

    FocusInspector();

    std::optional<AXUIElement> focusedElement() const;
    static FocusKind focusKind(const AXUIElement& element);
    static std::optional<QString> string(const AXUIElement& element, const QString& attribute);
    static bool isEditable(const AXUIElement& element);

    // The one system-wide element every inspector shares.
    static const AXUIElement& sharedSystemWide();

private:
    AXUIElement systemWide;
};
