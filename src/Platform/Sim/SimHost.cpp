#include "Platform/Sim/SimHost.h"

#include "Base/Locked.h"
#include "Platform/MachineIdentity.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/ScriptedMachineIdentity.h"
#include "Platform/Sim/SimHostInstalled.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWorld.h"

struct SimHost::SettingsScript {
    Locked<SimSystemSettingsBehaviour> behaviour;
};

SimHost::Installed::Installed(Options options) : m_sim(std::move(options))
{
    m_sim.m_installed = this;
    m_sim.m_world->describe(m);
}

SimHost::Installed::~Installed() = default;

SimHost::SimHost(Options options)
    : m_settings(std::make_unique<SettingsScript>()), m_world(std::make_unique<SimWorld>(m_clock, std::move(options)))
{
    registerMachineIdentity(m_world->services, std::make_shared<ScriptedMachineIdentity>());
    m_world->workspace->setOpenHandler(
        [this](const QUrl& url) { SimSystemSettings::handleOpen(*m_world, url, m_settings->behaviour.read()); });
}

std::shared_ptr<SimSystemSettings> SimHost::systemSettings()
{
    const auto running = m_world->desktop->applicationWithBundleID(SimSystemSettings::defaultBundleID());
    if (!running) return nullptr;
    return std::dynamic_pointer_cast<SimSystemSettings>(m_world->application(running->pid));
}

SimHost::~SimHost() = default;

void SimHost::setSystemSettingsBehaviour(const SimSystemSettingsBehaviour& behaviour) { m_settings->behaviour.write(behaviour); }

void SimHost::useDesktopPlaces(std::unique_ptr<DesktopPlaces> places)
{
    m_world->desktopPlacesFacility = std::move(places);
    m_installed->m.desktopPlaces = m_world->desktopPlacesFacility ? m_world->desktopPlacesFacility.get()
                                                                  : &m_world->desktopPlaces;
}

Host& SimHost::host() { return *m_installed; }
std::shared_ptr<SimApplication> SimHost::application(int pid) { return m_world->application(pid); }
void SimHost::deliverToOwnWindows(bool on) { m_world->deliverToOwnWindows(on); }
HostServices& SimHost::services() { return m_world->services; }

SimDesktop& SimHost::desktop() { return *m_world->desktop; }
MemoryUserDefaults& SimHost::defaults() { return dynamic_cast<MemoryUserDefaults&>(*m_world->userDefaults); }
SimEventSystem& SimHost::events() { return m_world->eventSystem; }
SimInputDevices& SimHost::devices() { return m_world->inputDevices; }
SimPointer& SimHost::simPointer() { return m_world->pointer; }
SimMouse& SimHost::simMouse() { return m_world->mouse; }
RecordingHapticFeedback& SimHost::simHaptics() { return m_world->haptics; }
SimDisplays& SimHost::simDisplays() { return dynamic_cast<SimDisplays&>(*m_world->displays); }
SimWindowServer& SimHost::simWindows() { return m_world->windowServer; }
SimDisplayConfiguration& SimHost::simDisplayConfiguration() { return m_world->displayConfiguration; }
SimAccessibility& SimHost::simAccessibility() { return m_world->accessibility; }
SimScreenCapture& SimHost::simScreenCapture() { return m_world->screenCapture; }
SimAppleEvents& SimHost::simAppleEvents() { return m_world->appleEvents; }
MemoryPasteboard& SimHost::simPasteboard() { return dynamic_cast<MemoryPasteboard&>(*m_world->pasteboard); }
std::shared_ptr<Pasteboard> SimHost::sharedPasteboard() { return m_world->pasteboard; }
SimWorkspace& SimHost::simWorkspace() { return *m_world->workspace; }
SimSystemEvents& SimHost::simSystemEvents() { return m_world->systemEvents; }
SimPermissions& SimHost::simPermissions() { return m_world->permissions; }
SimPreferenceDomains& SimHost::simPreferences() { return m_world->preferences; }
SimSystem& SimHost::simSystem() { return m_world->system; }
SimHIDEventSystem& SimHost::simHID() { return m_world->hidEventSystem; }
SimLoginItem& SimHost::simLoginItem() { return m_world->loginItem; }
SimProcesses& SimHost::simProcesses() { return m_world->processes; }
SimApplicationControl& SimHost::simApplication() { return m_world->applicationControl; }
SimStatusBar& SimHost::simStatusBar() { return m_world->statusBar; }
SimStatusItem* SimHost::statusItem() { return m_world->statusBar.item(); }
SimFileManager& SimHost::simFileManager() { return m_world->fileManager; }
SimVolumes& SimHost::simVolumes() { return m_world->volumes; }
SimAudioOutput& SimHost::simAudio() { return m_world->audioOutput; }
SimHostStatistics& SimHost::simHostStatistics() { return m_world->hostStatistics; }
SimGraphicsAccelerators& SimHost::simGraphics() { return m_world->graphicsAccelerators; }
SimSensorBus& SimHost::simSensors() { return m_world->sensorBus; }
SimFileSystemEvents& SimHost::simFileSystemEvents() { return m_world->fileSystemEvents; }
SimNetworkInterfaces& SimHost::simNetworkInterfaces() { return m_world->networkInterfaces; }
SimServiceDiscovery& SimHost::simServiceDiscovery() { return m_world->serviceDiscovery; }
SimCursors& SimHost::simCursors() { return m_world->cursors; }

SimHost::Scope::Scope(Options options)
{
    auto installed = std::make_unique<Installed>(std::move(options));
    m_host = &installed->sim();
    m_previous = Host::install(std::move(installed));
}

SimHost::Scope::~Scope() { Host::install(std::move(m_previous)); }
