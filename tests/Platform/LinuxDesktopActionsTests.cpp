// The desktop's own lock, overview and input source switch, against stand-ins of the programs that
// answer them (screen savers, logind, GNOME Shell, KWin's global shortcuts, fcitx) on the test's own
// bus, which serves as the session's and the system's bus alike, and of IBus on a second bus of the
// test's, as IBus has a bus of its own. Only the stand-ins a case starts
// own their names, so each case shows which program is asked and that the others are not.

#include "Platform/Linux/LinuxDesktopActions.h"

#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using test_wait::waitUntil;

namespace {

// One object of a stand-in program: answers every call on its path, noting "interface.method" and
// the first argument, with what `answer` gives (nothing by default).
class StandInObject final : public QDBusVirtualObject {
public:
    std::function<QVariantList(const QDBusMessage&)> answer;

    QStringList calls() const
    {
        std::lock_guard guard(m_mutex);
        return m_calls;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        {
            std::lock_guard guard(m_mutex);
            QString call = message.interface() + QLatin1Char('.') + message.member();
            if (!message.arguments().isEmpty()) call += QLatin1Char(' ') + message.arguments().constFirst().toString();
            m_calls.push_back(call);
        }
        connection.send(message.createReply(answer ? answer(message) : QVariantList{}));
        return true;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

// A stand-in program: a connection of its own that owns `name` and serves objects by path.
class StandIn {
public:
    StandIn(const QString& address, const QString& name) : m_connectionName(QStringLiteral("standin-") + name)
    {
        m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_connectionName));
        ok = m_connection->isConnected() && m_connection->registerService(name);
    }
    ~StandIn()
    {
        for (const auto& [path, object] : m_objects) m_connection->unregisterObject(path);
        m_connection.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    StandInObject& object(const QString& path)
    {
        auto& slot = m_objects[path];
        if (!slot) {
            slot = std::make_unique<StandInObject>();
            m_connection->registerVirtualObject(path, slot.get());
        }
        return *slot;
    }
    bool ok = false;

private:
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_connection;
    std::map<QString, std::unique_ptr<StandInObject>> m_objects;
};

const QString sessionObject = QStringLiteral("/org/freedesktop/login1/session/_37");

class LinuxDesktopActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        const auto started = bus.start(&why);
        if (!started) {
            if (why.contains(QLatin1String("not installed"))) GTEST_SKIP() << why.toStdString();
            FAIL() << why.toStdString();
        }
        address = *started;
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        actions.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop-actions-client"));
        bus.stop();
    }

    LinuxDesktopActions& make(const QString& ibusAddress = {})
    {
        LinuxDesktopActions::Options options;
        const QString at = address;
        options.sessionBus = [at] { return QDBusConnection::connectToBus(at, QStringLiteral("desktop-actions-client")); };
        options.ibusAddress = [ibusAddress] { return ibusAddress; };
        options.systemBus = options.sessionBus;
        options.pid = 4242;
        options.displayName = QStringLiteral(":nonexistent");  // no keyboard groups to fall back on
        options.finished = [done = finished] { ++*done; };
        actions = std::make_unique<LinuxDesktopActions>(std::move(options));
        return *actions;
    }
    void performAndWait(DesktopActions::Action action)
    {
        const int before = *finished;
        actions->perform(action);
        ASSERT_TRUE(waitUntil([&] { return *finished > before; }));
    }

    // logind: the manager finds this process's session, whose object takes the lock.
    StandInObject& startLogind(std::unique_ptr<StandIn>& logind)
    {
        logind = std::make_unique<StandIn>(address, QStringLiteral("org.freedesktop.login1"));
        EXPECT_TRUE(logind->ok);
        logind->object(QStringLiteral("/org/freedesktop/login1")).answer = [](const QDBusMessage& m) {
            return QVariantList{QVariant::fromValue(QDBusObjectPath(sessionObject))};
        };
        return logind->object(sessionObject);
    }

    PrivateSessionBus bus;
    QString address;
    std::shared_ptr<std::atomic<int>> finished = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<LinuxDesktopActions> actions;
};

}  // namespace

