#pragma once

#include "Base/ObserverList.h"
#include "Platform/AppleEvents.h"

#include <functional>
#include <map>
#include <mutex>

class Scheduler;
class SimDesktop;
class SimPermissions;

// Apple Events between the program and the simulated applications. An event goes to the running
// application with the target's bundle identifier (none: procNotFound), only while the world's
// permission state allows automating that target; the application's handler answers it. An
// application that does not answer costs the caller the whole reply time-out, spent on the host
// scheduler. What each application received is kept, in order.
class SimAppleEvents final : public AppleEvents {
public:
    // A handler's answer: no reply at all (the sender times out), an error number, or a reply.
    struct Answer {
        bool replies = true;
        int error = 0;
        AEDescriptor::Record parameters;
    };
    using Handler = std::function<Answer(const AppleEvent&)>;

    SimAppleEvents(SimDesktop& desktop, Scheduler& scheduler, SimPermissions& permissions);
    ~SimAppleEvents() override;

    int determinePermissionToAutomateTarget(const QString& bundleID, FourCharCode eventClass, FourCharCode eventID,
                                            bool askUserIfNeeded) override;
    AppleEventReply send(const AppleEvent& event, int sendMode, Duration timeout) override;

    // The application of `pid` answers events through `handler` (empty: it answers none, as one
    // that does not handle Apple Events replies with an error).
    void setHandler(int pid, Handler handler);
    std::vector<AppleEvent> received(int pid) const;

private:
    SimDesktop& m_desktop;
    Scheduler& m_scheduler;
    SimPermissions& m_permissions;
    mutable std::mutex m_mutex;
    std::map<int, Handler> m_handlers;
    std::map<int, std::vector<AppleEvent>> m_received;
    Subscription m_desktopObserver;
};
