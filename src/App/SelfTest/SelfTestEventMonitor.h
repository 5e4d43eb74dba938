#pragma once

#include "Platform/EventFlags.h"

#include <QObject>

#include <functional>

// The test window's event monitor: an application-wide event filter that sees what the program
// delivers to any of its windows and lets every event go on. It reports key presses (Mac key code,
// flags reduced to Shift, Control, Option and Command), presses of the other mouse buttons (Mac
// numbers: middle 2, back 3, forward 4) and wheel events (vertical lines, and whether the event
// was precise). Each event is seen once, as it reaches its window.
class SelfTestEventMonitor final : public QObject {
public:
    struct Handlers {
        std::function<void(std::uint16_t code, EventFlags mods)> key;
        std::function<void(std::int64_t button)> otherButton;
        std::function<void(double dy, bool precise)> scroll;
    };

    // Installs itself on the application.
    explicit SelfTestEventMonitor(Handlers handlers);
    ~SelfTestEventMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handlers m_handlers;
};
