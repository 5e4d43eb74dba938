#pragma once

#include "Platform/HostServices.h"
#include "Platform/Cursors.h"
#include "Platform/DesktopPlaces.h"
#include "Platform/HapticFeedback.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/MacDesktopPlaces.h"
#include "Platform/Sim/PreferenceTiling.h"
#include "Platform/Sim/RecordingHapticFeedback.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimAppleEvents.h"
#include "Platform/Sim/SimAudioOutput.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimCursors.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplayConfiguration.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimEventMonitors.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimGraphicsAccelerators.h"
#include "Platform/Sim/SimHostStatistics.h"
#include "Platform/Sim/SimSensorBus.h"
#include "Platform/Sim/SimFileSystemEvents.h"
#include "Platform/CursorScale.h"
#include "Platform/Sim/SimHIDEventSystem.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimModifierKeys.h"
#include "Platform/Sim/SimLoginItem.h"
#include "Platform/Sim/SimMouse.h"
#include "Platform/Sim/SimOwnWindowInput.h"
#include "Platform/Sim/SimNetworkInterfaces.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimProcesses.h"
#include "Platform/Sim/SimRawInput.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimServiceDiscovery.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/Sim/SimStatusBar.h"
#include "Platform/Sim/SimSystemEvents.h"
#include "Platform/Sim/SimVolumes.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Sim/SimWorldOptions.h"
#include "Platform/SystemTiling.h"
#include "Platform/UserDefaults.h"

#include <map>
#include <memory>
#include <mutex>

// The simulated world: every simulated facility, owned as members in the order they depend on each
// other, so that teardown follows from the declarations (the services of the program first, then
// the applications, then the facilities, the desktop and the permission state last). A SimHost is
// this world on a fake clock; the Linux host is this world with the facilities that Linux really
// has put in place of the simulated ones (given as options).
class SimWorld {
public:
    using Options = SimWorldOptions;

    SimWorld(Scheduler& scheduler, Options options);
    ~SimWorld();
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    // Starts an application of that kind (SimApplication itself records only) and returns it. The
    // world keeps it until it ends (SimDesktop::terminate).
    template <typename App>
    std::shared_ptr<App> launch(const QString& bundleID, const QString& name)
    {
        return launchSimApplication<App>(*this, bundleID, name);
    }
    template <typename App>
    std::shared_ptr<App> launch()
    {
        return launch<App>(App::defaultBundleID(), App::defaultName());
    }
    // Whether what the event stream delivers to the program's own process also reaches its Qt
    // windows (on the main thread); off until asked for.
    void deliverToOwnWindows(bool on);

    // The application object of a process, if it has one.
    std::shared_ptr<SimApplication> application(int pid) const;

    // Points the host's facilities at this world's.
    template <typename Facilities>
    void describe(Facilities& f)
    {
        f.userDefaults = userDefaults.get();
        f.scheduler = &scheduler;
        f.eventSystem = &eventSystem;
        f.inputDevices = &inputDevices;
        f.rawInput = &rawInput;
        f.eventMonitors = &eventMonitors;
        f.hapticFeedback = &haptics;
        f.displays = displays.get();
        f.displayConfiguration = &displayConfiguration;
        f.windowServer = &windowServer;
        f.pointer = pointerFacility ? pointerFacility.get() : &pointer;
        f.modifierKeys = modifierKeysFacility ? modifierKeysFacility.get() : &modifierKeys;
        f.accessibility = &accessibility;
        f.screenCapture = &screenCapture;
        f.appleEvents = appleEventsFacility ? appleEventsFacility.get() : &appleEvents;
        f.pasteboard = pasteboard;
        f.workspace = workspace.get();
        f.systemEvents = &systemEvents;
        f.permissions = &permissions;
        f.loginItem = loginItemFacility ? loginItemFacility.get() : &loginItem;
        f.processes = processesFacility ? processesFacility.get() : &processes;
        f.application = applicationControlFacility ? applicationControlFacility.get() : &applicationControl;
        f.preferences = &preferences;
        f.privateFunctions = &system;
        f.hidEventSystem = &hidEventSystem;
        f.statusBar = statusBarFacility ? statusBarFacility.get() : &statusBar;
        f.fileManager = fileManagerFacility ? fileManagerFacility.get() : &fileManager;
        f.volumes = volumesFacility ? volumesFacility.get() : &volumes;
        f.systemTiling = systemTilingFacility ? systemTilingFacility.get() : &systemTiling;
        f.hostStatistics = hostStatisticsFacility ? hostStatisticsFacility.get() : &hostStatistics;
        f.graphicsAccelerators = graphicsAcceleratorsFacility ? graphicsAcceleratorsFacility.get() : &graphicsAccelerators;
        f.sensorBus = sensorBusFacility ? sensorBusFacility.get() : &sensorBus;
        f.fileSystemEvents = fileSystemEventsFacility ? fileSystemEventsFacility.get() : &fileSystemEvents;
        f.networkInterfaces = networkInterfacesFacility ? networkInterfacesFacility.get() : &networkInterfaces;
        f.serviceDiscovery = serviceDiscoveryFacility ? serviceDiscoveryFacility.get() : &serviceDiscovery;
        f.cursors = cursorsFacility ? cursorsFacility.get() : &cursors;
        f.desktopPlaces = desktopPlacesFacility ? desktopPlacesFacility.get() : &desktopPlaces;
        f.services = &services;
    }

