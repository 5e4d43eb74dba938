#pragma once

#include "Base/ObserverList.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The simulated desktop: one coherent world of running applications with process ids, bundle
// identifiers and names, and a front application. The simulated facilities (events, accessibility,
// windows, pasteboard, …) keep their own per-application state keyed by process id and follow this
// world through its observers. Safe to use from any thread.
class SimDesktop {
public:
    struct Application {
        int pid = 0;
        std::optional<QString> bundleID;
        std::optional<QString> name;
        bool isOwn = false;  // the program itself
        // The folder of the application's bundle, where the script gave it one.
        std::optional<QString> bundlePath;
        bool operator==(const Application&) const = default;
    };

    enum class Change { launched, terminated, activated };
    using Observer = std::function<void(Change, const Application&)>;

    // A desktop with the program itself running and in front.
    SimDesktop();

    // Starts an application and returns its record (pids are unique and never reused).
    Application launch(std::optional<QString> bundleID, std::optional<QString> name);
    // Ends an application; the front moves to the program itself when it was in front.
    void terminate(int pid);
    // Brings an application to the front. Unknown pids are ignored.
    void activate(int pid);
    // Gives a running application the folder of its bundle (or takes it away).
    void setBundlePath(int pid, std::optional<QString> path);

    std::optional<Application> application(int pid) const;
    std::optional<Application> applicationWithBundleID(const QString& bundleID) const;
    std::vector<Application> applications() const;
    // The running applications, most recently activated first (never activated ones last, in
    // launch order).
    std::vector<Application> recentApplications() const;
    std::optional<Application> frontApplication() const;
    Application ownApplication() const;

    // Observers run on the thread that made the change, after the change, outside the lock.
    [[nodiscard]] Subscription addObserver(Observer observer) { return m_observers.add(std::move(observer)); }

private:
    mutable std::mutex m_mutex;
    std::vector<Application> m_apps;
    int m_frontPid = 0;
    std::vector<int> m_recent;  // pids, most recently activated first
    int m_nextPid = 500;
    ObserverList<Change, const Application&> m_observers;
};
