#include "Platform/Host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Base/ThreadPriority.h"
#include "Platform/Accessibility.h"
#include "Platform/ApplicationControl.h"
#include "Platform/DesktopActions.h"
#include "Platform/DesktopKeys.h"
#include "Platform/Linux/AtSpiClient.h"
#include "Platform/Linux/AvahiServiceDiscovery.h"
#include "Platform/Linux/FileUserDefaults.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/DrmGraphicsAccelerators.h"
#include "Platform/Linux/HwmonSensorBus.h"
#include "Platform/Linux/LinuxDesktopActions.h"
#include "Platform/Linux/LinuxDesktopPlaces.h"
#include "Platform/Linux/LinuxFileManager.h"
#include "Platform/Linux/CursorThemeCursors.h"
#include "Platform/Linux/MachineIdFile.h"
#include "Platform/Linux/NoHapticFeedback.h"
#include "Platform/Linux/QtAudioOutput.h"
#include "Platform/MachineIdentity.h"
#include "Platform/Linux/ProcHostStatistics.h"
#include "Platform/Linux/LinuxVolumes.h"
#include "Platform/Linux/LinuxNetworkInterfaces.h"
#include "Platform/Linux/FilePreferenceStorage.h"
#include "Platform/Linux/InotifyFileSystemEvents.h"
#include "Platform/Linux/LinuxLoginItem.h"
#include "Platform/Linux/LinuxNativeTiling.h"
#include "Platform/Linux/X11CursorScale.h"
#include "Platform/Linux/X11PointerDevices.h"
#include "Platform/Linux/XcbOwned.h"
#include "Platform/Linux/LogindSystemEvents.h"
#include "Platform/PasteKeys.h"
#include "Platform/Processes.h"
#include "Platform/StatusBar.h"
#include "Platform/Linux/QtDisplays.h"
#include "Platform/Linux/RandrDisplayConfiguration.h"
#include "Platform/Linux/WaylandSessionDescription.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/ClipboardOwner.h"
#include "Platform/Linux/X11EventMonitors.h"
#include "Platform/Linux/X11ClipboardReader.h"
#include "Platform/Linux/X11EventTap.h"
#include "Platform/Linux/X11Input.h"
#include "Platform/Linux/TerminalPasteKeys.h"
#include "Platform/Linux/TerminalPasteOutput.h"
#include "Platform/DesktopShortcuts.h"
#include "Platform/Linux/GlobalShortcutsPortal.h"
#include "Platform/Linux/PortalRequest.h"
#include "Platform/Linux/SwayWorkspace.h"
#include "Platform/Linux/WaylandRegistry.h"
#include "Platform/Linux/WaylandKeyboard.h"
#include "Platform/Linux/WaylandScreenCapture.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "Platform/HapticFeedback.h"
#include "Platform/ModifierKeys.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimFileDialogFixture.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/SessionAbilities.h"
#include "Platform/Sim/SimWorld.h"
#include "Platform/UserDefaults.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <vector>

namespace {

// Off X11 the program's windows live on the simulated desktop: the program that activates itself
// comes to the front there too, as the window server brings forward an application that activates.
class SimulatedDesktopActivation final : public ApplicationControl {
public:
    SimulatedDesktopActivation(ApplicationControl& real, SimDesktop& desktop) : m_real(real), m_desktop(desktop) { }
    bool isActive() const override { return m_real.isActive(); }
    void activate() override
    {
        m_desktop.activate(m_desktop.ownApplication().pid);
        m_real.activate();
    }
    void terminate() override { m_real.terminate(); }
    void showOnAllDesktops(QWindow& window) override { m_real.showOnAllDesktops(window); }
    void showAsNotice(QWindow& window) override { m_real.showAsNotice(window); }
    bool windowsComposited() const override { return m_real.windowsComposited(); }

private:
    ApplicationControl& m_real;
    SimDesktop& m_desktop;
};

// This machine: the simulated world (Linux has no session event tap, HID manager or window server
// list for us) with Qt's screens, the real clipboard and
// pointer, the user's defaults file, the desktop's URL handlers, and permissions that Linux does
// not guard granted.
class LinuxHost final : public Host {
public:
    explicit LinuxHost(LinuxHostOptions hostOptions) : m_options(hostOptions), m_world(Scheduler::system(), options(m_x11))
    {
        m_world.describe(m);
        registerMachineIdentity(m_world.services, std::make_shared<MachineIdFile>());
        // Keys are named as Linux programs name them, and read from a PC keyboard.
        registerDesktopKeys(m_world.services, DesktopKeys::Style::pc);
        // No haptic engine on this machine.
        m.hapticFeedback = &m_haptics;
        m_world.permissions.setHomeDirectory(QDir::homePath());
        m_world.permissions.setPasteboardAccessBehavior(SystemPermissions::pasteboardAlwaysAllow);
        // Linux guards none of them: granted for good.
        m_world.permissions.setUserCanChange(false);
        // Answered as 15: links show the pointing hand, as Linux users expect; native buttons get no
        // extra hover tint (the Qt style shows its own hover).
        m_world.permissions.setOperatingSystemVersion({15, 0, 0});
    }

