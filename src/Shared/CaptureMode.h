#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>

// The kind of capture a command or the status menu asks for: a screenshot, or the text recognised
// in the selected region. The shell and the engines pass it through unchanged.
class CaptureMode {
public:
    enum Case { image, text };

    constexpr CaptureMode(Case c = image) : m_case(c) { }
    static constexpr std::array<Case, 2> allCases{image, text};

    constexpr Case value() const { return m_case; }
    constexpr bool operator==(const CaptureMode&) const = default;

    // The localised name of the action: "开始截图", "识别屏幕文字".
    QString title() const;

private:
    Case m_case;
};

template <>
struct std::hash<CaptureMode> {
    std::size_t operator()(CaptureMode mode) const noexcept { return std::hash<int>()(int(mode.value())); }
};
