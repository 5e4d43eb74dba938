#include "Platform/Sim/SimSystem.h"

#include "Base/Json.h"
#include "Platform/Sim/SimWorld.h"
#include "Platform/WindowLevel.h"

#include <QImage>
#include <QPainter>

namespace SimSystemTables {

// The keyboard as the simulated system's own hot-key reader knows it.
constexpr std::uint16_t sysKeyTab = 48, sysKeyQ = 12, sysKeySpace = 49, sysKeyEscape = 53, sysKeyUp = 126, sysKeyF11 = 103;
constexpr std::uint64_t shiftBit = 0x20000, controlBit = 0x40000, optionBit = 0x80000, commandBit = 0x100000;
constexpr std::uint64_t modifierBits = shiftBit | controlBit | optionBit | commandBit;

struct HotKey {
    std::uint16_t key;
    std::uint64_t modifiers;
};

struct SystemShortcut {
    int number;  // in "AppleSymbolicHotKeys"
    SimSystem::Function function;
    HotKey standard;  // when the user has no entry
};

const SystemShortcut systemShortcuts[] = {
    {32, SimSystem::Function::missionControl, {sysKeyUp, controlBit}},
    {36, SimSystem::Function::showDesktop, {sysKeyF11, 0}},
    {60, SimSystem::Function::previousInputSource, {sysKeySpace, controlBit}},
    {64, SimSystem::Function::spotlight, {sysKeySpace, commandBit}},
};

const HotKey lockKeys{sysKeyQ, controlBit | commandBit};

// The system's reading of one entry of its hot-key table: the entry's key, nothing when the user
// switched it off or gave it no key, the standard key when the entry is missing or unreadable.
std::optional<HotKey> readEntry(const std::optional<Json>& table, const SystemShortcut& shortcut)
{
    if (!table || !table->is_object()) return shortcut.standard;
    const auto it = table->find(std::to_string(shortcut.number));
    if (it == table->end() || !it->is_object()) return shortcut.standard;
    const Json& entry = *it;
    if (const auto on = entry.find("enabled"); on != entry.end()) {
        if (on->is_boolean() && !on->get<bool>()) return std::nullopt;
        if (on->is_number() && on->get<double>() == 0) return std::nullopt;
    }
    const auto value = entry.find("value");
    if (value == entry.end() || !value->is_object()) return shortcut.standard;
    const auto params = value->find("parameters");
    if (params == value->end() || !params->is_array() || params->size() < 3) return shortcut.standard;
    const Json& key = (*params)[1];
    const Json& mods = (*params)[2];
    if (!key.is_number_integer() || !mods.is_number_integer()) return shortcut.standard;
    const auto code = key.get<std::int64_t>();
    if (code < 0 || code >= 65535) return std::nullopt;  // an entry without a key
    return HotKey{std::uint16_t(code), std::uint64_t(mods.get<std::int64_t>()) & modifierBits};
}

const QString dockPath = QString();  // the Dock's notifications live in the running process
const QString loginPath = QStringLiteral("/System/Library/PrivateFrameworks/login.framework/Versions/Current/login");
const QString carbonPath = QStringLiteral("/System/Library/Frameworks/Carbon.framework/Carbon");
const QString iokitPath = QStringLiteral("/System/Library/Frameworks/IOKit.framework/IOKit");

}  // namespace SimSystemTables

using namespace SimSystemTables;

struct SimSystem::State : std::enable_shared_from_this<SimSystem::State> {
    explicit State(SimWorld& w) : world(w) { }

