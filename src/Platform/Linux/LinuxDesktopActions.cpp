#include "Platform/Linux/LinuxDesktopActions.h"

#include "Base/Log.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Linux/XcbOwned.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QRunnable>
#include <QStandardPaths>
#include <QThreadPool>

#include <xcb/xcb.h>
// The header names a member "explicit", which C++ reserves.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int busCallTimeout = 2000;  // ms, for one call to another program
constexpr int ownerTimeout = 500;  // ms, for the bus's answer whether a name has an owner (a settings page waits for it)

const QString dbusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The screen savers of the session that lock on request, in the order they are asked.
struct LockingScreenSaver {
    const char* name;
    const char* paths[2];
    const char* interface;
};
constexpr LockingScreenSaver screenSavers[] = {
    {"org.freedesktop.ScreenSaver", {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}, "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", {"/org/gnome/ScreenSaver", nullptr}, "org.gnome.ScreenSaver"},
    {"org.xfce.ScreenSaver", {"/org/xfce/ScreenSaver", nullptr}, "org.xfce.ScreenSaver"},
};

const QString gnomeShell = QStringLiteral("org.gnome.Shell");
const QString globalShortcuts = QStringLiteral("org.kde.kglobalaccel");
const QString fcitx5 = QStringLiteral("org.fcitx.Fcitx5");
const QString fcitx4 = QStringLiteral("org.fcitx.Fcitx");
const QString ibus = QStringLiteral("org.freedesktop.IBus");
const QString ibusPath = QStringLiteral("/org/freedesktop/IBus");

bool nameHasOwner(const QDBusConnection& bus, const QString& name)
{
    if (!bus.isConnected() || !bus.interface()) return false;
    // Asked of the bus itself: a name nobody owns is not started by the question.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << name;
    const QDBusMessage reply = bus.call(ask, QDBus::Block, ownerTimeout);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
}

// A call that may not start its service; the reply, or the error's text in `why`.
bool callWithoutStarting(const QDBusConnection& bus, QDBusMessage message, QString* why)
{
    message.setAutoStartService(false);
    const QDBusMessage reply = bus.call(message, QDBus::Block, busCallTimeout);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    if (why) *why = reply.errorName().isEmpty() ? QStringLiteral("没有应答") : reply.errorName();
    return false;
}

QDBusMessage busMethod(const QString& service, const QString& path, const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

}  // namespace

struct LinuxDesktopActions::Shared {
    Options options;

    ~Shared()
    {
        if (!ibusConnectionName.isEmpty()) QDBusConnection::disconnectFromBus(ibusConnectionName);
    }

    QDBusConnection session() const { return options.sessionBus ? options.sessionBus() : QDBusConnection::sessionBus(); }
    QDBusConnection system() const { return options.systemBus ? options.systemBus() : QDBusConnection::systemBus(); }

    // Off the main thread, then tells that it is over. The work holds no reference of its own:
    // the release waits for work under way and drops work not yet begun, so that nothing it was
    // given (the connection, the buses) is used once its owner has let it go.
    void later(std::function<void(Shared&)> work)
    {
        {
            std::lock_guard lock(jobsLock);
            if (released) return;
            ++jobs;
        }
        QThreadPool::globalInstance()->start([this, work = std::move(work)] {
            bool go = false;
            {
                std::lock_guard lock(jobsLock);
                go = !released;
            }
            if (go) {
                work(*this);
                if (options.finished) options.finished();
            }
            std::lock_guard lock(jobsLock);
            --jobs;
            jobsEnded.notify_all();
        });
    }
    void release()
    {
        {
            std::lock_guard lock(jobsLock);
            released = true;
            if (jobs == 0) return;
        }
        if (options.releaseWaits) options.releaseWaits();
        std::unique_lock lock(jobsLock);
        jobsEnded.wait(lock, [this] { return jobs == 0; });
    }
    std::mutex jobsLock;
    std::condition_variable jobsEnded;
    int jobs = 0;
    bool released = false;

    // ---- show desktop ----
    bool windowManagerShowsDesktop(X11Connection& x) const
    {
        const X11Connection::Atom supported = x.atom(QByteArrayLiteral("_NET_SUPPORTED"), false);
        const X11Connection::Atom showing = x.atom(QByteArrayLiteral("_NET_SHOWING_DESKTOP"), false);
        if (!supported || !showing) return false;
        const auto list = x.property(x.root(), supported, 64 * 1024);
        if (!list || list->format != 32) return false;
        const auto atoms = list->cardinals();
        return std::find(atoms.begin(), atoms.end(), showing) != atoms.end();
    }

