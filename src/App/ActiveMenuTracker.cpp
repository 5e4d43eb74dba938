#include "App/ActiveMenuTracker.h"

#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/MenuTracking.h"

#include <algorithm>
#include <set>

namespace {

// A finish action that does its work on the first call only.
class OneShot {
public:
    explicit OneShot(std::function<void()> work) : m_state(std::make_shared<State>(State{false, std::move(work)})) { }
    void operator()() const
    {
        if (m_state->done) return;
        m_state->done = true;
        std::exchange(m_state->work, {})();
    }
    bool done() const { return m_state->done; }

private:
    struct State {
        bool done;
        std::function<void()> work;
    };
    std::shared_ptr<State> m_state;
};

// Runs `work` on the main thread: at once when called there.
void onMainThread(std::function<void()> work)
{
    if (MainQueue::isCurrent())
        work();
    else
        MainQueue::async(std::move(work));
}

}  // namespace

ActiveMenuTracker::ActiveMenuTracker(MenuTrackingCenter& notificationCenter, bool observeNotifications)
    : ActiveMenuTracker(notificationCenter, observeNotifications, currentScheduler())
{
}

ActiveMenuTracker::ActiveMenuTracker(MenuTrackingCenter& notificationCenter, bool observeNotifications, Scheduler& scheduler)
    : m_notificationCenter(notificationCenter), m_scheduler(scheduler)
{
    if (!observeNotifications) return;
    m_observers.push_back(m_notificationCenter.addObserver(
        [weak = std::weak_ptr<ActiveMenuTracker*>(m_self)](MenuTrackingCenter::Event event, QMenu* menu) {
            if (!menu) return;
            QPointer<QMenu> guarded(menu);
            onMainThread([weak, event, guarded, menu] {
                const auto self = weak.lock();
                if (!self) return;
                if (event == MenuTrackingCenter::Event::didBeginTracking) {
                    if (guarded) (*self)->didBeginTracking(menu);
                } else {
                    (*self)->didEndTracking(menu);
                }
            });
        }));
}

// The observers go first, so that no notification reaches a tracker on its way out.
ActiveMenuTracker::~ActiveMenuTracker() { m_observers.clear(); }

void ActiveMenuTracker::didBeginTracking(QMenu* menu) { m_notificationMenus[menu] = WeakMenu{menu}; }

void ActiveMenuTracker::didEndTracking(QMenu* menu)
{
    m_notificationMenus.erase(menu);
    m_delegateMenus.erase(menu);
    resumeWaitersIfIdle();
}

void ActiveMenuTracker::addDelegateMenu(QMenu* menu)
{
    if (menu) m_delegateMenus[menu] = WeakMenu{menu};
}

void ActiveMenuTracker::removeDelegateMenu(QMenu* menu) { m_delegateMenus.erase(menu); }

void ActiveMenuTracker::pruneDeadEntries()
{
    std::erase_if(m_notificationMenus, [](const auto& entry) { return entry.second.value.isNull(); });
    std::erase_if(m_delegateMenus, [](const auto& entry) { return entry.second.value.isNull(); });
}

std::vector<QMenu*> ActiveMenuTracker::liveMenus()
{
    pruneDeadEntries();
    std::vector<QMenu*> menus;
    std::set<const QMenu*> seen;
    for (const MenuMap* map : {&m_notificationMenus, &m_delegateMenus})
        for (const auto& [identity, weak] : *map)
            if (seen.insert(identity).second) menus.push_back(weak.value.data());
    return menus;
}

void ActiveMenuTracker::resumeWaitersIfIdle()
{
    pruneDeadEntries();
    if (!m_notificationMenus.empty() || !m_delegateMenus.empty()) return;
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto& waiter : waiters) waiter();
}

void ActiveMenuTracker::releaseInputForCapture(double timeout, double defaultModeTimeout, std::function<void(bool)> completion)
{
    const std::vector<QMenu*> menus = liveMenus();
    const bool trackingMode = MenuTracking::isEventTracking();
    if (menus.empty() && !trackingMode) {
        completion(false);
        return;
    }

    const Duration start = m_scheduler.uptime();
    Log::capture().notice(QStringLiteral("capture.menuRelease requested menus=%1 trackingMode=%2")
                              .arg(menus.size())
                              .arg(trackingMode ? QStringLiteral("true") : QStringLiteral("false")));

    const std::weak_ptr<ActiveMenuTracker*> weak = m_self;
    Scheduler& scheduler = m_scheduler;
    // After the menus: wait for the main loop to leave every tracking loop, then report.
    auto afterMenus = [weak, start, defaultModeTimeout, &scheduler, completion = std::move(completion)]() {
        const auto self = weak.lock();
        if (!self) {
            completion(true);
            return;
        }
        (*self)->waitForDefaultRunLoopMode(defaultModeTimeout, [weak, start, &scheduler, completion] {
            const auto tracker = weak.lock();
            const std::size_t remaining = tracker ? (*tracker)->liveMenus().size() : 0;
            const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.uptime() - start).count();
            Log::capture().notice(
                QStringLiteral("capture.menuRelease done elapsedMs=%1 remaining=%2").arg(qlonglong(elapsedMs)).arg(remaining));
            completion(true);
        });
    };

    if (menus.empty()) {
        afterMenus();
        return;
    }

    const OneShot finish(std::move(afterMenus));
    m_waiters.push_back(finish);
    // Last opened first: a submenu closes before the menu it belongs to.
    for (auto it = menus.rbegin(); it != menus.rend(); ++it)
        if (QPointer<QMenu> menu = *it) MenuTracking::cancelTracking(*menu);
    if (finish.done()) return;
    MainQueue::after(
        seconds(timeout),
        [weak, finish] {
            if (finish.done()) return;
            // Forget every tracked menu: one that never reports its end must not hold the capture.
            if (const auto self = weak.lock()) {
                (*self)->m_notificationMenus.clear();
                (*self)->m_delegateMenus.clear();
            }
            finish();
        },
        m_scheduler);
}

void ActiveMenuTracker::waitForDefaultRunLoopMode(double timeout, std::function<void()> done)
{
    const OneShot finish(std::move(done));
    MenuTracking::performInDefaultMode(finish);
    MainQueue::after(seconds(timeout), finish, m_scheduler);
}