    SimWorld& world;
    mutable std::mutex mutex;
    std::set<QString> missingLibraries;
    std::set<QString> missingSymbols;
    std::map<QString, int> lookups;
    QStringList dockNotifications;
    std::optional<std::uint32_t> missionControlWindow;
    std::optional<std::uint32_t> spotlightWindow;
    // Spotlight's search is open (it takes the keys) from the shortcut on; its window shows after
    // the scripted delay. Each opening has its own number, so a late window of a search already
    // closed never shows.
    bool spotlightSearching = false;
    int spotlightOpening = 0;
    Duration spotlightDelay = Duration::zero();
    // The application switcher while open: its window, the applications and the chosen index.
    std::optional<std::uint32_t> switcherWindow;
    std::vector<int> switcherApps;
    int switcherChoice = 0;
    int dockPid = 0;
    int spotlightPid = 0;
    int windowServerPid = 0;
    int notificationCenterPid = 0;
    std::optional<SimSystem::SystemWindows> systemWindows;
    bool locked = false;
    std::optional<bool> romanSwitch;
    QStringList inputSources{QStringLiteral("com.apple.keylayout.ABC"), QStringLiteral("com.apple.inputmethod.SCIM.ITABC")};
    std::optional<QString> previousSource;
    std::optional<QString> selectedSource;  // what the shortcut last selected
    std::set<std::uint16_t> consumedDowns;  // key-ups to swallow with their key-downs

    // An application of the system, launched on first use (not brought to the front).
    int systemApplication(int& pid, const QString& bundleID, const QString& name)
    {
        if (pid && world.desktop->application(pid)) return pid;
        pid = world.launch<SimApplication>(bundleID, name)->pid();
        return pid;
    }

    Rect screen() const
    {
        const auto displays = world.displays->displays();
        if (displays.empty()) return Rect(0, 0, 1440, 900);
        return Rect(0, 0, displays.front().frame.width(), displays.front().frame.height());
    }

    void toggleMissionControl()
    {
        std::lock_guard guard(mutex);
        if (missionControlWindow) {
            world.windowServer.removeWindow(*std::exchange(missionControlWindow, std::nullopt));
            return;
        }
        const int pid = systemApplication(dockPid, QStringLiteral("com.apple.dock"), QStringLiteral("Dock"));
        missionControlWindow = world.windowServer.addWindow(pid, screen(), std::nullopt, 20);
    }

    // Under the lock.
    void closeSpotlight()
    {
        spotlightSearching = false;
        ++spotlightOpening;
        if (spotlightWindow) world.windowServer.removeWindow(*std::exchange(spotlightWindow, std::nullopt));
    }

    void toggleSpotlight()
    {
        std::lock_guard guard(mutex);
        if (spotlightSearching) return closeSpotlight();
        systemApplication(spotlightPid, QStringLiteral("com.apple.Spotlight"), QStringLiteral("Spotlight"));
        spotlightSearching = true;
        const int opening = ++spotlightOpening;
        if (spotlightDelay <= Duration::zero()) return showSpotlightWindow();
        world.scheduler.schedule(spotlightDelay, [weak = weak_from_this(), opening] {
            const auto self = weak.lock();
            if (!self) return;
            std::lock_guard inner(self->mutex);
            if (self->spotlightSearching && self->spotlightOpening == opening) self->showSpotlightWindow();
        });
    }

    // Under the lock.
    void showSpotlightWindow()
    {
        const Rect s = screen();
        spotlightWindow = world.windowServer.addWindow(spotlightPid, Rect(s.midX() - 340, s.height() * 0.25, 680, 56),
                                                       QStringLiteral("Spotlight"), 8);
    }

    void previousInputSource()
    {
        std::optional<QString> next;
        {
            std::lock_guard guard(mutex);
            const auto current = world.workspace->currentInputSourceID();
            // A source chosen elsewhere (the menu) since the last switch makes the one before it the previous.
            if (selectedSource && current != selectedSource) previousSource = selectedSource;
            if (previousSource && previousSource != current && inputSources.contains(*previousSource)) {
                next = previousSource;
            } else {
                for (const QString& s : inputSources)
                    if (s != current) {
                        next = s;
                        break;
                    }
            }
            if (!next) return;
            previousSource = current;
            selectedSource = next;
        }
        world.workspace->setInputSourceID(next);
    }

    void lock()
    {
        {
            std::lock_guard guard(mutex);
            if (locked) return;
            locked = true;
            // What was open closes behind the lock screen.
            closeSpotlight();
            if (missionControlWindow) world.windowServer.removeWindow(*std::exchange(missionControlWindow, std::nullopt));
        }
        world.systemEvents.post(SystemEvent::screenIsLocked);
    }

