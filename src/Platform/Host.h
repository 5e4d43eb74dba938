#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class EventSystem;
class InputDevices;
class Scheduler;
// Screens, windows and accessibility.
class Accessibility;
class Displays;
class WindowServer;
class SimDesktop;
class UserDefaults;
class Pasteboard;
class Workspace;
class SystemEvents;
class SystemPermissions;

// The operating system's facilities as the program reaches them. main() installs the Linux host;
// tests install a SimHost and script it. Code outside src/Platform asks Host::current() for a
// facility and never names an implementation.
class Host {
public:
    virtual ~Host();

    static Host& current();
    // Makes `host` the current one and returns the previous one (which the caller may restore).
    static std::unique_ptr<Host> install(std::unique_ptr<Host> host);

    // The program's own user defaults.
    UserDefaults& userDefaults() const { return *m_userDefaults; }
    // Time and delayed work.
    Scheduler& scheduler() const { return *m_scheduler; }

    // Events and input devices.
    EventSystem& eventSystem() const { return *m_eventSystem; }
    InputDevices& inputDevices() const { return *m_inputDevices; }

    // Screens, windows and accessibility.
    Displays& displays() const { return *m_displays; }
    WindowServer& windowServer() const { return *m_windowServer; }
    Accessibility& accessibility() const { return *m_accessibility; }

    // Pasteboard, workspace, system events and permissions. A host that sets none of them gets
    // the simulated desktop's.
    Pasteboard& pasteboard() const;  // the general pasteboard
    std::shared_ptr<Pasteboard> sharedPasteboard() const;
    Workspace& workspace() const;
    SystemEvents& systemEvents() const;
    SystemPermissions& permissions() const;

    // The one object for `key` on this host, made by `make` on first request: the process-wide
    // instances of the program's services, which use this host's facilities. They are released
    // before the facilities are (a subclass that owns facilities of its own calls
    // releaseInstances() first thing in its destructor).
    std::shared_ptr<void> instance(const std::string& key, const std::function<std::shared_ptr<void>()>& make) const;

protected:
    Host();

    // The simulated desktop behind the facilities that only macOS has. Only src/Platform and
    // tests that script it (through SimHost) reach it.
    std::shared_ptr<SimDesktop> m_desktop;
    std::unique_ptr<UserDefaults> m_userDefaults;
    Scheduler* m_scheduler = nullptr;

    // Events and input devices (destroyed before the members above).
    std::unique_ptr<EventSystem> m_eventSystem;
    std::unique_ptr<InputDevices> m_inputDevices;

    // Screens, windows and accessibility: `displays` as given, the window server and the
    // accessibility trees simulated over the desktop (declared in that order: each refers to the
    // ones before it). Call once m_scheduler is set.
    void setScreenFacilities(std::unique_ptr<Displays> displays);
    std::unique_ptr<Displays> m_displays;
    std::unique_ptr<WindowServer> m_windowServer;
    std::unique_ptr<Accessibility> m_accessibility;

    std::shared_ptr<Pasteboard> m_pasteboard;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<SystemEvents> m_systemEvents;
    std::unique_ptr<SystemPermissions> m_permissions;
    void releaseInstances();

private:
    void settleDesktopFacilities() const;
    mutable std::once_flag m_desktopFacilitiesOnce;
    mutable std::mutex m_instancesMutex;
    mutable std::map<std::string, std::shared_ptr<void>> m_instances;
};

// The facilities of this machine (real ones where Linux has them, the simulated desktop for the rest).
std::unique_ptr<Host> makeLinuxHost();
