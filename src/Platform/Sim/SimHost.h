#pragma once

#include "Base/Scheduler.h"
#include "Platform/Sim/SimWorldOptions.h"

#include <QString>

#include <memory>

class DesktopPlaces;
class Host;
class HostServices;
class MemoryPasteboard;
class Pasteboard;
class MemoryUserDefaults;
class RecordingHapticFeedback;
class SimAccessibility;
class SimAppleEvents;
class SimApplication;
class SimApplicationControl;
class SimAudioOutput;
class SimCursors;
class SimDesktop;
class SimDisplayConfiguration;
class SimDisplays;
class SimEventSystem;
class SimFileManager;
class SimFileSystemEvents;
class SimGraphicsAccelerators;
class SimHIDEventSystem;
class SimHostStatistics;
class SimInputDevices;
class SimLoginItem;
class SimMouse;
class SimNetworkInterfaces;
class SimPermissions;
class SimPointer;
class SimPreferenceDomains;
class SimProcesses;
class SimScreenCapture;
class SimSensorBus;
class SimServiceDiscovery;
class SimStatusBar;
class SimStatusItem;
class SimSystem;
class SimSystemEvents;
class SimSystemSettings;
class SimVolumes;
class SimWindowServer;
class SimWorkspace;
class SimWorld;
struct SimSystemSettingsBehaviour;

template <typename App>
std::shared_ptr<App> launchSimApplication(SimWorld& world, const QString& bundleID, const QString& name);

// The simulated machine: the simulated world on a fake clock that only the test driver moves.
// A Scope makes one and installs it as the current host.
//
// This header names the world's facilities only: a test includes the header of each simulated
// facility it scripts (Platform/Sim/SimEventSystem.h for events(), …) and of each interface it
// calls, so that a change to one facility rebuilds only the tests that use it. The machine is not
// itself a Host (whose header names every facility): host() is, for the few tests that reach a
// facility through its interface (they include Platform/Host.h).
class SimHost {
public:
    using Options = SimWorldOptions;

    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // The machine as the program reaches it (Host::current() while the scope lasts).
    Host& host();
    // The program's services on this machine (HostServices::current() while the scope lasts).
    HostServices& services();

    FakeScheduler& clock() { return m_clock; }
    SimWorld& world() { return *m_world; }

    // Starts an application of that kind in the world and returns it, as SimWorld::launch does: a
    // test includes the header of the application it starts (Platform/Sim/SimApplication.h, …).
    template <typename App>
    std::shared_ptr<App> launch(const QString& bundleID, const QString& name)
    {
        return launchSimApplication<App>(world(), bundleID, name);
    }
    template <typename App>
    std::shared_ptr<App> launch()
    {
        return launch<App>(App::defaultBundleID(), App::defaultName());
    }
    // The application object of a process, if it has one.
    std::shared_ptr<SimApplication> application(int pid);
    // Whether what the event stream delivers to the program's own process also reaches its Qt
    // windows (SimWorld::deliverToOwnWindows).
    void deliverToOwnWindows(bool on);
    SimDesktop& desktop();
    // The memory defaults (a host made with other defaults has none).
    MemoryUserDefaults& defaults();

    // Events, input devices and the pointer.
    SimEventSystem& events();
    SimInputDevices& devices();
    SimPointer& simPointer();
    // The user at the mouse and the system's natural scrolling.
    SimMouse& simMouse();
    // What the trackpad's haptic feedback was asked to do.
    RecordingHapticFeedback& simHaptics();

    // Screens, windows and accessibility.
    SimDisplays& simDisplays();
    SimWindowServer& simWindows();
    // The displays' modes and their switching.
    SimDisplayConfiguration& simDisplayConfiguration();
    SimAccessibility& simAccessibility();
    // The displays' pictures.
    SimScreenCapture& simScreenCapture();
    // Apple Events between the program and the simulated applications.
    SimAppleEvents& simAppleEvents();

    // The simulated general pasteboard (a host made with another pasteboard has none), workspace,
    // system events and the one permission state.
    MemoryPasteboard& simPasteboard();
    // The general pasteboard as the host hands it out (Host::sharedPasteboard()), whichever it is.
    std::shared_ptr<Pasteboard> sharedPasteboard();
    SimWorkspace& simWorkspace();
    SimSystemEvents& simSystemEvents();
    SimPermissions& simPermissions();
    // The system's preference domains.
    SimPreferenceDomains& simPreferences();
    // The system's own reactions and private functions, and the HID event system.
    SimSystem& simSystem();
    SimHIDEventSystem& simHID();

    // The login item, the process starter and the program's own application.
    SimLoginItem& simLoginItem();
    SimProcesses& simProcesses();
    SimApplicationControl& simApplication();
    // The status bar and the program's item in it (none before the item is made).
    SimStatusBar& simStatusBar();
    SimStatusItem* statusItem();
    // The file manager's layout (home, volume and application folders) and display names.
    SimFileManager& simFileManager();
    // The mount table.
    SimVolumes& simVolumes();
    // The machine's statistics, graphics accelerators and sensor controller.
    SimAudioOutput& simAudio();
    SimHostStatistics& simHostStatistics();
    SimGraphicsAccelerators& simGraphics();
    SimSensorBus& simSensors();
    // File-system event streams.
    SimFileSystemEvents& simFileSystemEvents();
    // The network interface list and the world's DNS-SD registry.
    SimNetworkInterfaces& simNetworkInterfaces();
    SimServiceDiscovery& simServiceDiscovery();
    // The simulated pointer pictures and how often the pointer is hidden.
    SimCursors& simCursors();

    // System Settings: how it behaves when the workspace opens one of its addresses
    // (SimSystemSettings::Behaviour), and the running application, if any.
    void setSystemSettingsBehaviour(const SimSystemSettingsBehaviour& behaviour);
    std::shared_ptr<SimSystemSettings> systemSettings();

    // The places of another desktop from now on, in place of the Mac's (tests of the texts a Linux
    // desktop shows); before anything reads them.
    void useDesktopPlaces(std::unique_ptr<DesktopPlaces> places);

    // The Host that owns a SimHost and lends out its facilities (Platform/Sim/SimHostInstalled.h):
    // what a Scope installs, and what a test derives from to put a real facility in place of a
    // simulated one before it installs the host itself.
    class Installed;

    // Installs a fresh SimHost for the lifetime of the guard and restores the previous host after.
    class Scope {
    public:
        explicit Scope(Options options = {});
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
    struct SettingsScript;

    explicit SimHost(Options options);

    Installed* m_installed = nullptr;
    FakeScheduler m_clock;
    std::unique_ptr<SettingsScript> m_settings;
    std::unique_ptr<SimWorld> m_world;
};