    void trigger(SimSystem::Function function)
    {
        switch (function) {
        case SimSystem::Function::missionControl: toggleMissionControl(); break;
        case SimSystem::Function::showDesktop: world.windowServer.toggleShowDesktop(); break;
        case SimSystem::Function::previousInputSource: previousInputSource(); break;
        case SimSystem::Function::spotlight: toggleSpotlight(); break;
        case SimSystem::Function::lockScreen: lock(); break;
        }
    }

    // The application switcher's part of the key stage; true when it took the event.
    bool switcherStage(const Event& event, SimEventSystem::KeyStageAnswer& answer)
    {
        using What = SimEventSystem::KeyStageAnswer::What;
        const EventType type = event.type();
        const auto key = std::uint16_t(event.keyCode());
        const std::uint64_t mods = event.flags() & modifierBits;
        std::optional<int> chosen;
        {
            std::lock_guard guard(mutex);
            if (type == EventType::flagsChanged) {
                if (!switcherWindow || (mods & commandBit)) return false;
                // Command released: the chosen application comes forward.
                if (switcherChoice < int(switcherApps.size())) chosen = switcherApps[switcherChoice];
                world.windowServer.removeWindow(*std::exchange(switcherWindow, std::nullopt));
                switcherApps.clear();
            } else if (type == EventType::keyDown && key == sysKeyTab && (mods & ~shiftBit) == commandBit) {
                consumedDowns.insert(key);
                answer.what = What::consume;
                const int step = (mods & shiftBit) ? -1 : 1;
                if (!switcherWindow) {
                    switcherApps.clear();
                    for (const auto& app : world.desktop->recentApplications())
                        if (app.pid != dockPid && app.pid != spotlightPid && app.pid != windowServerPid
                            && app.pid != notificationCenterPid)
                            switcherApps.push_back(app.pid);
                    const int dock = systemApplication(dockPid, QStringLiteral("com.apple.dock"), QStringLiteral("Dock"));
                    const Rect s = screen();
                    const double width = std::max<double>(120, 120.0 * switcherApps.size());
                    switcherWindow = world.windowServer.addWindow(dock, Rect(s.midX() - width / 2, s.midY() - 70, width, 140),
                                                                  std::nullopt, 1000);
                    switcherChoice = 0;
                }
                const int count = int(switcherApps.size());
                if (count > 0) switcherChoice = ((switcherChoice + step) % count + count) % count;
                return true;
            } else if (switcherWindow && type == EventType::keyDown && key == sysKeyEscape) {
                world.windowServer.removeWindow(*std::exchange(switcherWindow, std::nullopt));
                switcherApps.clear();
                consumedDowns.insert(key);
                answer.what = What::consume;
                return true;
            } else if (switcherWindow && (type == EventType::keyDown || type == EventType::keyUp)) {
                // The open switcher takes the other keys.
                answer.what = What::consume;
                return true;
            } else {
                return false;
            }
        }
        if (chosen) world.desktop->activate(*chosen);
        return false;  // the release itself goes on
    }