    QString windowManager(X11Connection* x) const
    {
        const auto name = x ? x->windowManagerName() : std::nullopt;
        return name && !name->trimmed().isEmpty() ? name->trimmed() : QString();
    }

    void showDesktop()
    {
        X11Connection* x = options.x11 ? options.x11() : nullptr;
        if (!x || x->broken() || !windowManagerShowsDesktop(*x)) {
            Log::keyboard().error(QStringLiteral("显示桌面：窗口管理器不支持 _NET_SHOWING_DESKTOP"));
            return;
        }
        const X11Connection::Atom showing = x->atom(QByteArrayLiteral("_NET_SHOWING_DESKTOP"), false);
        const auto now = x->property(x->root(), showing, 4);
        const auto values = now ? now->cardinals() : std::vector<std::uint32_t>{};
        const bool shown = !values.empty() && values.front() != 0;
        // Pressed again, the windows come back, as Win+D does.
        const std::uint32_t data[5] = {shown ? 0u : 1u, 0, 0, 0, 0};
        if (!x->sendRootMessage(x->root(), showing, data))
            Log::keyboard().error(QStringLiteral("显示桌面：X 服务器没有收下请求"));
    }

    // ---- overview ----
    enum class Overview { none, gnome, kwin };
    Overview overview() const
    {
        const QDBusConnection bus = session();
        if (nameHasOwner(bus, gnomeShell)) return Overview::gnome;
        if (nameHasOwner(bus, globalShortcuts)) return Overview::kwin;
        return Overview::none;
    }

