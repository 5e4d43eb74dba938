#pragma once

#include <QObject>

class ClipboardController;

// The clipboard panel's key monitor: an application event filter over the program's own input
// while the panel is open. It turns keys into panel actions before the panel's views see them and
// lets the rest through. Made at each opening by the controller, which owns it; it reads the
// controller's model, hover card and lightbox at every event and keeps no state of its own.
class ClipboardKeyMonitor final : public QObject {
public:
    explicit ClipboardKeyMonitor(ClipboardController& controller);
    ~ClipboardKeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClipboardController* m_controller;
};
