#pragma once

#include "App/StatusMenuLinks.h"

#include <QPointer>

#include <map>
#include <memory>

class ScreenPinPanel;
class ScreenPins;

// The status menu's view of the real pins: the open pin windows of ScreenPins::shared() and its
// clipboard pin. Main thread.
class ScreenPinsMenuLink final : public ScreenPinsLink {
public:
    ScreenPinsMenuLink();
    ~ScreenPinsMenuLink() override;
    std::vector<PinWindowLink*> windows() const override;
    void showClipboard() override;

private:
    class Window;
    mutable std::map<const ScreenPinPanel*, std::unique_ptr<Window>> m_links;
};