// Released while a lock runs off the main thread, the actions wait for it and drop what has not
// begun: no bus is asked for once the release has come back. The lock is held at its first ask
// until the release waits for it, or until the release has come back without waiting.
TEST_F(LinuxDesktopActionsTest, AReleaseWaitsForTheWorkUnderWayAndNothingAsksForABusAfterwards)
{
    std::atomic<bool> entered{false}, releaseWaits{false}, releaseReturned{false}, released{false};
    std::atomic<int> asksAfterRelease{0};
    LinuxDesktopActions::Options options;
    const QString at = address;
    options.sessionBus = [&, at] {
        asksAfterRelease += released;
        if (!entered.exchange(true)) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!releaseWaits && !releaseReturned && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
        return QDBusConnection::connectToBus(at, QStringLiteral("desktop-actions-client"));
    };
    options.systemBus = [&, at] {
        asksAfterRelease += released;
        return QDBusConnection::connectToBus(at, QStringLiteral("desktop-actions-client"));
    };
    options.pid = 4242;
    options.releaseWaits = [&] { releaseWaits = true; };
    actions = std::make_unique<LinuxDesktopActions>(std::move(options));
    actions->perform(DesktopActions::Action::lockScreen);
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    actions->perform(DesktopActions::Action::lockScreen);  // not begun before the release
    actions.reset();
    released = true;
    releaseReturned = true;
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(releaseWaits);
    EXPECT_EQ(asksAfterRelease.load(), 0);
}

