#pragma once

#include "Platform/Displays.h"

#include <mutex>

// Scripted displays: one 1440 × 900 display with a menu bar to begin with; tests arrange one to
// three displays side by side or stacked, at negative origins too. Frames are given as the window
// system reports them (bottom-left coordinates, the primary display first and at the origin).
class SimDisplays final : public Displays {
public:
    static constexpr double menuBarHeight = 25;

    SimDisplays();

    // A display of that frame; its visible frame is the frame less the menu bar when it has one.
    static Display make(std::uint32_t number, Rect frame, bool menuBar = false);

    // Replaces the displays (the first is the primary one) and tells the observers.
    void setDisplays(std::vector<Display> displays);
    // The display of the key window, by its position in the list; absent for none.
    void setMainDisplay(std::optional<std::size_t> index);

    std::vector<Display> displays() const override;
    std::optional<Display> mainDisplay() const override;
    Point qtOrigin() const override { return {}; }

private:
    mutable std::mutex m_mutex;
    std::vector<Display> m_displays;
    std::optional<std::size_t> m_main = 0;
};
