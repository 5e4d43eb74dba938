#pragma once

#include <memory>

class EventSystem;
class InputDevices;
class Scheduler;
// Screens, windows and accessibility.
class Accessibility;
class Displays;
class WindowServer;
class SimDesktop;
class UserDefaults;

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
};

// The facilities of this machine (real ones where Linux has them, the simulated desktop for the rest).
std::unique_ptr<Host> makeLinuxHost();