    Scheduler& scheduler;
    SimPermissions permissions;  // the one permission state, consulted by every facility below
    SimPreferenceDomains preferences;
    std::shared_ptr<SimDesktop> desktop;
    std::unique_ptr<UserDefaults> userDefaults;
    std::unique_ptr<Displays> displays;
    // The displays' modes; follows into `displays` when those are the simulated ones.
    SimDisplayConfiguration displayConfiguration;
    SimPointer pointer;
    std::unique_ptr<Pointer> pointerFacility;  // the real pointer, where there is one
    SimWindowServer windowServer;
    std::shared_ptr<Pasteboard> pasteboard;
    SimEventSystem eventSystem;
    SimEventMonitors eventMonitors;
    RecordingHapticFeedback haptics;  // what the trackpad was asked to tap
    SimCursors cursors;
    std::unique_ptr<Cursors> cursorsFacility;  // the real pointer pictures, where there are some
    MacDesktopPlaces desktopPlaces;
    std::unique_ptr<DesktopPlaces> desktopPlacesFacility;  // the running desktop's, where there is one
    std::unique_ptr<LiveCursorScale> cursorScaleFacility;  // the desktop's live cursor size, where there is one
    SimAudioOutput audioOutput{scheduler};  // a virtual sink on the world's clock
    std::unique_ptr<AudioOutput> audioOutputFacility;  // the real sound output, where there is one
    SimModifierKeys modifierKeys;
    std::unique_ptr<ModifierKeys> modifierKeysFacility;  // the real keyboard, where there is one
    SimInputDevices inputDevices;
    SimRawInput rawInput;
    SimHIDEventSystem hidEventSystem;
    SimMouse mouse;  // the user at the mouse
    SimAccessibility accessibility;
    SimScreenCapture screenCapture;  // the displays' pictures, drawn from the world
    SimAppleEvents appleEvents;
    std::unique_ptr<AppleEvents> appleEventsFacility;  // the real one, where there is one
    std::unique_ptr<SimWorkspace> workspace;
    SimSystemEvents systemEvents;
    // The system's own reactions (hot keys, Dock, Spotlight, input sources, the lock) and its
    // private functions.
    SimSystem system;
    SimLoginItem loginItem;
    std::unique_ptr<LoginItem> loginItemFacility;  // the real one, where there is one
    SimProcesses processes;
    std::unique_ptr<Processes> processesFacility;
    SimApplicationControl applicationControl;
    std::unique_ptr<ApplicationControl> applicationControlFacility;
    SimStatusBar statusBar;
    std::unique_ptr<StatusBar> statusBarFacility;
    SimFileManager fileManager;
    std::unique_ptr<FileManager> fileManagerFacility;
    SimVolumes volumes;
    std::unique_ptr<Volumes> volumesFacility;
    SimFileSystemEvents fileSystemEvents;
    std::unique_ptr<FileSystemEvents> fileSystemEventsFacility;  // the real one, where there is one
    PreferenceTiling systemTiling;
    std::unique_ptr<SystemTiling> systemTilingFacility;
    SimHostStatistics hostStatistics;
    std::unique_ptr<HostStatistics> hostStatisticsFacility;
    SimGraphicsAccelerators graphicsAccelerators;
    std::unique_ptr<GraphicsAccelerators> graphicsAcceleratorsFacility;
    SimSensorBus sensorBus;
    std::unique_ptr<SensorBus> sensorBusFacility;
    // The network: the interface list and one DNS-SD registry that every program of the world sees.
    SimNetworkInterfaces networkInterfaces;
    std::unique_ptr<NetworkInterfaces> networkInterfacesFacility;
    SimServiceDiscovery serviceDiscovery;
    std::unique_ptr<ServiceDiscovery> serviceDiscoveryFacility;

private:
    friend void adoptSimApplication(SimWorld& world, std::shared_ptr<SimApplication> app);

    std::unique_ptr<SimOwnWindowInput> m_ownWindowInput;
    mutable std::mutex m_appsMutex;
    std::map<int, std::shared_ptr<SimApplication>> m_apps;
    Subscription m_deliveries;
    Subscription m_desktopChanges;

public:
    HostServices services;  // last: the program's services go first
};
