#pragma once

#include "Base/ObserverList.h"

#include <functional>

class QMenu;

// The program's own menus beginning and ending tracking (a menu is tracking while it is open),
// told to observers on the thread that saw it.
class MenuTrackingCenter {
public:
    enum class Event { didBeginTracking, didEndTracking };
    using Observer = std::function<void(Event, QMenu*)>;

    MenuTrackingCenter() = default;
    MenuTrackingCenter(const MenuTrackingCenter&) = delete;
    MenuTrackingCenter& operator=(const MenuTrackingCenter&) = delete;

    [[nodiscard]] Subscription addObserver(Observer observer) { return m_observers.add(std::move(observer)); }
    // Tells every observer, on the calling thread.
    void post(Event event, QMenu* menu) { m_observers.notify(event, menu); }

    // The centre that sees every menu of the application open and close (main thread; made on
    // first use, once the application object exists).
    static MenuTrackingCenter& application();

private:
    ObserverList<Event, QMenu*> m_observers;
};

// The main loop as the menus see it. Main thread.
namespace MenuTracking {

// Whether the main loop is tracking events for a menu: a popup is open, or a nested event loop
// (a menu or dialog run modally) is running.
bool isEventTracking();
// Runs `work` on the first turn of the main loop with no popup open and no nested loop running.
void performInDefaultMode(std::function<void()> work);
// Ends a menu's tracking: closes it at once, without animation. Nothing when it is not open.
void cancelTracking(QMenu& menu);

}  // namespace MenuTracking
