#pragma once

#include "Base/JsonFwd.h"
#include "Base/Geometry.h"
#include "Base/Scheduler.h"
#include "Base/ObserverList.h"
#include "Platform/AXUIElement.h"
#include "Platform/PrivateFunctions.h"

#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class SimWorld;

// The simulated system's own reactions, written from how macOS behaves, with tables of its own:
// - a system hot-key stage in the event stream (after the session taps, before the front
//   application): a key-down whose key and Shift/Control/Option/Command match an enabled system
//   shortcut is consumed with its key-up and triggers the function. The shortcuts come from the
//   stored "com.apple.symbolichotkeys" domain, with the system's defaults for a missing entry;
//   Control+Command+Q locks the screen;
// - the Dock: show desktop and Mission Control (a full-screen window of "Dock" that takes the keys
//   while open; Esc or the shortcut again closes it);
// - Spotlight: its search window takes the keys while open (the front application does not
//   change); Esc or the shortcut again closes it;
// - input sources: the previous-source shortcut selects the previously selected enabled source
//   through the workspace;
// - the application switcher: ⌘Tab while Command is held opens it (a window of the Dock at a high
//   level listing the running applications, most recently used first, the one after the front one
//   chosen); each further Tab moves forward, ⇧Tab back; releasing Command activates the chosen
//   application, Esc cancels. A quick ⌘Tab and release thereby switches to the previous one;
// - the screen lock: no application receives keys while locked; the script unlocks;
// - the private functions that the program may look up, each in its library, which the script
//   makes present or missing; lookups are counted.
// Dock and Spotlight are applications of the simulated desktop, launched on first use.
class SimSystem final : public PrivateFunctions {
public:
    // The system's functions that shortcuts trigger.
    enum class Function { missionControl, showDesktop, previousInputSource, spotlight, lockScreen };

    explicit SimSystem(SimWorld& world);
    ~SimSystem() override;

    std::any lookup(const std::optional<QString>& library, const QString& symbol, Binding binding) override;

    // --- Scripting and observing the simulated world ---

    // Libraries (by path, or "" for the running process) and symbols are present unless made missing.
    void setLibraryPresent(const QString& path, bool present);
    void setSymbolPresent(const QString& symbol, bool present);
    int lookups(const QString& symbol) const;
    // The Dock notifications received, in order (ignored names included).
    QStringList dockNotifications() const;

    // Triggers a function as its shortcut would.
    void trigger(Function function);

    bool missionControlOpen() const;
    // Spotlight's search is open (its window may still be on its way).
    bool spotlightOpen() const;
    // How long after the shortcut Spotlight's window shows (at once by default).
    void setSpotlightDelay(Duration delay);
    // The switcher's applications (pids, in its order) and the chosen one, while it is open.
    std::optional<std::pair<std::vector<int>, int>> switcher() const;
    bool screenLocked() const;
    // Unlocks the screen (the user typed the password).
    void unlock();

    // The enabled input sources (by default ABC and Pinyin).
    void setInputSources(QStringList sources);
    // "Caps Lock switches input sources", as TISSetRomanSwitchState last set it; absent: never set.
    std::optional<bool> romanSwitchState() const;

    // The system's own windows, which a capture sees in the window list; shown only on request,
    // so that tests counting windows keep their world. The menu bar ("Window Server", "Menubar",
    // at the main-menu level over the primary display's top 25 points), the Dock's window over the
    // whole primary display at the Dock level with the bar in its accessibility tree (an "AXList"
    // child of the Dock's application), Notification Center's window just below normal windows, and
    // a few other windows of the window server (a small one and a large one at the main-menu level,
    // a shield over the display far above). Doing it again does nothing.
    struct SystemWindows {
        std::uint32_t menuBar = 0;
        std::uint32_t dock = 0;
        Rect dockBar;
        AXUIElement dockList;
        std::uint32_t notificationCenter = 0;
        std::vector<std::uint32_t> windowServer;  // the others, in the order above
        int windowServerPid = 0;
        int dockPid = 0;
    };
    SystemWindows showSystemWindows();

    struct State;

private:
    std::shared_ptr<State> d;
    Subscription m_keyStage;
};
