#pragma once

#include "Base/Scheduler.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/UserDefaults.h"
// Screens, windows and accessibility.
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimWindowServer.h"

#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Sim/SimWorkspace.h"

// The simulated machine: memory defaults and a fake clock that only moves when told to.
class SimHost : public Host {
public:
    SimHost();
    ~SimHost() override;

    FakeScheduler& clock() { return m_clock; }
    SimDesktop& desktop() { return *m_desktop; }
    MemoryUserDefaults& defaults() { return static_cast<MemoryUserDefaults&>(*m_userDefaults); }

    // Events and input devices.
    SimEventSystem& events() { return static_cast<SimEventSystem&>(*m_eventSystem); }
    SimInputDevices& devices() { return static_cast<SimInputDevices&>(*m_inputDevices); }

    // Screens, windows and accessibility.
    SimDisplays& simDisplays() { return static_cast<SimDisplays&>(*m_displays); }
    SimWindowServer& simWindows() { return static_cast<SimWindowServer&>(*m_windowServer); }
    SimAccessibility& simAccessibility() { return static_cast<SimAccessibility&>(*m_accessibility); }

    // The simulated general pasteboard, workspace, system events and permissions.
    MemoryPasteboard& simPasteboard() { return *m_memoryPasteboard; }
    SimWorkspace& simWorkspace() { return static_cast<SimWorkspace&>(*m_workspace); }
    SimSystemEvents& simSystemEvents() { return static_cast<SimSystemEvents&>(*m_systemEvents); }
    SimPermissions& simPermissions() { return static_cast<SimPermissions&>(*m_permissions); }
    // Puts another pasteboard (this machine's clipboard, say) in place of the simulated one as
    // the general pasteboard; before anything has asked for the general capture clipboard.
    void setPasteboard(std::shared_ptr<Pasteboard> pasteboard) { m_pasteboard = std::move(pasteboard); }

    // Installs a fresh SimHost for the lifetime of the guard and restores the previous host after.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        SimHost& host() { return *m_host; }
        SimHost* operator->() { return m_host; }

    private:
        SimHost* m_host;
        std::unique_ptr<Host> m_previous;
    };

private:
    FakeScheduler m_clock;
    std::shared_ptr<MemoryPasteboard> m_memoryPasteboard;
};
