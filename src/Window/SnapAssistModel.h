#pragma once

#include "Base/Published.h"
#include "Platform/EventFlags.h"
#include "Shared/Window/WindowElement.h"

#include <QIcon>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The state of the snap assist grid: the windows offered, the selected card and the keys that move
// the selection or choose. Main thread only.
class SnapAssistModel {
public:
    struct Candidate {
        std::uint32_t id = 0;  // the window number
        WindowElement window{AXUIElement(), 0};
        QString title;
        QString appName;
        QIcon icon;
    };

    // Mac key codes the grid answers.
    static constexpr std::uint16_t tabKey = 48;
    static constexpr std::uint16_t returnKey = 36;
    static constexpr std::uint16_t keypadEnterKey = 76;
    static constexpr std::uint16_t escapeKey = 53;
    static constexpr std::uint16_t leftArrowKey = 123;
    static constexpr std::uint16_t rightArrowKey = 124;
    static constexpr std::uint16_t downArrowKey = 125;
    static constexpr std::uint16_t upArrowKey = 126;

    Published<std::vector<Candidate>> candidates;
    Published<int> selection{0};
    int columns = 3;
    std::function<void(const Candidate&)> onChoose = [](const Candidate&) {};
    std::function<void()> onCancel = [] {};

    // A key press while the grid has the keyboard; whether it was used. Control, Option and
    // Command combinations and Shift with anything but Tab are left to the window.
    bool handleKey(std::uint16_t keyCode, EventFlags flags);
    // Moves the selection by `step` when that stays on a card; no wrap-around.
    void move(int step);
};
