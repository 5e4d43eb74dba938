#pragma once

#include "Platform/AXUIElement.h"
#include "Shared/Window/SnappableWindow.h"

#include <vector>

// A window of another application, reached through accessibility. Copies share the element. The
// finders give every element they make a messaging time-out of 0.5 seconds, so that no call waits
// longer than that on an application that does not answer.
class WindowElement final : public SnappableWindow {
public:
    static constexpr double messagingTimeout = 0.5;
    // How many parents the hit test climbs at most to reach the window.
    static constexpr int parentStepLimit = 30;

    WindowElement(AXUIElement element, int pid) : element(std::move(element)), pid(pid) { }

    AXUIElement element;
    int pid = 0;

    std::optional<std::uint32_t> windowID() const override;
    std::optional<Rect> frame() const override;
    bool isResizable() const override;
    bool isFullScreen() const override;
    // Switches the application's enhanced user interface off around the writes (size, position,
    // size again) and restores it afterwards, whatever happened; returns the frame read back.
    std::optional<Rect> setFrame(const Rect& rect, bool resize) override;
    using SnappableWindow::setFrame;
    void minimize() override;

    // The focused window of the front application (the program's own included).
    static std::optional<WindowElement> focused();
    // The focused window of the application `pid`, whether or not it is in front.
    static std::optional<WindowElement> focusedOf(int pid);
    // The application's windows as it lists them, minimised, hidden and full-screen ones included.
    static std::vector<WindowElement> windows(int of);
    // The window of another application under the point (accessibility coordinates); only the
    // element the platform reports at the point is considered.
    static std::optional<WindowElement> under(Point point);
};