    void taskView()
    {
        const QDBusConnection bus = session();
        QString why;
        switch (overview()) {
        case Overview::gnome: {
            QDBusMessage get = busMethod(gnomeShell, QStringLiteral("/org/gnome/Shell"), dbusProperties, QStringLiteral("Get"));
            get << gnomeShell << QStringLiteral("OverviewActive");
            get.setAutoStartService(false);
            const QDBusMessage reply = bus.call(get, QDBus::Block, busCallTimeout);
            bool active = false;
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                active = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
            QDBusMessage set = busMethod(gnomeShell, QStringLiteral("/org/gnome/Shell"), dbusProperties, QStringLiteral("Set"));
            set << gnomeShell << QStringLiteral("OverviewActive") << QVariant::fromValue(QDBusVariant(!active));
            if (!callWithoutStarting(bus, set, &why))
                Log::keyboard().error(QStringLiteral("任务视图：GNOME Shell 没有打开概览（%1）").arg(why));
            return;
        }
        case Overview::kwin: {
            QDBusMessage invoke = busMethod(globalShortcuts, QStringLiteral("/component/kwin"),
                                            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
            invoke << QStringLiteral("Overview");
            if (!callWithoutStarting(bus, invoke, &why))
                Log::keyboard().error(QStringLiteral("任务视图：KWin 没有打开概览（%1）").arg(why));
            return;
        }
        case Overview::none: Log::keyboard().error(QStringLiteral("任务视图：这个桌面没有窗口概览")); return;
        }
    }

    // ---- lock ----
    void lock()
    {
        const QDBusConnection bus = session();
        QString why;
        for (const LockingScreenSaver& saver : screenSavers) {
            const QString name = QString::fromLatin1(saver.name);
            if (!nameHasOwner(bus, name)) continue;
            for (const char* path : saver.paths) {
                if (!path) break;
                if (callWithoutStarting(
                        bus,
                        busMethod(name, QString::fromLatin1(path), QString::fromLatin1(saver.interface), QStringLiteral("Lock")),
                        &why)) {
                    Log::keyboard().notice(QStringLiteral("锁屏：%1").arg(name));
                    return;
                }
            }
        }
        const QString saverWhy = why;
        const QString session = sessionPath(&why);
        if (!session.isEmpty()
            && callWithoutStarting(system(),
                                   busMethod(QStringLiteral("org.freedesktop.login1"), session,
                                             QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock")),
                                   &why)) {
            Log::keyboard().notice(QStringLiteral("锁屏：logind %1").arg(session));
            return;
        }
        Log::keyboard().error(QStringLiteral("锁不了屏幕：会话里没有屏幕保护程序%1，logind 也没有锁上（%2）")
                                  .arg(saverWhy.isEmpty() ? QString() : QStringLiteral("答应（%1）").arg(saverWhy), why));
    }

    // The session's object at logind: by this process, else by the session's id.
    QString sessionPath(QString* why) const
    {
        const QDBusConnection bus = system();
        if (!bus.isConnected()) {
            *why = QStringLiteral("连不上系统总线");
            return {};
        }
        const QString login1 = QStringLiteral("org.freedesktop.login1");
        const QString manager = QStringLiteral("/org/freedesktop/login1");
        const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
        QDBusMessage byPid = busMethod(login1, manager, managerInterface, QStringLiteral("GetSessionByPID"));
        byPid << uint(options.pid > 0 ? options.pid : QCoreApplication::applicationPid());
        QDBusMessage reply = bus.call(byPid, QDBus::Block, busCallTimeout);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return reply.arguments().constFirst().value<QDBusObjectPath>().path();
        const QString id = options.sessionID.isEmpty() ? qEnvironmentVariable("XDG_SESSION_ID") : options.sessionID;
        if (!id.isEmpty()) {
            QDBusMessage byID = busMethod(login1, manager, managerInterface, QStringLiteral("GetSession"));
            byID << id;
            reply = bus.call(byID, QDBus::Block, busCallTimeout);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                return reply.arguments().constFirst().value<QDBusObjectPath>().path();
        }
        *why = reply.errorName().isEmpty() ? QStringLiteral("找不到这个会话") : reply.errorName();
        return {};
    }

    // ---- input source ----
    QString inputMethod() const
    {
        const QDBusConnection bus = session();
        if (nameHasOwner(bus, fcitx5)) return fcitx5;
        if (nameHasOwner(bus, fcitx4)) return fcitx4;
        if (ibusEngines().size() > 1) return ibus;
        return {};
    }

    // IBus's own bus, connected once for each address it names; not connected when IBus does not
    // run.
    QDBusConnection ibusBus() const
    {
        const QString address = options.ibusAddress ? options.ibusAddress()
                                                    : LinuxDesktopActions::ibusAddress(
                                                        qEnvironmentVariable("IBUS_ADDRESS"),
                                                        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                                        machineID(), displayName());
        if (address.isEmpty()) return QDBusConnection(QString());
        std::lock_guard guard(ibusMutex);
        if (address != ibusConnectedAddress || !QDBusConnection(ibusConnectionName).isConnected()) {
            if (!ibusConnectionName.isEmpty()) QDBusConnection::disconnectFromBus(ibusConnectionName);
            ibusConnectionName = QStringLiteral("tovrane-ibus-%1-%2").arg(quintptr(this)).arg(++ibusConnections);
            ibusConnectedAddress = address;
            QDBusConnection::connectToBus(address, ibusConnectionName);
        }
        return QDBusConnection(ibusConnectionName);
    }
    mutable std::mutex ibusMutex;
    mutable QString ibusConnectionName, ibusConnectedAddress;
    mutable int ibusConnections = 0;

    static QString machineID()
    {
        for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
            QFile file(QString::fromLatin1(path));
            if (file.open(QIODevice::ReadOnly)) {
                const QString id = QString::fromLatin1(file.readLine(256)).trimmed();
                if (!id.isEmpty()) return id;
            }
        }
        return {};
    }

    // An engine's name from its description as IBus serializes it: the type's name, the
    // attachments, then the name.
    static QString engineName(const QVariant& description)
    {
        if (description.userType() != qMetaTypeId<QDBusArgument>()) return {};
        const QDBusArgument argument = description.value<QDBusArgument>();
        if (argument.currentType() != QDBusArgument::StructureType) return {};
        QString type, name;
        QVariantMap attachments;
        argument.beginStructure();
        argument >> type >> attachments >> name;
        argument.endStructure();
        return type == QLatin1String("IBusEngineDesc") ? name : QString();
    }

    // A property of IBus's object; invalid when IBus does not answer.
    QVariant ibusProperty(const QDBusConnection& bus, const QString& name) const
    {
        QDBusMessage get = busMethod(ibus, ibusPath, dbusProperties, QStringLiteral("Get"));
        get << ibus << name;
        get.setAutoStartService(false);
        const QDBusMessage reply = bus.call(get, QDBus::Block, busCallTimeout);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    }

    // The engines the user has chosen, in their order; none when IBus does not run.
    QStringList ibusEngines() const
    {
        const QDBusConnection bus = ibusBus();
        if (!bus.isConnected()) return {};
        const QVariant list = ibusProperty(bus, QStringLiteral("ActiveEngines"));
        QStringList names;
        if (list.userType() != qMetaTypeId<QDBusArgument>()) return names;
        const QDBusArgument array = list.value<QDBusArgument>();
        if (array.currentType() != QDBusArgument::ArrayType) return names;
        array.beginArray();
        while (!array.atEnd()) {
            QDBusVariant engine;
            array >> engine;
            const QString name = engineName(engine.variant());
            if (!name.isEmpty()) names << name;
        }
        array.endArray();
        return names;
    }

    // The next of IBus's engines after the one in use (the first when none is).
    bool switchIbusEngine(QString* why) const
    {
        const QStringList engines = ibusEngines();
        if (engines.size() < 2) {
            *why = QStringLiteral("IBus 只有一个输入法");
            return false;
        }
        const QDBusConnection bus = ibusBus();
        const QString current = engineName(ibusProperty(bus, QStringLiteral("GlobalEngine")));
        const QString next = engines.value((engines.indexOf(current) + 1) % engines.size());
        QDBusMessage set = busMethod(ibus, ibusPath, ibus, QStringLiteral("SetGlobalEngine"));
        set << next;
        if (!callWithoutStarting(bus, set, why)) return false;
        Log::keyboard().notice(
            QStringLiteral("切换输入法：IBus %1 → %2").arg(current.isEmpty() ? QStringLiteral("（无）") : current, next));
        return true;
    }

    QString displayName() const { return options.displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : options.displayName; }

    void switchInputSource()
    {
        const QString framework = inputMethod();
        QString why;
        if (framework == fcitx5) {
            if (!callWithoutStarting(session(),
                                     busMethod(fcitx5, QStringLiteral("/controller"),
                                               QStringLiteral("org.fcitx.Fcitx.Controller1"), QStringLiteral("Toggle")),
                                     &why))
                Log::keyboard().error(QStringLiteral("切换输入法：fcitx5 没有切换（%1）").arg(why));
            return;
        }
        if (framework == fcitx4) {
            if (!callWithoutStarting(session(),
                                     busMethod(fcitx4, QStringLiteral("/inputmethod"),
                                               QStringLiteral("org.fcitx.Fcitx.InputMethod"), QStringLiteral("ToggleIM")),
                                     &why))
                Log::keyboard().error(QStringLiteral("切换输入法：fcitx 没有切换（%1）").arg(why));
            return;
        }
        if (framework == ibus) {
            if (!switchIbusEngine(&why)) Log::keyboard().error(QStringLiteral("切换输入法：IBus 没有切换（%1）").arg(why));
            return;
        }
        const auto groups = keyboardGroups(displayName());
        if (!groups || groups->count < 2) {
            Log::keyboard().error(QStringLiteral("切换输入法：没有运行输入法框架，键盘也只有一种布局"));
            return;
        }
        if (!lockKeyboardGroup(displayName(), (groups->current + 1) % groups->count))
            Log::keyboard().error(QStringLiteral("切换输入法：X 服务器没有换键盘布局"));
    }
};

LinuxDesktopActions::LinuxDesktopActions(Options options) : d(std::make_shared<Shared>()) { d->options = std::move(options); }

LinuxDesktopActions::~LinuxDesktopActions() { d->release(); }

QString LinuxDesktopActions::ibusAddress(const QString& addressVariable, const QString& configHome, const QString& machineID,
                                         const QString& displayName)
{
    if (!addressVariable.isEmpty()) return addressVariable;
    if (configHome.isEmpty() || machineID.isEmpty()) return {};
    // "host:number.screen": the host ("unix" when none) and the number (0 when there is no
    // display name).
    QString host = QStringLiteral("unix"), number = QStringLiteral("0");
    if (!displayName.isEmpty()) {
        const qsizetype colon = displayName.indexOf(QLatin1Char(':'));
        if (colon < 0) return {};
        if (colon > 0) host = displayName.left(colon);
        number = displayName.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
        if (number.isEmpty() || number.contains(QLatin1Char('/'))) return {};
    }
    if (host.contains(QLatin1Char('/'))) return {};
    // The file names a bus of this user's own: kept where ibus-daemon writes it, and the address
    // is taken only from its IBUS_ADDRESS line.
    QFile file(configHome + QStringLiteral("/ibus/bus/") + machineID + QLatin1Char('-') + host + QLatin1Char('-') + number);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    for (int lines = 0; lines < 64 && !file.atEnd(); ++lines) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        if (line.startsWith(QLatin1String("IBUS_ADDRESS="))) return line.mid(13).trimmed();
    }
    return {};
}

