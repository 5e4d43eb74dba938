#pragma once

#include "Platform/EventFlags.h"

#include <QWidget>

#include <cstdint>
#include <functional>

// The floating window of snap assist: frameless, above normal windows, on every desktop, with a
// translucent background. It takes the keyboard but is never a main window. Key presses go first
// to `onKey` (as Mac key codes and flags); losing the keyboard calls `onResignKey` once the
// window has handled it.
class SnapAssistPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 16;

    SnapAssistPanel();

    std::function<bool(std::uint16_t keyCode, EventFlags flags)> onKey = [](std::uint16_t, EventFlags) { return false; };
    std::function<void()> onResignKey = [] {};

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
