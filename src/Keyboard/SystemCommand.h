#pragma once

#include "Keyboard/WindowShortcut.h"
#include "Shared/CaptureMode.h"

#include <QString>

#include <optional>

// A command that the keyboard and mouse engines hand to the application, which carries it out on
// the main thread.
class SystemCommand {
public:
    enum class Case {
        capture,
        window,
        openFinder,
        showDesktop,
        lockScreen,
        spotlight,
        clipboardHistory,
        pastePlainText,
        finishScrollingCapture,
        cancelScrollingCapture,
        switchInputSource,
        fileSearch,
        missionControl,
    };

    static SystemCommand capture(CaptureMode mode) { return SystemCommand(Case::capture, mode, std::nullopt); }
    static SystemCommand window(WindowShortcut shortcut) { return SystemCommand(Case::window, std::nullopt, shortcut); }
    // Any case without a payload.
    static SystemCommand plain(Case c);
    static SystemCommand openFinder() { return plain(Case::openFinder); }
    static SystemCommand showDesktop() { return plain(Case::showDesktop); }
    static SystemCommand lockScreen() { return plain(Case::lockScreen); }
    static SystemCommand spotlight() { return plain(Case::spotlight); }
    static SystemCommand clipboardHistory() { return plain(Case::clipboardHistory); }
    static SystemCommand pastePlainText() { return plain(Case::pastePlainText); }
    static SystemCommand finishScrollingCapture() { return plain(Case::finishScrollingCapture); }
    static SystemCommand cancelScrollingCapture() { return plain(Case::cancelScrollingCapture); }
    static SystemCommand switchInputSource() { return plain(Case::switchInputSource); }
    static SystemCommand fileSearch() { return plain(Case::fileSearch); }
    static SystemCommand missionControl() { return plain(Case::missionControl); }

    Case kind() const { return m_case; }
    // Set exactly for `capture` and `window`.
    const std::optional<CaptureMode>& captureMode() const { return m_mode; }
    const std::optional<WindowShortcut>& windowShortcut() const { return m_window; }

    bool operator==(const SystemCommand&) const = default;

    // For log lines and test output: "capture(image)", "window(snap(left))", "openFinder".
    QString description() const;

private:
    SystemCommand(Case c, std::optional<CaptureMode> mode, std::optional<WindowShortcut> window)
        : m_case(c), m_mode(mode), m_window(window)
    {
    }
    Case m_case;
    std::optional<CaptureMode> m_mode;
    std::optional<WindowShortcut> m_window;
};
