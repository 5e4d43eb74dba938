#pragma once

#include "Base/Geometry.h"
#include "Base/Locked.h"
#include "Base/Scheduler.h"
#include "Window/SnapAssistModel.h"

#include <QIcon>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SerialQueue;
class SnapAssistPanel;
class SnapAssistView;

// After a window has been snapped to one half of a screen, snap assist offers the other windows on
// screen for the free half as a grid of cards in a floating panel that takes the keyboard. Finding
// them takes two passes: the window server's list on the main thread, then accessibility on the
// scan queue, whose result counts only while its offer is the current one. Main thread only.
class SnapAssist {
public:
    using Choose = std::function<void(const WindowElement& window, const Rect& area)>;
    // Runs one piece of work of the second pass; the scan queue when none is given.
    using Executor = std::function<void(std::function<void()>)>;

    static constexpr int maxCandidates = 12;
    static constexpr double minWindowWidth = 120;
    static constexpr double minWindowHeight = 80;
    static constexpr double panelInset = 8;
    static constexpr Duration fadeDuration = seconds(0.15);

    explicit SnapAssist(Choose onChoose, Executor scan = {});
    ~SnapAssist();
    SnapAssist(const SnapAssist&) = delete;
    SnapAssist& operator=(const SnapAssist&) = delete;

    Choose onChoose;
    SnapAssistModel model;
    // Created at the first presentation.
    std::unique_ptr<SnapAssistPanel> panel;
    // The area of the current offer (accessibility coordinates).
    Rect area;
    // The number of the current offer: advanced by every offer and every close.
    Locked<int> activeToken{0};

    // Offers the windows on screen for `area`, leaving out the window `excluding`.
    void show(const Rect& area, std::optional<std::uint32_t> excluding);
    // Closes the panel; any scan in flight is dropped. Safe at any time.
    void hide();
    // Whether presenting brought the program to the front for the panel's keys (it goes back on hide).
    bool holdsFront() const { return m_returnFront.has_value(); }
    // The other application that was in front when the panel was presented, while the panel
    // shows: its window is the one behind the panel even where the window system brings the
    // program forward some time after it asked (X11 window managers do).
    std::optional<int> frontBehind() const { return m_frontBehind; }

    // The panel's content, once the panel exists.
    SnapAssistView* view() const { return m_view; }
    // How many second passes were queued so far.
    int scansQueued() const { return m_scansQueued; }
    // Whether the current offer's second pass has yet to answer: until it has, the panel may still
    // come (or the offer end with nothing to show).
    bool scanning() const { return m_scanning.has_value(); }

    // The process-wide queue of the second pass.
    static SerialQueue& scanQueue();

private:
    struct WindowEntry {
        std::uint32_t number = 0;
        int pid = 0;
        QString appName;
        QIcon icon;
    };
    static std::vector<WindowEntry> collectWindowEntries(std::optional<std::uint32_t> excluding);
    static std::vector<SnapAssistModel::Candidate> resolveCandidates(const std::vector<WindowEntry>& entries,
                                                                     const std::function<bool()>& isCancelled);
    void present(std::vector<SnapAssistModel::Candidate> candidates, const Rect& area);
    void makePanel();
    void fadeIn(int generation, Duration start);

    Executor m_scan;
    SnapAssistView* m_view = nullptr;
    int m_scansQueued = 0;
    // The token of the offer whose second pass has not answered yet.
    std::optional<int> m_scanning;
    int m_fadeGeneration = 0;
    // The application that was in front when presenting brought the program forward (a desktop
    // that routes the keyboard to the front application only); it gets the front back on hide.
    std::optional<int> m_returnFront;
    std::optional<int> m_frontBehind;
    // Delayed work checks it: gone with the assist.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
