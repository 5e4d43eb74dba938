#pragma once

#include "Platform/AXUIElement.h"

#include <QString>

#include <cstdint>

// The accessibility interface: handles to user-interface objects of other processes, their
// attributes by their AX names ("AXRole", "AXPosition", …), and the few calls around them. Every
// call through a handle is a request to the owning process and waits at most the handle's
// messaging time-out.
class Accessibility {
public:
    // The installed host's, as Host::current().accessibility() is, for code that uses this facility only.
    static Accessibility& current();

    virtual ~Accessibility() = default;

    // The system-wide element (focus and hit tests across applications).
    virtual AXUIElement systemWide() = 0;
    // The element of the application with that process id.
    virtual AXUIElement application(int pid) = 0;

    virtual AXError copyAttributeValue(const AXUIElement& element, const QString& attribute, AXAnyValue& value) = 0;
    virtual AXError copyParameterizedAttributeValue(const AXUIElement& element, const QString& attribute,
                                                    const AXAnyValue& parameter, AXAnyValue& value)
        = 0;
    virtual AXError setAttributeValue(const AXUIElement& element, const QString& attribute, const AXAnyValue& value) = 0;
    virtual AXError isAttributeSettable(const AXUIElement& element, const QString& attribute, bool& settable) = 0;
    virtual AXError performAction(const AXUIElement& element, const QString& action) = 0;
    // The deepest element at a point in accessibility coordinates, asked of the system-wide element
    // or of one application's element.
    virtual AXError elementAtPosition(const AXUIElement& root, float x, float y, AXUIElement& element) = 0;
    // The process that owns the element; answered locally.
    virtual AXError pid(const AXUIElement& element, int& pid) = 0;
    // The window-server number of the element's window.
    virtual AXError windowNumber(const AXUIElement& element, std::uint32_t& number) = 0;
};
