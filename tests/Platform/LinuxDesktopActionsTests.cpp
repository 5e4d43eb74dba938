// The desktop's own lock, overview and input source switch, against stand-ins of the programs that
// answer them (screen savers, logind, GNOME Shell, KWin's global shortcuts, fcitx) on the test's own
// bus, which serves as the session's and the system's bus alike. Only the stand-ins a case starts
// own their names, so each case shows which program is asked and that the others are not.

#include "Platform/Linux/LinuxDesktopActions.h"

#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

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

    LinuxDesktopActions& make()
    {
        LinuxDesktopActions::Options options;
        const QString at = address;
        options.sessionBus = [at] { return QDBusConnection::connectToBus(at, QStringLiteral("desktop-actions-client")); };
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
