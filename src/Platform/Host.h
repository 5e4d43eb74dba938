#pragma once

#include <memory>
#include <optional>
#include <string>

class EventSystem;
class InputDevices;
class RawInput;
class EventMonitors;
class HapticFeedback;
class Scheduler;
// Screens, windows and accessibility.
class Accessibility;
class AppleEvents;
class Displays;
class DisplayConfiguration;
class Pointer;
class ModifierKeys;
class WindowServer;
class UserDefaults;
class Pasteboard;
class Workspace;
class SystemEvents;
class SystemPermissions;
class LoginItem;
class Processes;
class ApplicationControl;
class PreferenceDomains;
class PrivateFunctions;
class HIDEventSystem;
class StatusBar;
class FileManager;
class Volumes;
class SystemTiling;
class HostStatistics;
class GraphicsAccelerators;
class SensorBus;
class ScreenCapture;
class FileSystemEvents;
class NetworkInterfaces;
class ServiceDiscovery;
class Cursors;
class DesktopPlaces;
class HostServices;

// The operating system's facilities as the program reaches them. main() installs the Linux host
// and starts it once the QApplication exists; tests install a SimHost and script it. Code outside
// src/Platform asks Host::current() for a facility and never names an implementation.
class Host {
public:
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The installed host. With none installed this is a programming error: it says so and aborts.
    static Host& current();
    // Makes `host` the current one and returns the previous one (which the caller may restore, or
    // destroy once nothing uses it). Safe against other threads reading current() meanwhile.
    static std::unique_ptr<Host> install(std::unique_ptr<Host> host);

    // Connects the facilities that need Qt (screens, the clipboard); on the main thread once the
    // QApplication exists. Doing it again does nothing.
    virtual void start() { }

    // The program's own user defaults.
    UserDefaults& userDefaults() const { return *m.userDefaults; }
    // Time and delayed work.
    Scheduler& scheduler() const { return *m.scheduler; }

    // Events and input devices.
    EventSystem& eventSystem() const { return *m.eventSystem; }
    InputDevices& inputDevices() const { return *m.inputDevices; }
    // The window system's own input: raw-event observers and claims of keys and buttons.
    RawInput& rawInput() const { return *m.rawInput; }
    // Global and local monitors of the user's mouse and keyboard events.
    EventMonitors& eventMonitors() const { return *m.eventMonitors; }
    // The trackpad's haptic feedback.
    HapticFeedback& hapticFeedback() const { return *m.hapticFeedback; }

    // Screens, windows, the pointer and accessibility.
    Displays& displays() const { return *m.displays; }
    // The displays' modes and the transaction that switches them.
    DisplayConfiguration& displayConfiguration() const { return *m.displayConfiguration; }
    WindowServer& windowServer() const { return *m.windowServer; }
    Pointer& pointer() const { return *m.pointer; }
    // The modifier keys held now.
    ModifierKeys& modifierKeys() const { return *m.modifierKeys; }
    Accessibility& accessibility() const { return *m.accessibility; }
    // Still pictures of the displays.
    ScreenCapture& screenCapture() const { return *m.screenCapture; }
    // Apple Events to other applications, under the automation permission.
    AppleEvents& appleEvents() const { return *m.appleEvents; }

    // The general pasteboard, the workspace, system events and permissions.
    Pasteboard& pasteboard() const { return *m.pasteboard; }
    std::shared_ptr<Pasteboard> sharedPasteboard() const { return m.pasteboard; }
    Workspace& workspace() const { return *m.workspace; }
    SystemEvents& systemEvents() const { return *m.systemEvents; }
    SystemPermissions& permissions() const { return *m.permissions; }

    // The program's login item, starting other programs, and the program's own application
    // (activation, the terminate request).
    LoginItem& loginItem() const { return *m.loginItem; }
    Processes& processes() const { return *m.processes; }
    ApplicationControl& application() const { return *m.application; }
    // The system status bar.
    StatusBar& statusBar() const { return *m.statusBar; }
    // The file manager's places and file facts (home, volume and application folders, packages).
    FileManager& fileManager() const { return *m.fileManager; }
    // The mount table: mounted file systems, their values, mount and unmount notices.
    Volumes& volumes() const { return *m.volumes; }
    // The system's own window tiling by edge drag.
    SystemTiling& systemTiling() const { return *m.systemTiling; }
    // The machine's processor and memory statistics, its graphics accelerators and its sensor
    // controller; called from the performance monitor's worker.
    HostStatistics& hostStatistics() const { return *m.hostStatistics; }
    GraphicsAccelerators& graphicsAccelerators() const { return *m.graphicsAccelerators; }
    SensorBus& sensorBus() const { return *m.sensorBus; }
    // File-system event streams.
    FileSystemEvents& fileSystemEvents() const { return *m.fileSystemEvents; }
    // The network interface list and DNS-SD (advertising and browsing services); any thread.
    NetworkInterfaces& networkInterfaces() const { return *m.networkInterfaces; }
    ServiceDiscovery& serviceDiscovery() const { return *m.serviceDiscovery; }
    // The system's pointer pictures and hiding the pointer.
    Cursors& cursors() const { return *m.cursors; }
    // The desktop's places and programs as the user knows them by name (file manager, system
    // monitor, privacy settings).
    DesktopPlaces& desktopPlaces() const { return *m.desktopPlaces; }

