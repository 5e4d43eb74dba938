#pragma once

#include "Platform/Accessibility.h"

// The program's own accessibility where a test or benchmark reaches only other processes: every
// request about the program's own elements fails.
class NoOwnAccessibility final : public Accessibility {
public:
    AXUIElement systemWide() override { return {}; }
    AXUIElement application(int pid) override { return AXUIElement(pid, 0); }
    AXError copyAttributeValue(const AXUIElement&, const QString&, AXAnyValue&) override { return AXError::failure; }
    AXError copyParameterizedAttributeValue(const AXUIElement&, const QString&, const AXAnyValue&, AXAnyValue&) override
    {
        return AXError::failure;
    }
    AXError setAttributeValue(const AXUIElement&, const QString&, const AXAnyValue&) override { return AXError::failure; }
    AXError isAttributeSettable(const AXUIElement&, const QString&, bool&) override { return AXError::failure; }
    AXError performAction(const AXUIElement&, const QString&) override { return AXError::failure; }
    AXError elementAtPosition(const AXUIElement&, float, float, AXUIElement&) override { return AXError::failure; }
    AXError pid(const AXUIElement&, int&) override { return AXError::failure; }
    AXError windowNumber(const AXUIElement&, std::uint32_t&) override { return AXError::failure; }
};