QString LinuxDesktopActions::unavailableReason(Action action) const
{
    switch (action) {
    case Action::showDesktop: {
        X11Connection* x = d->options.x11 ? d->options.x11() : nullptr;
        if (!x || x->broken()) return QStringLiteral("这个桌面不让程序显示桌面");
        if (d->windowManagerShowsDesktop(*x)) return {};
        const QString wm = d->windowManager(x);
        return wm.isEmpty() ? QStringLiteral("窗口管理器没有“显示桌面”") : QStringLiteral("%1 没有“显示桌面”").arg(wm);
    }
    case Action::taskView: {
        if (d->overview() != Shared::Overview::none) return {};
        X11Connection* x = d->options.x11 ? d->options.x11() : nullptr;
        const QString wm = d->windowManager(x);
        return wm.isEmpty() ? QStringLiteral("这个桌面没有任务视图") : QStringLiteral("%1 没有任务视图").arg(wm);
    }
    case Action::lockScreen: return {};
    case Action::switchInputSource: {
        if (!d->inputMethod().isEmpty()) return {};
        const auto groups = keyboardGroups(d->displayName());
        if (groups && groups->count > 1) return {};
        return QStringLiteral("没有运行输入法（IBus、fcitx），键盘也只有一种布局");
    }
    }
    return {};
}

