#pragma once

#include "Base/Scheduler.h"
#include "Platform/Host.h"
#include "Base/Locked.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWorld.h"

// The simulated machine: the simulated world on a fake clock that only the test driver moves.
class SimHost : public Host {
public:
    using Options = SimWorld::Options;

    explicit SimHost(Options options = {});
    ~SimHost() override;

    FakeScheduler& clock() { return m_clock; }
    SimWorld& world() { return m_world; }
    SimDesktop& desktop() { return *m_world.desktop; }
    // The memory defaults (a host made with other defaults has none).
    MemoryUserDefaults& defaults() { return dynamic_cast<MemoryUserDefaults&>(*m_world.userDefaults); }

    // Events, input devices and the pointer.
    SimEventSystem& events() { return m_world.eventSystem; }
    SimInputDevices& devices() { return m_world.inputDevices; }
    SimPointer& simPointer() { return m_world.pointer; }
    // The user at the mouse and the system's natural scrolling.
    SimMouse& simMouse() { return m_world.mouse; }
    // What the trackpad's haptic feedback was asked to do.
    RecordingHapticFeedback& simHaptics() { return m_world.haptics; }

    // Screens, windows and accessibility.
    SimDisplays& simDisplays() { return dynamic_cast<SimDisplays&>(*m_world.displays); }
    SimWindowServer& simWindows() { return m_world.windowServer; }
    // The displays' modes and their switching.
    SimDisplayConfiguration& simDisplayConfiguration() { return m_world.displayConfiguration; }
    SimAccessibility& simAccessibility() { return m_world.accessibility; }
    // The displays' pictures.
    SimScreenCapture& simScreenCapture() { return m_world.screenCapture; }
    // Apple Events between the program and the simulated applications.
    SimAppleEvents& simAppleEvents() { return m_world.appleEvents; }

    // The simulated general pasteboard (a host made with another pasteboard has none), workspace,
    // system events and the one permission state.
    MemoryPasteboard& simPasteboard() { return dynamic_cast<MemoryPasteboard&>(*m_world.pasteboard); }
    SimWorkspace& simWorkspace() { return *m_world.workspace; }
    SimSystemEvents& simSystemEvents() { return m_world.systemEvents; }
    SimPermissions& simPermissions() { return m_world.permissions; }
    // The system's preference domains.
    SimPreferenceDomains& simPreferences() { return m_world.preferences; }
    // The system's own reactions and private functions, and the HID event system.
    SimSystem& simSystem() { return m_world.system; }
    SimHIDEventSystem& simHID() { return m_world.hidEventSystem; }

    // The login item, the process starter and the program's own application.
    SimLoginItem& simLoginItem() { return m_world.loginItem; }
    SimProcesses& simProcesses() { return m_world.processes; }
    SimApplicationControl& simApplication() { return m_world.applicationControl; }
    // The status bar and the program's item in it (none before the item is made).
    SimStatusBar& simStatusBar() { return m_world.statusBar; }
    SimStatusItem* statusItem() { return m_world.statusBar.item(); }
    // The file manager's layout (home, volume and application folders) and display names.
    SimFileManager& simFileManager() { return m_world.fileManager; }
    // The mount table.
    SimVolumes& simVolumes() { return m_world.volumes; }
    // The machine's statistics, graphics accelerators and sensor controller.
    SimAudioOutput& simAudio() { return m_world.audioOutput; }
    SimHostStatistics& simHostStatistics() { return m_world.hostStatistics; }
    SimGraphicsAccelerators& simGraphics() { return m_world.graphicsAccelerators; }
    SimSensorBus& simSensors() { return m_world.sensorBus; }
    // File-system event streams.
    SimFileSystemEvents& simFileSystemEvents() { return m_world.fileSystemEvents; }
    // The network interface list and the world's DNS-SD registry.
    SimNetworkInterfaces& simNetworkInterfaces() { return m_world.networkInterfaces; }
    SimServiceDiscovery& simServiceDiscovery() { return m_world.serviceDiscovery; }
    // The simulated pointer pictures and how often the pointer is hidden.
    SimCursors& simCursors() { return m_world.cursors; }

    // System Settings: how it behaves when the workspace opens one of its addresses, and the
    // running application, if any.
    void setSystemSettingsBehaviour(SimSystemSettings::Behaviour behaviour) { m_settingsBehaviour.write(behaviour); }
    std::shared_ptr<SimSystemSettings> systemSettings();

    // The places of another desktop from now on, in place of the Mac's (tests of the texts a Linux
    // desktop shows); before anything reads them.
    void useDesktopPlaces(std::unique_ptr<DesktopPlaces> places)
    {
        m_world.desktopPlacesFacility = std::move(places);
        m.desktopPlaces = m_world.desktopPlacesFacility ? m_world.desktopPlacesFacility.get() : &m_world.desktopPlaces;
    }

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
    FakeScheduler m_clock;
    Locked<SimSystemSettings::Behaviour> m_settingsBehaviour;
    SimWorld m_world;
};