    // The system's preference domains.
    PreferenceDomains& preferences() const { return *m.preferences; }
    // The system's private functions, looked up by name at run time.
    PrivateFunctions& privateFunctions() const { return *m.privateFunctions; }
    // The HID event system (its public client; the full one comes from a private function).
    HIDEventSystem& hidEventSystem() const { return *m.hidEventSystem; }

    // The one instance of each of the program's services on this host (Platform/HostServices.h: a
    // service of the program that uses this host's facilities, made on first request).
    HostServices& services() const { return *m.services; }

protected:
    Host() = default;

    // Set by the subclass's constructor, which owns what they point at.
    struct Facilities {
        UserDefaults* userDefaults = nullptr;
        Scheduler* scheduler = nullptr;
        EventSystem* eventSystem = nullptr;
        InputDevices* inputDevices = nullptr;
        RawInput* rawInput = nullptr;
        EventMonitors* eventMonitors = nullptr;
        HapticFeedback* hapticFeedback = nullptr;
        Displays* displays = nullptr;
        DisplayConfiguration* displayConfiguration = nullptr;
        WindowServer* windowServer = nullptr;
        Pointer* pointer = nullptr;
        ModifierKeys* modifierKeys = nullptr;
        Accessibility* accessibility = nullptr;
        ScreenCapture* screenCapture = nullptr;
        AppleEvents* appleEvents = nullptr;
        std::shared_ptr<Pasteboard> pasteboard;
        Workspace* workspace = nullptr;
        SystemEvents* systemEvents = nullptr;
        SystemPermissions* permissions = nullptr;
        LoginItem* loginItem = nullptr;
        Processes* processes = nullptr;
        ApplicationControl* application = nullptr;
        PreferenceDomains* preferences = nullptr;
        PrivateFunctions* privateFunctions = nullptr;
        HIDEventSystem* hidEventSystem = nullptr;
        StatusBar* statusBar = nullptr;
        FileManager* fileManager = nullptr;
        Volumes* volumes = nullptr;
        SystemTiling* systemTiling = nullptr;
        HostStatistics* hostStatistics = nullptr;
        GraphicsAccelerators* graphicsAccelerators = nullptr;
        SensorBus* sensorBus = nullptr;
        FileSystemEvents* fileSystemEvents = nullptr;
        NetworkInterfaces* networkInterfaces = nullptr;
        ServiceDiscovery* serviceDiscovery = nullptr;
        Cursors* cursors = nullptr;
        DesktopPlaces* desktopPlaces = nullptr;
        HostServices* services = nullptr;
    };
    Facilities m;
};

// The facilities of this machine (real ones where Linux has them, the simulated desktop for the rest).
struct LinuxHostOptions {
    // Without a real window system (any platform but xcb): folders, files and System Settings
    // addresses open, and files are revealed, in the simulated applications, and the simulated
    // file manager runs from the start. The self-test and the guided test run this way, so they
    // never open the user's own applications from a simulated desktop.
    bool simulatedApplicationsOffX11 = false;
    // With the simulated applications: the file dialog self-test's fixture, a simulated document
    // application ("com.tovrane.SelfTestFileDialog") showing an open dialog on the home folder, which
    // creates the empty marker file once its dialog shows the test folder. With `fromFinder` the
    // simulated Finder shows the test folder; with `finderDenied` the Finder refuses to be
    // scripted by the program.
    struct FileDialogFixture {
        std::string folder;
        std::string marker;
        bool fromFinder = false;
        bool finderDenied = false;
    };
    std::optional<FileDialogFixture> fileDialogFixture;
};
std::unique_ptr<Host> makeLinuxHost(LinuxHostOptions options = {});
// Before the application object exists: on a Wayland session where the user chose no Qt platform
// (QT_QPA_PLATFORM), the program's windows use Qt's wayland platform, and xcb on Xwayland only
// where that plugin cannot start (docs/linux-desktop.md says why).
void chooseLinuxQtPlatform();