    void start() override
    {
        // A Wayland session limits what the program may do; what it allows is said from here.
        // The program's windows are on it unless Qt draws them off any screen (offscreen, minimal).
        const QString platform = QGuiApplication::platformName();
        // Under xcb they are on it only when the X server is Xwayland: a variable left over from
        // another session (an X server of a test's own started from a Wayland desktop) is not one.
        // The environment is read first: where it names no Wayland session the server is not asked,
        // and an X11 desktop's start makes no round trip for it.
        if (!m_wayland && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
            std::optional<WaylandSessionDescription> session = WaylandSessionDescription::current();
            if (session && (platform != QLatin1String("xcb") || xServerIsXwayland())) {
                m_wayland = std::move(session);
                // What the compositor offers, from its registry (a compositor the environment does
                // not name is told by its own protocols).
                if (const auto globals = waylandGlobals(qEnvironmentVariable("WAYLAND_DISPLAY", m_wayland->display)))
                    m_wayland->addGlobals(*globals);
            }
        }
        keepWaylandPanelsFloating();
        static_cast<QtDisplays&>(*m_world.displays).start();
        // What was connected while the toolkit started, for the X11 parts below; closed again when
        // the toolkit did not start on the X server after all.
        if (m_x11Aside.valid()) {
            if (platform == QLatin1String("xcb"))
                m_x11Made = m_x11Aside.get();
            else
                m_x11Aside = {};
        }
        if (m_x11Made && m_x11Made->clipboardReader)
            startLinuxPasteboard(*m_world.pasteboard, std::move(*std::exchange(m_x11Made->clipboardReader, std::nullopt)));
        else
            startLinuxPasteboard(*m_world.pasteboard);
        // The data-control protocol names no source of a copy: it is unknown, never the program in
        // front of the simulated desktop, nor the X11 owner (Xwayland) of a Wayland client's copy.
        // Without it the compositor gives the selection to the program only while one of its own
        // windows has the focus: the program in front then is never the one that copied.
        if (const LinuxClipboardRoute route = linuxClipboardRoute(*m_world.pasteboard);
            route == LinuxClipboardRoute::waylandDataControl || route == LinuxClipboardRoute::waylandWithoutDataControl)
            services().service<ClipboardOwner>()->ask = [] { return ClipboardOwner::Answer{true, std::nullopt}; };
        // Sleep, wake, the session and the lock from logind; the simulated events never fire here.
        if (!m_logind) {
            m_logind = std::make_unique<LogindSystemEvents>();
            m_logind->start();
            m.systemEvents = m_logind.get();
        }
        if (!m_x11 && QGuiApplication::platformName() == QLatin1String("xcb")) startX11();
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) startWaylandKeys();
        // On sway the application in front is the one whose window the compositor focused, Wayland
        // client or X client alike (its process from sway's IPC): a paste from the history lands
        // there.
        if (m_wayland && !m_swayWorkspace && qEnvironmentVariableIsSet("SWAYSOCK")) {
            m_swayWorkspace = makeSwayWorkspace(qEnvironmentVariable("SWAYSOCK"), *m.workspace);
            m.workspace = m_swayWorkspace.get();
        }
        // Without a real window system the program's windows take the simulated desktop's input.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            m_world.deliverToOwnWindows(true);
            // ... and the pointer is the one the simulated event stream moves: Qt's cursor there is
            // only a stand-in that no posted mouse event moves.
            m.pointer = &m_world.pointer;
            if (m_options.simulatedApplicationsOffX11 && !m_simulatedApplications) {
                m_simulatedApplications = true;
                useSimulatedApplications(*m_world.workspace, true);
                // ... whose places are the Mac's: the Finder, Activity Monitor, System Settings.
                m.desktopPlaces = &m_world.desktopPlaces;
                m_activation = std::make_unique<SimulatedDesktopActivation>(*m.application, *m_world.desktop);
                m.application = m_activation.get();
                // The Finder runs with no window open until a folder is opened.
                if (!m_world.desktop->applicationWithBundleID(SimFinder::defaultBundleID()))
                    m_world.launch<SimFinder>()->closeWindows();
                if (m_options.fileDialogFixture) startFileDialogFixture(*m_options.fileDialogFixture);
                // The simulated machine has one USB mouse, as a typical Mac has.
                SimInputDevices::Device mouse;
                mouse.usage = 2;
                mouse.product = QStringLiteral("USB Optical Mouse");
                mouse.vendorID = 0x046D;
                mouse.productID = 0xC077;
                m_world.inputDevices.connect(mouse);
            }
        }
        // Show desktop, the overview, the lock and the input source are the desktop's own, except
        // on the simulated desktop, where its Dock answers.
        if (!m_simulatedApplications && !m_desktopActions) {
            m_desktopActions = true;
            LinuxDesktopActions::Options actions;
            actions.x11 = [this]() -> X11Connection* { return m_x11 ? &m_x11->connection() : nullptr; };
            registerDesktopActions(m_world.services, std::make_shared<LinuxDesktopActions>(std::move(actions)));
        }
        // The displays' modes through RandR on X11; elsewhere the simulated display server. Its
        // connection opens when the modes are first asked for.
        if (!m_randr && QGuiApplication::platformName() == QLatin1String("xcb")) {
            m_randr = RandrDisplayConfiguration::openOnFirstUse(qEnvironmentVariable("DISPLAY"), qtX11Connection());
            if (m_randr)
                m.displayConfiguration = m_randr.get();
            else
                Log::app().error(QStringLiteral("X 服务器没有 RandR 1.3：显示器的模式无法读取和切换"));
        }
        if (!m_screenCapture && qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) startWaylandCapture();
        if (m_wayland && !m_shortcutsPortalAsked) startDesktopShortcuts();
        // Stills of the real screen on X11, on a connection of their own opened for the first one;
        // elsewhere the simulated world draws them (the program's own windows only).
        if (!m_screenCapture && QGuiApplication::platformName() == QLatin1String("xcb")) {
            X11ScreenCapture::Options capture;
            capture.displayName = qEnvironmentVariable("DISPLAY");
            m_screenCapture = X11ScreenCapture::openOnFirstUse(capture, *m_world.displays, qtX11Connection());
            if (m_screenCapture)
                m.screenCapture = m_screenCapture.get();
            else
                Log::app().error(QStringLiteral("连不上 X 服务器：截屏只能看到程序自己的窗口"));
        }
        // What of it the program's clients for the session's protocols really do.
        if (m_wayland) {
            m_wayland->historyRuns = linuxClipboardRoute(*m_world.pasteboard) == LinuxClipboardRoute::waylandDataControl;
            m_wayland->dataControl = m_wayland->dataControl || m_wayland->historyRuns;
            m_wayland->pasteRuns = m_waylandKeyboard != nullptr;
            m_wayland->virtualKeyboard = m_wayland->virtualKeyboard || m_wayland->pasteRuns;
            // Stills read through X11 on Xwayland see no Wayland window: only a capture of the
            // session's own counts (the compositor's screen copy or the portal's screenshot).
            m_wayland->captureRuns = m_waylandCapture || (m_screenCapture != nullptr && platform != QLatin1String("xcb"));
            publishWaylandSession();
        }
    }

