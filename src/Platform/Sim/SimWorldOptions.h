#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class AppleEvents;
class ApplicationControl;
class AudioOutput;
class Cursors;
class DesktopPlaces;
class Displays;
class FileManager;
class FileSystemEvents;
class GraphicsAccelerators;
class HIDEventSystemClient;
class HostStatistics;
class LiveCursorScale;
class LoginItem;
class ModifierKeys;
class NetworkInterfaces;
class Pasteboard;
class Pointer;
class Processes;
class SensorBus;
class ServiceDiscovery;
class SimDesktop;
class SimPreferenceStorage;
class SimWorkspace;
class SimWorld;
class StatusBar;
class SystemTiling;
class UserDefaults;
class Volumes;

// What a simulated world is made with (SimWorld::Options, SimHost::Options): each facility given
// here takes the place of the simulated one. Only names the facilities, so that a test that makes
// a host includes none of them but those it gives.
struct SimWorldOptions {
    SimWorldOptions();
    ~SimWorldOptions();
    SimWorldOptions(SimWorldOptions&&) noexcept;
    SimWorldOptions& operator=(SimWorldOptions&&) noexcept;

    std::unique_ptr<UserDefaults> userDefaults;  // memory defaults when absent
    std::unique_ptr<Displays> displays;  // SimDisplays when absent
    std::shared_ptr<Pasteboard> pasteboard;  // a MemoryPasteboard when absent
    std::function<std::unique_ptr<SimWorkspace>(std::shared_ptr<SimDesktop>)> workspace;
    // The pointer facility, in place of the simulated pointer (which the event stream still moves).
    std::function<std::unique_ptr<Pointer>(const Displays&)> pointer;
    // The keyboard's modifiers, in place of the simulated event stream's HID state.
    std::function<std::unique_ptr<ModifierKeys>()> modifierKeys;
    // How many events the event system keeps per application; absent: all of them.
    std::optional<std::size_t> receivedLimit;
    // The login item, the process starter and the program's own application, in place of the
    // simulated ones.
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<Processes> processes;
    std::unique_ptr<ApplicationControl> application;
    // Where the system's preference domains are kept beyond memory; memory only when absent.
    std::unique_ptr<SimPreferenceStorage> preferenceStorage;
    // The status bar, in place of the simulated one.
    std::unique_ptr<StatusBar> statusBar;
    // The file manager, in place of the simulated one.
    std::unique_ptr<FileManager> fileManager;
    // The mount table, in place of the simulated one.
    std::unique_ptr<Volumes> volumes;
    // Apple Events, in place of the simulated ones.
    std::unique_ptr<AppleEvents> appleEvents;
    // The system's own edge tiling, in place of the simulated preference domain's; made once the
    // world's facilities exist.
    std::function<std::unique_ptr<SystemTiling>(SimWorld&)> systemTiling;
    // The machine's statistics, graphics accelerators and sensor controller, in place of the
    // simulated ones.
    std::unique_ptr<HostStatistics> hostStatistics;
    std::unique_ptr<GraphicsAccelerators> graphicsAccelerators;
    std::unique_ptr<SensorBus> sensorBus;
    // File-system event streams, in place of the simulated ones.
    std::unique_ptr<FileSystemEvents> fileSystemEvents;
    // The interface list and DNS-SD, in place of the simulated ones.
    std::unique_ptr<NetworkInterfaces> networkInterfaces;
    std::unique_ptr<ServiceDiscovery> serviceDiscovery;
    // The pointer pictures, in place of the simulated ones.
    std::unique_ptr<Cursors> cursors;
    // The sound output, in place of the simulated one.
    std::unique_ptr<AudioOutput> audioOutput;
    // The desktop's places and programs, in place of the Mac's.
    std::unique_ptr<DesktopPlaces> desktopPlaces;
    // The HID event system's full client (the real pointing devices), in place of the simulated
    // one where it gives one: asked each time a full client is made.
    std::function<std::shared_ptr<HIDEventSystemClient>()> hidClient;
    // The live cursor's size, in place of the simulated window server's cursor scale where it
    // answers; made once the world's facilities exist.
    std::function<std::unique_ptr<LiveCursorScale>(SimWorld&)> cursorScale;
};
