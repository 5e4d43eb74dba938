#pragma once

#include "Platform/AXUIElement.h"

#include <optional>

// What has the keyboard focus in the front application, sorted into four kinds.
enum class FocusKind {
    text,  // takes typed text
    browsing,  // a list-like or document-like element in which keys move through content
    other,
    unknown,  // the role could not be read, or nothing has the focus
};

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
