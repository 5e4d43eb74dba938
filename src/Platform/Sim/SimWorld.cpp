#include "Platform/Sim/SimWorld.h"

#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimSystemSettings.h"

namespace {

template <typename T, typename Default>
T orDefault(T given, Default make)
{
    return given ? std::move(given) : make();
}

}  // namespace

SimWorld::SimWorld(Scheduler& clock, Options options)
    : scheduler(clock), preferences(permissions, std::move(options.preferenceStorage)), desktop(std::make_shared<SimDesktop>()),
      userDefaults(orDefault(std::move(options.userDefaults), [] { return std::make_unique<MemoryUserDefaults>(); })),
      displays(orDefault(std::move(options.displays), [] { return std::make_unique<SimDisplays>(); })),
      displayConfiguration(dynamic_cast<SimDisplays*>(displays.get())),
      pointerFacility(options.pointer ? options.pointer(*displays) : nullptr), windowServer(*desktop, *displays),
      pasteboard(orDefault(std::move(options.pasteboard), [] { return std::make_shared<MemoryPasteboard>(); })),
      eventSystem(*desktop, scheduler, permissions, windowServer, pointer, options.receivedLimit), eventMonitors(eventSystem),
      modifierKeys(eventSystem), modifierKeysFacility(options.modifierKeys ? options.modifierKeys() : nullptr),
      inputDevices(permissions), rawInput(eventSystem), hidEventSystem(inputDevices, preferences),
      mouse(eventSystem, inputDevices, pointer, preferences, &windowServer),
      accessibility(*desktop, scheduler, windowServer, *displays, permissions),
      screenCapture(*desktop, scheduler, windowServer, *displays, permissions), appleEvents(*desktop, scheduler, permissions),
      appleEventsFacility(std::move(options.appleEvents)),
      workspace(options.workspace ? options.workspace(desktop) : std::make_unique<SimWorkspace>(desktop)), system(*this),
      loginItemFacility(std::move(options.loginItem)), processesFacility(std::move(options.processes)),
      applicationControl(scheduler, desktop), applicationControlFacility(std::move(options.application)),
      statusBarFacility(std::move(options.statusBar)), fileManagerFacility(std::move(options.fileManager)),
      volumesFacility(std::move(options.volumes)), fileSystemEvents(scheduler),
      fileSystemEventsFacility(std::move(options.fileSystemEvents)), systemTiling(preferences, *workspace),
      hostStatisticsFacility(std::move(options.hostStatistics)),
      graphicsAcceleratorsFacility(std::move(options.graphicsAccelerators)), sensorBusFacility(std::move(options.sensorBus)),
      networkInterfacesFacility(std::move(options.networkInterfaces)), serviceDiscovery(scheduler),
      serviceDiscoveryFacility(std::move(options.serviceDiscovery))
{
    if (options.systemTiling) systemTilingFacility = options.systemTiling(*this);
    if (options.hidClient) hidEventSystem.setFullClient(std::move(options.hidClient));
    cursorsFacility = std::move(options.cursors);
    desktopPlacesFacility = std::move(options.desktopPlaces);
    if (options.cursorScale) cursorScaleFacility = options.cursorScale(*this);
    audioOutputFacility = std::move(options.audioOutput);
    registerAudioOutput(services, audioOutputFacility ? *audioOutputFacility : audioOutput);
    // Documents open in this world's applications; System Settings answers its addresses.
    workspace->attach(*this);
    workspace->setOpenHandler([this](const QUrl& url) { SimSystemSettings::handleOpen(*this, url, {}); });
    // What the event system delivers reaches the application's own behaviour.
    m_deliveries = eventSystem.addDeliveryObserver([this](int pid, const Event& event) {
        if (auto app = application(pid)) app->handle(event);
    });
    m_desktopChanges = desktop->addObserver([this](SimDesktop::Change change, const SimDesktop::Application& app) {
        if (change != SimDesktop::Change::terminated) return;
        std::shared_ptr<SimApplication> gone;
        {
            std::lock_guard guard(m_appsMutex);
            if (auto it = m_apps.find(app.pid); it != m_apps.end()) {
                gone = std::move(it->second);
                m_apps.erase(it);
            }
        }
        // `gone` is released here, outside the lock (a delivery in progress may still hold it).
    });
}

SimWorld::~SimWorld() = default;

void SimWorld::deliverToOwnWindows(bool on)
{
    if (!on) {
        m_ownWindowInput.reset();
    } else if (!m_ownWindowInput) {
        m_ownWindowInput = std::make_unique<SimOwnWindowInput>(eventSystem, *displays, desktop->ownApplication().pid);
        // The window list follows the program's windows from now on (read on the main thread).
        if (MainQueue::isCurrent()) (void)windowServer.onScreenWindows();
    }
}

std::shared_ptr<SimApplication> SimWorld::application(int pid) const
{
    std::lock_guard guard(m_appsMutex);
    auto it = m_apps.find(pid);
    return it == m_apps.end() ? nullptr : it->second;
}

SimDesktop::Application recordSimLaunch(SimWorld& world, const QString& bundleID, const QString& name)
{
    return world.desktop->launch(bundleID, name);
}

void adoptSimApplication(SimWorld& world, std::shared_ptr<SimApplication> app)
{
    std::lock_guard guard(world.m_appsMutex);
    world.m_apps[app->pid()] = std::move(app);
}
