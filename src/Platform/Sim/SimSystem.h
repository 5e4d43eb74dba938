#pragma once

#include "Base/JsonFwd.h"
#include "Base/ObserverList.h"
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
    bool spotlightOpen() const;
    bool screenLocked() const;
    // Unlocks the screen (the user typed the password).
    void unlock();

    // The enabled input sources (by default ABC and Pinyin).
    void setInputSources(QStringList sources);
    // "Caps Lock switches input sources", as TISSetRomanSwitchState last set it; absent: never set.
    std::optional<bool> romanSwitchState() const;

    struct State;

private:
    std::shared_ptr<State> d;
    Subscription m_keyStage;
};