    // The hot-key stage (on the event stream).
    void stage(const Event& event, SimEventSystem::KeyStageAnswer& answer)
    {
        using What = SimEventSystem::KeyStageAnswer::What;
        if (answer.what != What::pass) return;
        const EventType type = event.type();
        const auto key = std::uint16_t(event.keyCode());
        {
            std::lock_guard guard(mutex);
            if (locked) {
                answer.what = What::consume;
                return;
            }
            if (type == EventType::keyUp && consumedDowns.erase(key)) {
                answer.what = What::consume;
                return;
            }
        }
        if (switcherStage(event, answer)) return;
        if (type == EventType::keyDown && event.integerValueField(EventField::keyboardEventAutorepeat) == 0) {
            const std::uint64_t mods = event.flags() & modifierBits;
            std::optional<SimSystem::Function> hit;
            if (key == lockKeys.key && mods == lockKeys.modifiers) hit = SimSystem::Function::lockScreen;
            const auto table = world.preferences.stored(QStringLiteral("com.apple.symbolichotkeys"),
                                                        QStringLiteral("AppleSymbolicHotKeys"));
            for (const auto& shortcut : systemShortcuts) {
                if (hit) break;
                const auto hotKey = readEntry(table, shortcut);
                if (hotKey && hotKey->key == key && hotKey->modifiers == mods) hit = shortcut.function;
            }
            if (hit) {
                {
                    std::lock_guard guard(mutex);
                    consumedDowns.insert(key);
                }
                trigger(*hit);
                answer.what = What::consume;
                return;
            }
        }
        // An open Mission Control, then an open Spotlight, takes the keys; Esc closes it.
        std::lock_guard guard(mutex);
        const bool escape = type == EventType::keyDown && key == sysKeyEscape;
        if (missionControlWindow) {
            answer.what = What::redirect;
            answer.pid = dockPid;
            if (escape) {
                world.windowServer.removeWindow(*std::exchange(missionControlWindow, std::nullopt));
                consumedDowns.insert(key);  // its key-up goes nowhere either
            }
            return;
        }
        if (spotlightSearching) {
            answer.what = What::redirect;
            answer.pid = spotlightPid;
            if (escape) {
                closeSpotlight();
                consumedDowns.insert(key);
            }
            return;
        }
    }

    void dockNotification(const QString& name)
    {
        {
            std::lock_guard guard(mutex);
            dockNotifications.push_back(name);
        }
        if (name == QLatin1String("com.apple.showdesktop.awake"))
            trigger(SimSystem::Function::showDesktop);
        else if (name == QLatin1String("com.apple.expose.awake"))
            trigger(SimSystem::Function::missionControl);
    }

    // The private function of a symbol, as a std::function holding this state weakly.
    std::any function(const QString& symbol)
    {
        std::weak_ptr<State> weak = weak_from_this();
        if (symbol == QLatin1String("CoreDockSendNotification"))
            return PrivateFunctions::CoreDockSendNotification([weak](const QString& name, int) {
                if (auto s = weak.lock()) s->dockNotification(name);
            });
        if (symbol == QLatin1String("SACLockScreenImmediate"))
            return PrivateFunctions::SACLockScreenImmediate([weak] {
                if (auto s = weak.lock()) s->lock();
            });
        if (symbol == QLatin1String("TISSetRomanSwitchState"))
            return PrivateFunctions::TISSetRomanSwitchState([weak](bool on) {
                if (auto s = weak.lock()) {
                    std::lock_guard guard(s->mutex);
                    s->romanSwitch = on;
                }
            });
        if (symbol == QLatin1String("IOHIDEventSystemClientCreate"))
            return PrivateFunctions::IOHIDEventSystemClientCreate([weak](const void*) -> std::shared_ptr<HIDEventSystemClient> {
                auto s = weak.lock();
                return s ? s->world.hidEventSystem.createFullClient() : nullptr;
            });
        if (symbol == QLatin1String("CGSMainConnectionID"))
            return PrivateFunctions::CGSMainConnectionID([] { return SimWindowServer::mainConnection; });
        if (symbol == QLatin1String("CGSGetCursorScale"))
            return PrivateFunctions::CGSGetCursorScale([weak](std::int32_t connection, float* scale) {
                auto s = weak.lock();
                // The desktop's own live cursor size, where it has one the program may change.
                if (s && s->world.cursorScaleFacility)
                    if (const auto now = s->world.cursorScaleFacility->scale()) {
                        if (connection != SimWindowServer::mainConnection || !scale) return SimWindowServer::illegalArgument;
                        *scale = float(*now);
                        return std::int32_t(0);
                    }
                return s ? s->world.windowServer.getCursorScale(connection, scale) : SimWindowServer::illegalArgument;
            });
        if (symbol == QLatin1String("CGSSetCursorScale"))
            return PrivateFunctions::CGSSetCursorScale([weak](std::int32_t connection, float scale) {
                auto s = weak.lock();
                if (s && s->world.cursorScaleFacility && s->world.cursorScaleFacility->scale()) {
                    if (connection != SimWindowServer::mainConnection) return SimWindowServer::illegalArgument;
                    return s->world.cursorScaleFacility->setScale(double(scale)) ? std::int32_t(0)
                                                                                 : SimWindowServer::illegalArgument;
                }
                return s ? s->world.windowServer.setCursorScale(connection, scale) : SimWindowServer::illegalArgument;
            });
        return {};
    }
};