private:
    // Qt's own connection to the X server of DISPLAY; null off xcb.
    static xcb_connection_t* qtX11Connection()
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
    }

    // Whether the X server of DISPLAY is Xwayland: it has the XWAYLAND extension (newer servers), or
    // names its RandR outputs "XWAYLAND<n>" (every server so far). Asked on Qt's own connection to
    // it: a connection of its own would cost the start a connection setup.
    static bool xServerIsXwayland()
    {
        xcb_connection_t* c = qtX11Connection();
        if (!c || xcb_connection_has_error(c)) return false;
        static constexpr char name[] = "XWAYLAND";
        // Both questions at once, and every output's name at once: two round trips on any server.
        // A RandR request to a server without RandR would close Qt's connection: it is asked only
        // when the server has the extension (known to the connection since Qt asked).
        const xcb_query_extension_cookie_t extensionCookie = xcb_query_extension(c, std::uint16_t(sizeof name - 1), name);
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const bool askRandr = randr && randr->present && screen;
        const xcb_randr_get_screen_resources_current_cookie_t resourcesCookie
            = askRandr ? xcb_randr_get_screen_resources_current(c, screen->root)
                       : xcb_randr_get_screen_resources_current_cookie_t{0};
        const XcbOwned<xcb_query_extension_reply_t> extension{xcb_query_extension_reply(c, extensionCookie, nullptr)};
        if (extension && extension->present) {
            if (askRandr) xcb_discard_reply(c, resourcesCookie.sequence);
            return true;
        }
        const XcbOwned<xcb_randr_get_screen_resources_current_reply_t> resources{
            askRandr ? xcb_randr_get_screen_resources_current_reply(c, resourcesCookie, nullptr) : nullptr};
        if (!resources) return false;
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
        const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
        std::vector<xcb_randr_get_output_info_cookie_t> cookies;
        cookies.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) cookies.push_back(xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp));
        bool xwayland = false;
        for (const xcb_randr_get_output_info_cookie_t cookie : cookies) {
            const XcbOwned<xcb_randr_get_output_info_reply_t> info{xcb_randr_get_output_info_reply(c, cookie, nullptr)};
            if (!info) continue;
            const QByteArray output(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                    xcb_randr_get_output_info_name_length(info.get()));
            xwayland = xwayland || output.startsWith(name);
        }
        return xwayland;
    }

    // What the Wayland session allows, as the host's SessionAbilities; again whenever the
    // description learns more (the registry's globals, the portals, a client that connected).
    void publishWaylandSession() { *services().service<SessionAbilities>() = describeAbilities(*m_wayland); }

    // The file dialog self-test's fixture beside the simulated Finder.
    void startFileDialogFixture(const LinuxHostOptions::FileDialogFixture& fixture)
    {
        const QString folder = QString::fromStdString(fixture.folder);
        if (const auto record = m_world.desktop->applicationWithBundleID(SimFinder::defaultBundleID())) {
            const auto finder = std::dynamic_pointer_cast<SimFinder>(m_world.application(record->pid));
            if (finder && fixture.fromFinder) finder->show(folder);
        }
        m_world.permissions.setAutomation(SimFinder::defaultBundleID(), fixture.finderDenied
                                                                            ? SimPermissions::Automation::refused
                                                                            : SimPermissions::Automation::allowed);
        SimFileDialogFixture::launch(m_world, folder, QString::fromStdString(fixture.marker));
    }

    // On X11 the running applications, the front application, the window list and other
    // applications' windows are the real ones, read and changed through the window manager's hints.
    void startX11()
    {
        std::shared_ptr<X11Connection> connection = m_x11Made && m_x11Made->connection
                                                        ? std::move(m_x11Made->connection)
                                                        : X11Connection::open(qEnvironmentVariable("DISPLAY"));
        if (!connection) return;
        m_x11 = std::make_shared<X11Desktop>(connection, DesktopEntries::fromEnvironment());
        if (m_entryTables.valid()) m_x11->adoptEntryTables(std::move(m_entryTables));
        // A copy is credited to the program whose window owns the clipboard, not to the one in front
        // (on X11 itself: on Xwayland the compositor's clipboard answers).
        if (linuxClipboardRoute(*m_world.pasteboard) != LinuxClipboardRoute::waylandDataControl)
            services().service<ClipboardOwner>()->ask = [desktop = std::weak_ptr<X11Desktop>(m_x11),
                                                         pasteboard = std::weak_ptr<Pasteboard>(m_world.pasteboard)] {
                const auto d = desktop.lock();
                if (!d || d->connection().broken()) return ClipboardOwner::Answer{};
                // The owner of the change being recorded, which a later copy may have replaced since.
                const auto board = pasteboard.lock();
                const auto app = d->clipboardOwnerApplication(board ? linuxClipboardChangeOwner(*board) : std::nullopt);
                return ClipboardOwner::Answer{true, app ? app->bundleIdentifier : std::nullopt};
            };
        // The cursor size is the X cursor library's while the program runs, never a lasting system
        // setting: the Mac's pointer-size preference cannot be stored, so the size stays in the
        // program's configuration and the desktop's own comes back when the program quits.
        m_world.preferences.setUnstorable(QStringLiteral("com.apple.universalaccess"));
        auto origin = [displays = m_world.displays.get()] { return displays->qtOrigin(); };
        // What the program posts reaches the real front application.
        SimEventSystem::Output output;
        if (connection->hasXTest()) {
            // A ⌘V posted while a terminal is in front leaves as that terminal's paste key.
            TerminalPasteOutput::Environment terminals;
            terminals.frontPasteKeys = [desktop = m_x11] {
                const auto active = desktop->activeWindow();
                const auto client = active ? desktop->client(*active) : std::nullopt;
                return client ? TerminalPasteKeys::forWindowClass(client->instanceName, client->className)
                              : Workspace::PasteKeys{};
            };
            terminals.onMain = [](std::function<void()> work) { MainQueue::async(std::move(work)); };
            terminals.fillPrimarySelection = [] {
                QClipboard* board = QGuiApplication::clipboard();
                if (board && board->supportsSelection())
                    board->setText(board->text(QClipboard::Clipboard), QClipboard::Selection);
            };
            m_x11Output = makeX11EventOutput(connection, origin);
            output = TerminalPasteOutput::wrap(m_x11Output, std::move(terminals));
            m_world.eventSystem.setOutput(output);
        } else {
            Log::app().error(QStringLiteral("X 服务器没有 XTEST 扩展：程序发送的按键和鼠标事件到不了其他应用程序"));
        }
        startInput(*connection, origin, std::move(output));
        m_x11Workspace = makeX11Workspace(m_x11, *m_world.workspace);
        m_x11WindowServer = makeX11WindowServer(m_x11, [displays = m_world.displays.get()] { return displays->qtOrigin(); });
        // The elements inside other applications' windows, from the desktop's accessibility bus.
        QString why;
        std::shared_ptr<AtSpiClient> atspi = AtSpiClient::connect(&why, displayAccessibilityBus(*connection));
        if (!atspi) Log::app().notice(QStringLiteral("没有辅助功能总线（%1）：其他应用程序只在窗口一级可见").arg(why));
        m_x11Accessibility = makeX11Accessibility(
            m_x11, m_world.accessibility, [displays = m_world.displays.get()] { return displays->qtOrigin(); },
            [windows = &m_world.windowServer](std::uint32_t number) -> std::optional<std::uint32_t> {
                // The program's windows by Qt's numbering are read on the main thread only.
                if (!MainQueue::isCurrent()) return std::nullopt;
                QWindow* window = windows->ownWindow(number);
                if (!window) return std::nullopt;
                return static_cast<std::uint32_t>(window->winId());
            },
            std::move(atspi));
        m.workspace = m_x11Workspace.get();
        m.windowServer = m_x11WindowServer.get();
        m.accessibility = m_x11Accessibility.get();
    }

    // On a Wayland session the keys the program posts (a paste's Ctrl+V) reach the application in
    // front through the compositor's virtual keyboard: XTEST on Xwayland reaches only X clients.
    // A terminal in front (by the active window's application id) gets its own paste keys. Mouse
    // events still go where they went (to X clients through XTEST, if at all).
    void startWaylandKeys()
    {
        WaylandKeyboard::Missing missing = WaylandKeyboard::Missing::none;
        m_waylandKeyboard = WaylandKeyboard::open(qEnvironmentVariable("WAYLAND_DISPLAY"), &missing);
        if (!m_waylandKeyboard) {
            if (missing != WaylandKeyboard::Missing::noCompositor)
                Log::app().notice(
                    QStringLiteral("这个 Wayland 会话不让程序向其他应用程序发送按键：粘贴时条目放在剪贴板上，由用户自己粘贴"));
            return;
        }
        m_world.eventSystem.setOutput(makeWaylandPasteOutput(m_waylandKeyboard, m_x11Output));
    }

    // On a Wayland session the screen comes from the compositor's screen copy, else from the desktop
    // portal's Screenshot; Xwayland's root holds no Wayland window.
    void startWaylandCapture()
    {
        WaylandScreencopy::Missing missing = WaylandScreencopy::Missing::none;
        std::shared_ptr<WaylandScreencopy> copy = WaylandScreencopy::open(qEnvironmentVariable("WAYLAND_DISPLAY"), &missing);
        if (copy) {
            auto lock = std::make_shared<std::mutex>();
            m_screenCapture = std::make_unique<WaylandScreenCapture>(
                [copy, lock] {
                    std::lock_guard guard(*lock);
                    return copy->grab(std::chrono::seconds(5));
                },
                true, *m_world.displays);
        } else if (missing == WaylandScreencopy::Missing::noScreencopy) {
            const QDBusConnection bus = QDBusConnection::sessionBus();
            bool screenshot = bus.isConnected()
                              && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value();
            // The portal runs for every desktop; it has a Screenshot only where the desktop's backend does.
            if (const auto interfaces = screenshot ? desktopPortalInterfaces(bus, std::chrono::seconds(2)) : std::nullopt) {
                if (m_wayland) m_wayland->addPortals(*interfaces);
                screenshot = interfaces->contains(QStringLiteral("org.freedesktop.portal.Screenshot"));
            }
            if (!screenshot) {
                Log::capture().error(
                    QStringLiteral("这个 Wayland 会话既没有屏幕复制协议，也没有桌面门户的截屏：截屏只能看到程序自己的窗口"));
                return;
            }
            // The user may be asked by the desktop: its answer is waited for.
            m_screenCapture = std::make_unique<WaylandScreenCapture>(
                [] { return portalScreenshot(QDBusConnection::sessionBus(), std::chrono::minutes(2)); }, false,
                *m_world.displays);
        } else {
            return;
        }
        m.screenCapture = m_screenCapture.get();
        m_waylandCapture = true;
    }

    // On a Wayland session the program's commands can be the desktop's own shortcuts, through the
    // GlobalShortcuts portal where the desktop offers it: once its session is open, binding is
    // offered to the program; a bind asked for before that waits for it.
    void startDesktopShortcuts()
    {
        m_shortcutsPortalAsked = true;
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value())
            return;
        auto shortcuts = services().service<DesktopShortcuts>();
        auto pending = std::make_shared<
            std::vector<std::pair<std::vector<DesktopShortcuts::Shortcut>, DesktopShortcuts::BindCompletion>>>();
        auto portal = std::make_shared<std::unique_ptr<GlobalShortcutsPortal>>();
        auto opened = std::make_shared<bool>(false);
        const auto bindNow = [portal, this](std::vector<DesktopShortcuts::Shortcut> asked,
                                            DesktopShortcuts::BindCompletion completion) {
            if (!*portal) return completion(std::nullopt, QStringLiteral("the desktop offers no shortcut session"));
            std::vector<GlobalShortcutsPortal::Shortcut> list;
            for (const auto& s : asked) list.push_back({s.id, s.description, {}});
            (*portal)->bind(list,
                            [completion, this](std::optional<std::vector<GlobalShortcutsPortal::Bound>> bound, QString why) {
                                if (!bound) return completion(std::nullopt, why);
                                std::vector<DesktopShortcuts::Bound> out;
                                for (const auto& b : *bound) out.push_back({b.id, b.triggerDescription});
                                if (m_wayland) {
                                    m_wayland->shortcutsRun = true;
                                    publishWaylandSession();
                                }
                                completion(std::move(out), {});
                            });
        };
        shortcuts->bind = [pending, opened, bindNow](std::vector<DesktopShortcuts::Shortcut> asked,
                                                     DesktopShortcuts::BindCompletion completion) {
            if (*opened) return bindNow(std::move(asked), std::move(completion));
            pending->emplace_back(std::move(asked), std::move(completion));
        };
        GlobalShortcutsPortal::open(bus, [pending, opened, portal, weak = std::weak_ptr<DesktopShortcuts>(shortcuts),
                                          bindNow](std::unique_ptr<GlobalShortcutsPortal> p, QString why) {
            if (!p)
                Log::app().notice(
                    QStringLiteral("桌面门户没有全局快捷键（%1）：请在桌面自己的键盘设置里绑定程序的命令行").arg(why));
            *portal = std::move(p);
            *opened = true;
            if (*portal)
                (*portal)->setActivated([weak](const QString& id) {
                    const auto shortcuts = weak.lock();
                    if (shortcuts && shortcuts->activated) shortcuts->activated(id);
                });
            for (auto& [asked, completion] : std::exchange(*pending, {})) bindNow(std::move(asked), std::move(completion));
        });
        m_shortcutsPortal = portal;
    }

    // The user's real keys and buttons reach the taps through XInput 2; what the program itself
    // sends through XTEST is known when it comes back and never re-enters. A press of a claimed
    // combination waits for the taps: passed on unchanged it is replayed, otherwise kept from its
    // application (a replacement the taps made goes out through XTEST). The keyboards and mice are
    // the device list's. Input monitoring is granted exactly when the server has XInput 2;
    // Accessibility stays granted (the program's own windows and other applications' elements
    // answer without it being asked for), so without XInput 2 the tap stays the simulated one.
    void startInput(X11Connection& connection, std::function<Point()> origin, SimEventSystem::Output output)
    {
        std::shared_ptr<X11EventTap> tap = m_x11Made && m_x11Made->tap
                                               ? X11EventTap::open(std::move(*std::exchange(m_x11Made->tap, std::nullopt)),
                                                                   std::move(origin))
                                               : X11EventTap::open(qEnvironmentVariable("DISPLAY"), std::move(origin));
        m_world.permissions.setInputMonitoring(tap != nullptr);
        // The mouse and keyboard monitors see the tap's raw events (nothing without it).
        m_eventMonitors = std::make_unique<X11EventMonitors>(tap, [desktop = m_x11](std::uint32_t window) -> std::optional<int> {
            const auto client = desktop ? desktop->client(window) : std::nullopt;
            if (!client || client->pid == 0) return std::nullopt;
            return client->pid;
        });
        m.eventMonitors = m_eventMonitors.get();
        if (!tap) return;
        connection.setFakeInputObserver([weak = std::weak_ptr<X11EventTap>(tap)](std::uint8_t type, std::uint8_t detail) {
            if (const auto t = weak.lock()) t->ownInputSent(type, detail);
        });
        tap->setSink([events = &m_world.eventSystem, output](const Event& event, X11EventTap::Answer answer) {
            events->realInput(event, [event, answer, output](std::optional<Event> result) {
                if (result && output && !isAlreadyDelivered(event)) {
                    Event same = *result;
                    same.setTimestamp(event.timestamp());
                    if (!(same == event)) output(*result);
                }
                answer(std::move(result));
            });
        });
        m_inputDevices = tap->makeInputDevices();
        m.inputDevices = m_inputDevices.get();
        m.rawInput = tap.get();
        m_tap = std::move(tap);
    }

    // The accessibility bus the desktop's launcher announces on the X root window (AT_SPI_BUS),
    // which applications on this display join before asking the session bus.
    static QString displayAccessibilityBus(const X11Connection& connection)
    {
        // Atoms are the server's: interned through Qt's own connection to it.
        xcb_connection_t* c = qtX11Connection();
        if (!c) return {};
        static const char name[] = "AT_SPI_BUS";
        const XcbOwned<xcb_intern_atom_reply_t> atom{
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(sizeof name - 1), name), nullptr)};
        if (!atom) return {};
        const xcb_atom_t property = atom->atom;
        if (property == XCB_ATOM_NONE) return {};
        const auto value = connection.property(connection.root(), property, 4096);
        if (!value || value->format != 8) return {};
        return X11Connection::latin1Text(value->data);
    }

    // `x11` is read when used: the connection opens at start.
    static SimWorld::Options options(const std::shared_ptr<X11Desktop>& x11)
    {
        SimWorld::Options o;
        o.userDefaults = std::make_unique<FileUserDefaults>(FileUserDefaults::defaultPath());
        // What the program stores in the system's preferences survives a restart, as on a Mac.
        o.preferenceStorage = std::make_unique<FilePreferenceStorage>(FilePreferenceStorage::defaultFolder());
        o.displays = std::make_unique<QtDisplays>();
        o.pasteboard = makeLinuxPasteboard();
        o.workspace = [](std::shared_ptr<SimDesktop> desktop) { return makeLinuxWorkspace(std::move(desktop)); };
        o.pointer = makeLinuxPointer;
        o.modifierKeys = makeLinuxModifierKeys;
        // The running program keeps only the last few events each application received.
        o.receivedLimit = 64;
        o.loginItem = std::make_unique<LinuxLoginItem>(LinuxLoginItem::defaultOptions());
        o.processes = makeLinuxProcesses();
        o.statusBar = makeLinuxStatusBar();
        o.fileManager = std::make_unique<LinuxFileManager>(LinuxFileManager::environmentLayout());
        // The file manager and system monitor by the desktop entries; no privacy switches.
        o.desktopPlaces = LinuxDesktopPlaces::fromEnvironment();
        o.volumes = std::make_unique<LinuxVolumes>();
        o.fileSystemEvents = std::make_unique<InotifyFileSystemEvents>(Scheduler::system());
        o.appleEvents = makeLinuxAppleEvents();
        // Processor and memory from /proc, graphics load from the DRM cards that publish one,
        // temperatures and fans from the hardware monitors.
        o.hostStatistics = std::make_unique<ProcHostStatistics>();
        o.graphicsAccelerators = std::make_unique<DrmGraphicsAccelerators>();
        o.sensorBus = std::make_unique<HwmonSensorBus>();
        // The interface list from the kernel.
        o.networkInterfaces = std::make_unique<LinuxNetworkInterfaces>();
        // DNS-SD through the Avahi daemon, when one runs (or starts later).
        o.serviceDiscovery = std::make_unique<AvahiServiceDiscovery>(Scheduler::system());
        // The pointer pictures of the X cursor theme in use.
        o.cursors = std::make_unique<CursorThemeCursors>(
            std::function<CursorThemeCursors::Options()>(CursorThemeCursors::fromEnvironment));
        // Sound through Qt Multimedia's default output device.
        o.audioOutput = makeQtAudioOutput();
        o.application = makeLinuxApplicationControl([&x11]() -> X11Connection* { return x11 ? &x11->connection() : nullptr; });
        // Pointer acceleration acts on the X server's pointing devices where there is one.
        o.hidClient = [&x11]() -> std::shared_ptr<HIDEventSystemClient> {
            if (!x11) return nullptr;
            return makeX11PointerClient([&x11]() -> X11Connection* { return x11 ? &x11->connection() : nullptr; });
        };
        // The live cursor's size is the X cursor library's.
        o.cursorScale = [&x11](SimWorld& world) -> std::unique_ptr<LiveCursorScale> {
            X11CursorScale::Options cursor;
            cursor.connection = [&x11]() -> X11Connection* { return x11 ? &x11->connection() : nullptr; };
            cursor.processes = world.processesFacility.get();
            cursor.gnome = qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
            return std::make_unique<X11CursorScale>(std::move(cursor));
        };
        // The system's edge tiling is the window manager's.
        o.systemTiling = [&x11](SimWorld& world) -> std::unique_ptr<SystemTiling> {
            LinuxNativeTiling::Options tiling;
            tiling.windowManagerName = [&x11]() -> std::optional<QString> {
                if (!x11) return std::nullopt;
                return x11->connection().windowManagerName();
            };
            tiling.openboxConfigFile = [&x11]() -> std::optional<QString> {
                if (!x11) return std::nullopt;
                return x11->connection().rootText(QByteArrayLiteral("_OB_CONFIG_FILE"));
            };
            tiling.desktopCount = [&x11]() -> std::optional<std::uint32_t> {
                if (!x11) return std::nullopt;
                return x11->connection().numberOfDesktops();
            };
            tiling.processes = world.processesFacility.get();
            tiling.reconfigureKWin = [] {
                QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                                                   QStringLiteral("org.kde.KWin"), QStringLiteral("reconfigure"));
                return QDBusConnection::sessionBus().call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
            };
            return std::make_unique<LinuxNativeTiling>(std::move(tiling));
        };
        return o;
    }

    // Whether the toolkit will put the program's windows on an X server, told as it will choose its
    // platform: the first one asked for, else Wayland in a Wayland session.
    static bool toolkitWillStartOnX11()
    {
        if (!qEnvironmentVariableIsSet("DISPLAY")) return false;
        const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(';'), 0, 0);
        return platform.isEmpty() ? !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                                        && qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland")
                                  : platform.startsWith(QLatin1String("xcb"));
    }

    // Where the program's windows will be on an X server, the entry tables that identify the
    // front application are read on a thread of their own while the toolkit starts: the first
    // identification, at the start, then waits for nothing or little. A wrong guess costs only when
    // the tables are read, never what they hold.
    static std::future<X11Desktop::EntryTables> readEntryTablesAside()
    {
        if (!toolkitWillStartOnX11()) return {};
        return std::async(std::launch::async, [] {
            // Below the toolkit's start on the same cores: the tables fill the gaps where it waits
            // for the X server, and are asked for only after it.
            ThreadPriority::lowerCurrentThread(ThreadPriority::Level::background);
            return X11Desktop::readEntryTables(DesktopEntries::fromEnvironment());
        });
    }

    // The program's own connection to the X server, the event tap's and the clipboard reader's,
    // made on a thread while the toolkit starts (their round trips to the server then overlap the
    // toolkit's own). Nothing reads the tap's events until the start opens it: they wait in its
    // connection. Where the server did not answer the first, the others were not tried (none).
    struct X11Connections {
        std::unique_ptr<X11Connection> connection;
        std::optional<X11EventTap::Connected> tap;
        std::optional<std::unique_ptr<X11ClipboardReader>> clipboardReader;  // X11 only, not on Xwayland
    };
    static std::future<X11Connections> connectX11Aside()
    {
        if (!toolkitWillStartOnX11()) return {};
        return std::async(std::launch::async, [] {
            X11Connections made;
            const QString display = qEnvironmentVariable("DISPLAY");
            made.connection = X11Connection::open(display);
            if (!made.connection) return made;
            made.tap = X11EventTap::connect(display);
            if (!qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) made.clipboardReader = X11ClipboardReader::open(display);
            return made;
        });
    }

    const LinuxHostOptions m_options;
    // As it goes, waits for its thread if that still runs.
    std::future<X11Desktop::EntryTables> m_entryTables = readEntryTablesAside();
    std::future<X11Connections> m_x11Aside = connectX11Aside();
    std::optional<X11Connections> m_x11Made;  // taken at the start, each part by its user
    bool m_simulatedApplications = false;
    bool m_desktopActions = false;
    std::unique_ptr<ApplicationControl> m_activation;
    // Before the world, so that they go after the program's services (which the world holds).
    std::shared_ptr<X11Desktop> m_x11;
    // The Wayland session this runs in, if any.
    std::optional<WaylandSessionDescription> m_wayland;
    SimEventSystem::Output m_x11Output;  // XTEST, before the terminals' paste keys
    std::shared_ptr<WaylandKeyboard> m_waylandKeyboard;
    bool m_waylandCapture = false;  // stills of the Wayland session itself
    bool m_shortcutsPortalAsked = false;
    std::shared_ptr<std::unique_ptr<GlobalShortcutsPortal>> m_shortcutsPortal;  // its session, once open
    std::unique_ptr<Workspace> m_x11Workspace;
    std::unique_ptr<Workspace> m_swayWorkspace;  // over the workspace it replaced: goes first
    std::unique_ptr<WindowServer> m_x11WindowServer;
    std::unique_ptr<LogindSystemEvents> m_logind;
    std::unique_ptr<Accessibility> m_x11Accessibility;
    std::unique_ptr<InputDevices> m_inputDevices;
    std::unique_ptr<DisplayConfiguration> m_randr;
    NoHapticFeedback m_haptics;
    SimWorld m_world;
    // After the world, so that it goes first: nothing reaches the world's event stream afterwards.
    std::shared_ptr<X11EventTap> m_tap;
    // Observes the tap: goes before it.
    std::unique_ptr<EventMonitors> m_eventMonitors;
    // Reads the world's displays: goes before them.
    std::unique_ptr<ScreenCapture> m_screenCapture;
};

}  // namespace

std::unique_ptr<Host> makeLinuxHost(LinuxHostOptions options) { return std::make_unique<LinuxHost>(options); }