void LinuxDesktopActions::perform(Action action)
{
    switch (action) {
    case Action::showDesktop:
        d->showDesktop();
        if (d->options.finished) d->options.finished();
        return;
    case Action::taskView: d->later([](Shared& s) { s.taskView(); }); return;
    case Action::lockScreen: d->later([](Shared& s) { s.lock(); }); return;
    case Action::switchInputSource: d->later([](Shared& s) { s.switchInputSource(); }); return;
    }
}

namespace {

// A connection of its own to the display with the XKB extension in use; none when either fails.
struct XkbConnection {
    explicit XkbConnection(const QString& displayName)
    {
        const QByteArray name = displayName.toLocal8Bit();
        c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
        if (xcb_connection_has_error(c)) return;
        const XcbOwned<xcb_xkb_use_extension_reply_t> use{
            xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr)};
        ready = use && use->supported;
    }
    ~XkbConnection() { xcb_disconnect(c); }
    XkbConnection(const XkbConnection&) = delete;
    XkbConnection& operator=(const XkbConnection&) = delete;

    xcb_connection_t* c = nullptr;
    bool ready = false;
};

}  // namespace

std::optional<LinuxDesktopActions::KeyboardGroups> LinuxDesktopActions::keyboardGroups(const QString& displayName)
{
    XkbConnection x(displayName);
    if (!x.ready) return std::nullopt;
    const auto stateCookie = xcb_xkb_get_state(x.c, XCB_XKB_ID_USE_CORE_KBD);
    const auto controlsCookie = xcb_xkb_get_controls(x.c, XCB_XKB_ID_USE_CORE_KBD);
    const XcbOwned<xcb_xkb_get_state_reply_t> state{xcb_xkb_get_state_reply(x.c, stateCookie, nullptr)};
    const XcbOwned<xcb_xkb_get_controls_reply_t> controls{xcb_xkb_get_controls_reply(x.c, controlsCookie, nullptr)};
    if (!state || !controls) return std::nullopt;
    return KeyboardGroups{controls->numGroups, state->lockedGroup};
}

bool LinuxDesktopActions::lockKeyboardGroup(const QString& displayName, int group)
{
    if (group < 0 || group > 3) return false;
    XkbConnection x(displayName);
    if (!x.ready) return false;
    const auto cookie = xcb_xkb_latch_lock_state_checked(x.c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, std::uint8_t(group), 0, 0, 0);
    const XcbOwned<xcb_generic_error_t> error{xcb_request_check(x.c, cookie)};
    return !error;
}