namespace SimSystemTables {

// Where each private symbol lives: a library path, or empty for the running process.
QString homeOf(const QString& symbol)
{
    static const std::map<QString, QString> homes{
        {QStringLiteral("CoreDockSendNotification"), dockPath}, {QStringLiteral("SACLockScreenImmediate"), loginPath},
        {QStringLiteral("TISSetRomanSwitchState"), carbonPath}, {QStringLiteral("IOHIDEventSystemClientCreate"), iokitPath},
        {QStringLiteral("CGSMainConnectionID"), QString()},     {QStringLiteral("CGSGetCursorScale"), QString()},
        {QStringLiteral("CGSSetCursorScale"), QString()},
    };
    auto it = homes.find(symbol);
    return it == homes.end() ? QStringLiteral("\n") : it->second;  // "\n": no such symbol anywhere
}

}  // namespace SimSystemTables

SimSystem::SimSystem(SimWorld& world) : d(std::make_shared<State>(world))
{
    m_keyStage = world.eventSystem.addKeyStage(
        [state = d.get()](const Event& event, SimEventSystem::KeyStageAnswer& answer) { state->stage(event, answer); });
    world.windowServer.setInitialCursorScale([&world] {
        const auto stored = world.preferences.stored(QStringLiteral("com.apple.universalaccess"),
                                                     QStringLiteral("mouseDriverCursorSize"));
        if (stored && stored->is_number()) {
            const double v = stored->get<double>();
            if (v >= 1 && v <= 4) return v;
        }
        return 1.0;
    });
}

SimSystem::~SimSystem()
{
    m_keyStage.cancel();
    d->world.windowServer.setInitialCursorScale({});
}

std::any SimSystem::lookup(const std::optional<QString>& library, const QString& symbol, Binding)
{
    const QString path = library.value_or(QString());
    {
        std::lock_guard guard(d->mutex);
        ++d->lookups[symbol];
        if (d->missingLibraries.count(path) || d->missingSymbols.count(symbol)) return {};
    }
    if (homeOf(symbol) != path) return {};
    return d->function(symbol);
}

void SimSystem::setLibraryPresent(const QString& path, bool present)
{
    std::lock_guard guard(d->mutex);
    if (present)
        d->missingLibraries.erase(path);
    else
        d->missingLibraries.insert(path);
}

void SimSystem::setSymbolPresent(const QString& symbol, bool present)
{
    std::lock_guard guard(d->mutex);
    if (present)
        d->missingSymbols.erase(symbol);
    else
        d->missingSymbols.insert(symbol);
}

int SimSystem::lookups(const QString& symbol) const
{
    std::lock_guard guard(d->mutex);
    auto it = d->lookups.find(symbol);
    return it == d->lookups.end() ? 0 : it->second;
}

QStringList SimSystem::dockNotifications() const
{
    std::lock_guard guard(d->mutex);
    return d->dockNotifications;
}

void SimSystem::trigger(Function function) { d->trigger(function); }

bool SimSystem::missionControlOpen() const
{
    std::lock_guard guard(d->mutex);
    return d->missionControlWindow.has_value();
}

bool SimSystem::spotlightOpen() const
{
    std::lock_guard guard(d->mutex);
    return d->spotlightSearching;
}

void SimSystem::setSpotlightDelay(Duration delay)
{
    std::lock_guard guard(d->mutex);
    d->spotlightDelay = delay;
}

bool SimSystem::screenLocked() const
{
    std::lock_guard guard(d->mutex);
    return d->locked;
}

