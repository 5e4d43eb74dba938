#pragma once

#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Platform/ApplicationControl.h"

#include <memory>
#include <optional>
#include <vector>

class SimDesktop;

// The program's own application on the simulated desktop: active while it is the front
// application; an activation request brings it to the front at once, after a scripted delay on
// the scheduler, or never (a system that refuses to steal the focus). Terminate requests are
// counted and told to observers; nothing quits.
class SimApplicationControl final : public ApplicationControl {
public:
    // How the system answers an activation request: after `delay` (zero: at once), or never.
    struct Activation {
        bool never = false;
        Duration delay{0};
    };

    SimApplicationControl(Scheduler& scheduler, std::shared_ptr<SimDesktop> desktop);
    ~SimApplicationControl() override;

    bool isActive() const override;
    void activate() override;
    void terminate() override;
    void showOnAllDesktops(QWindow& window) override;
    // Nothing to ask: the simulated window server follows the window's own flags.
    void showAsNotice(QWindow&) override { }
    bool windowsComposited() const override { return m_state.read().composited; }

    // Whether the simulated desktop composites windows (it does unless scripted otherwise).
    void setComposited(bool v)
    {
        m_state.withLock([&](State& s) { s.composited = v; });
    }
    void setActivation(Activation v)
    {
        m_state.withLock([&](State& s) { s.activation = v; });
    }
    int activationRequests() const { return m_state.read().activationRequests; }
    int terminateRequests() const { return m_state.read().terminateRequests; }
    // The windows asked to show on every desktop, in order of request.
    std::vector<const QWindow*> allDesktopsRequests() const { return m_state.read().allDesktops; }
    [[nodiscard]] Subscription addTerminateObserver(std::function<void()> observer)
    {
        return m_terminate.add(std::move(observer));
    }

private:
    struct State {
        Activation activation;
        int activationRequests = 0;
        int terminateRequests = 0;
        std::vector<const QWindow*> allDesktops;
        bool composited = true;
    };
    Scheduler& m_scheduler;
    std::shared_ptr<SimDesktop> m_desktop;
    Locked<State> m_state;
    ObserverList<> m_terminate;
    Lifetime m_lifetime;  // last: delayed activations end before the rest
};