TEST_F(LinuxDesktopActionsTest, LockAsksTheRunningScreenSaverElseTheSessionAtLogindElseSaysWhy)
{
    struct Case {
        const char* saver;  // the screen saver that runs, if any
        const char* path;
        bool logind;
        const char* expectSaver;  // the call the saver gets
        bool expectLogindLock;
    } cases[] = {
        {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", true, "org.freedesktop.ScreenSaver.Lock", false},
        {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", true, "org.xfce.ScreenSaver.Lock", false},
        {nullptr, nullptr, true, nullptr, true},
        {nullptr, nullptr, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saver ? c.saver : (c.logind ? "logind only" : "nothing"));
        LogCapture log;
        std::unique_ptr<StandIn> saver, logind;
        StandInObject* saverObject = nullptr;
        StandInObject* session = nullptr;
        if (c.saver) {
            saver = std::make_unique<StandIn>(address, QString::fromLatin1(c.saver));
            ASSERT_TRUE(saver->ok);
            saverObject = &saver->object(QString::fromLatin1(c.path));
        }
        if (c.logind) session = &startLogind(logind);
        make();
        EXPECT_TRUE(actions->unavailableReason(DesktopActions::Action::lockScreen).isEmpty());
        performAndWait(DesktopActions::Action::lockScreen);

        if (c.expectSaver) {
            EXPECT_EQ(saverObject->calls(), QStringList{QString::fromLatin1(c.expectSaver)});
        }
        if (session) {
            EXPECT_EQ(session->calls(),
                      c.expectLogindLock ? QStringList{QStringLiteral("org.freedesktop.login1.Session.Lock")} : QStringList{});
        }
        if (logind && c.expectLogindLock) {
            EXPECT_EQ(logind->object(QStringLiteral("/org/freedesktop/login1")).calls(),
                      QStringList{QStringLiteral("org.freedesktop.login1.Manager.GetSessionByPID 4242")});
        }
        EXPECT_EQ(log.count(QStringLiteral("锁不了屏幕")), c.saver || c.logind ? 0 : 1);
        QThreadPool::globalInstance()->waitForDone();
        actions.reset();
    }
}

TEST_F(LinuxDesktopActionsTest, TheOverviewIsGnomeShellsOrKWinsAndNotOfferedWhereThereIsNone)
{
    {
        SCOPED_TRACE("GNOME Shell");
        StandIn shell(address, QStringLiteral("org.gnome.Shell"));
        ASSERT_TRUE(shell.ok);
        auto active = std::make_shared<std::atomic<bool>>(false);
        StandInObject& object = shell.object(QStringLiteral("/org/gnome/Shell"));
        object.answer = [active](const QDBusMessage& m) -> QVariantList {
            if (m.member() == QLatin1String("Get")) return {QVariant::fromValue(QDBusVariant(active->load()))};
            if (m.member() == QLatin1String("Set") && m.arguments().size() == 3)
                *active = qvariant_cast<QDBusVariant>(m.arguments().at(2)).variant().toBool();
            return {};
        };
        make();
        EXPECT_TRUE(actions->unavailableReason(DesktopActions::Action::taskView).isEmpty());
        // Opened, and closed the second time, as Win+Tab does.
        performAndWait(DesktopActions::Action::taskView);
        EXPECT_TRUE(active->load());
        performAndWait(DesktopActions::Action::taskView);
        EXPECT_FALSE(active->load());
        QThreadPool::globalInstance()->waitForDone();
        actions.reset();
    }
    {
        SCOPED_TRACE("KWin");
        StandIn shortcuts(address, QStringLiteral("org.kde.kglobalaccel"));
        ASSERT_TRUE(shortcuts.ok);
        StandInObject& kwin = shortcuts.object(QStringLiteral("/component/kwin"));
        make();
        EXPECT_TRUE(actions->unavailableReason(DesktopActions::Action::taskView).isEmpty());
        performAndWait(DesktopActions::Action::taskView);
        EXPECT_EQ(kwin.calls(), QStringList{QStringLiteral("org.kde.kglobalaccel.Component.invokeShortcut Overview")});
        QThreadPool::globalInstance()->waitForDone();
        actions.reset();
    }
    {
        SCOPED_TRACE("neither");
        LogCapture log;
        make();
        EXPECT_EQ(actions->unavailableReason(DesktopActions::Action::taskView), QStringLiteral("这个桌面没有任务视图"));
        performAndWait(DesktopActions::Action::taskView);
        EXPECT_EQ(log.count(QStringLiteral("没有窗口概览")), 1);
    }
}

TEST_F(LinuxDesktopActionsTest, TheInputSourceSwitchAsksTheRunningFcitxAndIsNotOfferedWithoutOneOrASecondLayout)
{
    struct Case {
        const char* name;
        const char* path;
        const char* expected;
    } cases[] = {
        {"org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1.Toggle"},
        {"org.fcitx.Fcitx", "/inputmethod", "org.fcitx.Fcitx.InputMethod.ToggleIM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn fcitx(address, QString::fromLatin1(c.name));
        ASSERT_TRUE(fcitx.ok);
        StandInObject& object = fcitx.object(QString::fromLatin1(c.path));
        make();
        EXPECT_TRUE(actions->unavailableReason(DesktopActions::Action::switchInputSource).isEmpty());
        performAndWait(DesktopActions::Action::switchInputSource);
        EXPECT_EQ(object.calls(), QStringList{QString::fromLatin1(c.expected)});
        QThreadPool::globalInstance()->waitForDone();
        actions.reset();
    }
    // No framework, and no X server whose keyboard has a second layout.
    LogCapture log;
    make();
    EXPECT_FALSE(actions->unavailableReason(DesktopActions::Action::switchInputSource).isEmpty());
    performAndWait(DesktopActions::Action::switchInputSource);
    EXPECT_EQ(log.count(QStringLiteral("切换输入法")), 1);
}

namespace {

// An engine's description as IBus serializes it: its type's name, attachments, name, long name
// and the rest.
struct StandInEngine {
    QString name;
};

QDBusArgument& operator<<(QDBusArgument& out, const StandInEngine& engine)
{
    out.beginStructure();
    out << QStringLiteral("IBusEngineDesc") << QVariantMap{} << engine.name << (engine.name + QStringLiteral(" long name"))
        << QStringLiteral("description") << QStringLiteral("zh") << QStringLiteral("GPL") << QStringLiteral("author")
        << QStringLiteral("icon") << QStringLiteral("us") << uint(0);
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, StandInEngine&) { return in; }

}  // namespace

Q_DECLARE_METATYPE(StandInEngine)

// IBus answers on its own bus: the switch sets the next of its active engines after the one in
// use, round to the first; with one engine only it has nothing to switch to.
TEST_F(LinuxDesktopActionsTest, TheInputSourceSwitchSetsIBussNextEngineOnItsOwnBus)
{
    qDBusRegisterMetaType<StandInEngine>();
    PrivateSessionBus ibusBus;
    QString why;
    const auto ibusAddress = ibusBus.start(&why);
    ASSERT_TRUE(ibusAddress) << why.toStdString();

    struct Case {
        QStringList engines;
        const char* current;  // empty: none answered
        const char* expected;  // empty: not offered
    } cases[] = {
        {{QStringLiteral("xkb:us::eng"), QStringLiteral("libpinyin"), QStringLiteral("rime")}, "xkb:us::eng", "libpinyin"},
        {{QStringLiteral("xkb:us::eng"), QStringLiteral("libpinyin"), QStringLiteral("rime")}, "rime", "xkb:us::eng"},
        {{QStringLiteral("xkb:us::eng"), QStringLiteral("libpinyin")}, "", "xkb:us::eng"},
        {{QStringLiteral("xkb:us::eng")}, "xkb:us::eng", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engines.join(QLatin1Char(' ')).toStdString() + " from " + c.current);
        auto ibus = std::make_unique<StandIn>(*ibusAddress, QStringLiteral("org.freedesktop.IBus"));
        ASSERT_TRUE(ibus->ok);
        StandInObject& object = ibus->object(QStringLiteral("/org/freedesktop/IBus"));
        const QStringList engines = c.engines;
        const QString current = QString::fromLatin1(c.current);
        object.answer = [engines, current](const QDBusMessage& m) -> QVariantList {
            if (m.member() != QLatin1String("Get") || m.arguments().size() < 2) return {};
            const QString property = m.arguments().at(1).toString();
            if (property == QLatin1String("ActiveEngines")) {
                QVariantList list;
                for (const QString& name : engines) list << QVariant::fromValue(StandInEngine{name});
                return {QVariant::fromValue(QDBusVariant(list))};
            }
            if (property == QLatin1String("GlobalEngine") && !current.isEmpty())
                return {QVariant::fromValue(QDBusVariant(QVariant::fromValue(StandInEngine{current})))};
            return {QVariant::fromValue(QDBusVariant(QVariant(QString())))};
        };
        LogCapture log;
        make(*ibusAddress);
        const QString expected = QString::fromLatin1(c.expected);
        // Asked off the main thread: the stand-in answers on the main thread's events.
        auto asked = std::async(std::launch::async,
                                [&] { return actions->unavailableReason(DesktopActions::Action::switchInputSource); });
        ASSERT_TRUE(waitUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        const QString reason = asked.get();
        EXPECT_EQ(reason.isEmpty(), !expected.isEmpty()) << reason.toStdString();
        performAndWait(DesktopActions::Action::switchInputSource);
        QStringList set;
        for (const QString& call : object.calls())
            if (call.startsWith(QLatin1String("org.freedesktop.IBus.SetGlobalEngine"))) set << call;
        if (expected.isEmpty()) {
            EXPECT_TRUE(set.isEmpty()) << set.join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(log.count(QStringLiteral("切换输入法")), 1);
        } else {
            EXPECT_EQ(set, QStringList{QStringLiteral("org.freedesktop.IBus.SetGlobalEngine ") + expected});
        }
        QThreadPool::globalInstance()->waitForDone();
        actions.reset();
        ibus.reset();
    }
    ibusBus.stop();
}

// Where IBus's bus is: IBUS_ADDRESS when set, else the address line of the file ibus-daemon writes
// for the display.
TEST(IBusAddress, FromTheVariableElseTheDaemonsFileForTheDisplay)
{
    TempFolder config;
    const auto write = [&](const QString& name, const QByteArray& content) {
        QDir().mkpath(config.file(QStringLiteral("ibus/bus")));
        QFile file(config.file(QStringLiteral("ibus/bus/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("abc123-unix-0"), "# comment\nIBUS_ADDRESS=unix:abstract=/tmp/dbus-zero,guid=1\nIBUS_DAEMON_PID=7\n");
    write(QStringLiteral("abc123-unix-2"), "IBUS_DAEMON_PID=7\n");
    write(QStringLiteral("abc123-remote-1"), "IBUS_ADDRESS=unix:path=/tmp/remote-one\n");
    struct Case {
        const char* variable;
        const char* display;
        const char* expected;
    } cases[] = {
        {"unix:path=/tmp/set", ":0", "unix:path=/tmp/set"},
        {"", ":0", "unix:abstract=/tmp/dbus-zero,guid=1"},
        {"", ":0.1", "unix:abstract=/tmp/dbus-zero,guid=1"},
        {"", "", "unix:abstract=/tmp/dbus-zero,guid=1"},
        {"", "remote:1.0", "unix:path=/tmp/remote-one"},
        {"", ":2", ""},  // no address line
        {"", ":5", ""},  // no file
        {"", "nonsense", ""},
        {"", ":../../x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " / " + c.display);
        EXPECT_EQ(LinuxDesktopActions::ibusAddress(QString::fromLatin1(c.variable), config.path(), QStringLiteral("abc123"),
                                                   QString::fromLatin1(c.display)),
                  QString::fromLatin1(c.expected));
    }
}
