#pragma once

#include "Base/ObserverList.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class MenuTrackingCenter;
class Scheduler;

// The program's open menus, seen through the menu-tracking notifications and reported by the
// status menu, and the bounded release of those menus before a capture started from a menu takes
// over the screen. Main thread.
class ActiveMenuTracker {
public:
    struct WeakMenu {
        QPointer<QMenu> value;
    };
    // Menus by identity.
    using MenuMap = std::map<const QMenu*, WeakMenu>;

    // With `observeNotifications`, follows the menus that begin and end tracking on
    // `notificationCenter`. Time-outs run on `scheduler` (the host's when none is given).
    ActiveMenuTracker(MenuTrackingCenter& notificationCenter, bool observeNotifications);
    ActiveMenuTracker(MenuTrackingCenter& notificationCenter, bool observeNotifications, Scheduler& scheduler);
    ~ActiveMenuTracker();
    ActiveMenuTracker(const ActiveMenuTracker&) = delete;
    ActiveMenuTracker& operator=(const ActiveMenuTracker&) = delete;

    // A menu delegate (the status menu) reports its menu open, and closed.
    void addDelegateMenu(QMenu* menu);
    void removeDelegateMenu(QMenu* menu);

    // Drops the entries whose menu no longer exists.
    void pruneDeadEntries();
    // The live menus: those seen through the notifications, then those reported by a delegate,
    // each once.
    std::vector<QMenu*> liveMenus();
    // When no menu is open, runs (and forgets) every waiter in order.
    void resumeWaitersIfIdle();

    // Closes the open menus and waits until the main loop tracks no menu, at most `timeout` seconds
    // for the menus and `defaultModeTimeout` seconds for the loop, without blocking it; then calls
    // `completion` with whether there was anything to release (at once, with false, when not).
    void releaseInputForCapture(double timeout, double defaultModeTimeout, std::function<void(bool)> completion);

    const MenuMap& notificationMenus() const { return m_notificationMenus; }
    const MenuMap& delegateMenus() const { return m_delegateMenus; }
    std::size_t waiterCount() const { return m_waiters.size(); }

private:
    void didBeginTracking(QMenu* menu);
    void didEndTracking(QMenu* menu);
    void waitForDefaultRunLoopMode(double timeout, std::function<void()> done);

    MenuTrackingCenter& m_notificationCenter;
    MenuMap m_notificationMenus;
    MenuMap m_delegateMenus;
    std::vector<std::function<void()>> m_waiters;
    std::vector<Subscription> m_observers;
    Scheduler& m_scheduler;
    // Held weakly by the notification handlers and the time-outs: they do nothing once it is gone.
    std::shared_ptr<ActiveMenuTracker*> m_self = std::make_shared<ActiveMenuTracker*>(this);
};