SimSystem::SystemWindows SimSystem::showSystemWindows()
{
    std::lock_guard guard(d->mutex);
    if (d->systemWindows) return *d->systemWindows;
    SimWorld& world = d->world;
    const Rect s = d->screen();
    SystemWindows shown;
    // The window server is a process without a bundle.
    if (!d->windowServerPid || !world.desktop->application(d->windowServerPid))
        d->windowServerPid = world.desktop->launch(std::nullopt, QStringLiteral("Window Server")).pid;
    shown.windowServerPid = d->windowServerPid;
    shown.dockPid = d->systemApplication(d->dockPid, QStringLiteral("com.apple.dock"), QStringLiteral("Dock"));
    const int notificationCenter = d->systemApplication(
        d->notificationCenterPid, QStringLiteral("com.apple.notificationcenterui"), QStringLiteral("Notification Center"));
    auto& windows = world.windowServer;
    // The shield over the display is fully transparent, as the system's is.
    shown.windowServer.push_back(windows.addWindow(shown.windowServerPid, s, std::nullopt, 1000, 0));
    shown.windowServer.push_back(
        windows.addWindow(shown.windowServerPid, Rect(s.maxX() - 300, 0, 300, 200), std::nullopt, WindowLevel::mainMenu));
    shown.windowServer.push_back(
        windows.addWindow(shown.windowServerPid, Rect(s.maxX() - 120, 0, 40, 24), std::nullopt, WindowLevel::mainMenu));
    shown.notificationCenter = windows.addWindow(notificationCenter, Rect(s.maxX() - 360, 35, 350, 90),
                                                 QStringLiteral("Notification Center"), WindowLevel::normal - 1);
    shown.dock = windows.addWindow(shown.dockPid, s, std::nullopt, WindowLevel::dock);
    shown.menuBar = windows.addWindow(shown.windowServerPid, Rect(s.minX(), s.minY(), s.width(), 25), QStringLiteral("Menubar"),
                                      WindowLevel::mainMenu);
    shown.dockBar = Rect(s.midX() - 300, s.maxY() - 70, 600, 66);
    shown.dockList = world.accessibility.addElement(world.accessibility.application(shown.dockPid), QStringLiteral("AXList"),
                                                    {{QStringLiteral("AXFrame"), AXValue::rect(shown.dockBar)}});
    // What they show: the Dock's window is transparent but for its bar; the menu bar is a light strip.
    QImage dockFace(int(s.width()), int(s.height()), QImage::Format_ARGB32_Premultiplied);
    dockFace.fill(Qt::transparent);
    {
        QPainter p(&dockFace);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bar = shown.dockBar.offsetBy(-s.minX(), -s.minY()).toQRectF();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawRoundedRect(bar, 16, 16);
        for (int i = 0; i < 8; ++i) {
            p.setBrush(QColor::fromHsv(i * 45, 160, 230));
            p.drawRoundedRect(QRectF(bar.x() + 14 + i * 72, bar.y() + 8, 50, 50), 11, 11);
        }
    }
    world.screenCapture.setContent(shown.dock, dockFace);
    QImage menuFace(int(s.width()), 25, QImage::Format_ARGB32_Premultiplied);
    menuFace.fill(QColor(246, 246, 246, 235));
    world.screenCapture.setContent(shown.menuBar, menuFace);
    d->systemWindows = shown;
    return shown;
}

void SimSystem::unlock()
{
    {
        std::lock_guard guard(d->mutex);
        if (!d->locked) return;
        d->locked = false;
    }
    d->world.systemEvents.post(SystemEvent::screenIsUnlocked);
}

void SimSystem::setInputSources(QStringList sources)
{
    std::lock_guard guard(d->mutex);
    d->inputSources = std::move(sources);
}

std::optional<bool> SimSystem::romanSwitchState() const
{
    std::lock_guard guard(d->mutex);
    return d->romanSwitch;
}

std::optional<std::pair<std::vector<int>, int>> SimSystem::switcher() const
{
    std::lock_guard guard(d->mutex);
    if (!d->switcherWindow) return std::nullopt;
    return std::pair{d->switcherApps, d->switcherChoice};
}
