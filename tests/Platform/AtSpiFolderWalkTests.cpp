// The walk of a file manager's window for the folder it shows, against an application on a bus of
// the test's own that answers every request a little late (as a loaded computer does) or stops
// answering one.

#include "AtSpiWireTypes.h"
#include "Platform/Linux/AtSpiClient.h"
#include "Platform/Linux/AtSpiElements.h"
#include "Platform/Linux/AtSpiFolderView.h"

#include "support/PrivateSessionBus.h"
#include "support/TempFolder.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace atspi_folder_walk {

using atspi_wire::BusRef;
using atspi_wire::Quad;

const QString kPrefix = QStringLiteral("/org/a11y/atspi/accessible");
const QString kRoot = kPrefix + QStringLiteral("/root");
const QString kWindow = kPrefix + QStringLiteral("/w");
const QString kToolBar = kWindow + QStringLiteral("/tools");
const QString kBar = kToolBar + QStringLiteral("/bar");
constexpr int kPanels = 40, kLabels = 4;
constexpr uint kFrame = 23, kLabel = 29, kPanel = 39, kToggleButton = 62;
const QRect kExtents(0, 0, 800, 600);

// A file manager's window of about two hundred objects: forty panels of four labels each, then a
// tool bar holding a path bar of toggle buttons naming the shown folder (the last one checked). Every answer comes
// `delayMicroseconds` late. While `hangs` is set, the application stops answering altogether once
// it is asked for the first panel's children (`hung`), and counts what it is asked from then on.
// While `answersInTwos` is set, it answers for the first panel's children only once it has been
// asked for the second's too. It counts the children asked of labels and buttons (`leavesOpened`).
class SlowFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member(), path = message.path();
        if (path == kRoot && unserved > 0) {
            // As GLib answers for an object it does not serve yet.
            --unserved;
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("No such interface on object at path ") + path));
            return true;
        }
        if (hangs && path == kWindow + QStringLiteral("/p0") && member == QLatin1String("GetChildren")) hung = true;
        if (hangs && hung) {
            ++unanswered;
            return true;  // never answered
        }
        if (member == QLatin1String("GetChildren")
            && (path.contains(QStringLiteral("/l")) || path.startsWith(kBar + QStringLiteral("/b"))))
            ++leavesOpened;
        if (answersInTwos && member == QLatin1String("GetChildren")) {
            if (path == kWindow + QStringLiteral("/p0")) {
                held = message;
                return true;
            }
            if (path == kWindow + QStringLiteral("/p1") && held.type() == QDBusMessage::MethodCallMessage) {
                answer(message, connection);
                answer(std::exchange(held, QDBusMessage()), connection);
                return true;
            }
        }
        return answer(message, connection);
    }

    bool answer(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QString member = message.member(), path = message.path();
        ::usleep(delayMicroseconds);
        QDBusMessage reply = message.createReply();
        const QString me = connection.baseService();
        const auto refs = [&](const QStringList& paths) {
            QList<BusRef> list;
            for (const QString& p : paths) list.push_back({me, QDBusObjectPath(p)});
            reply << QVariant::fromValue(list);
        };
        if (member == QLatin1String("GetChildren")) {
            QStringList paths;
            if (path == kRoot) {
                paths << kWindow;
            } else if (path == kWindow) {
                for (int i = 0; i < kPanels; ++i) paths << kWindow + QStringLiteral("/p%1").arg(i);
                paths << kToolBar;
            } else if (path == kToolBar) {
                paths << kBar;
            } else if (path == kBar) {
                for (int i = 0; i < buttons.size(); ++i) paths << kBar + QStringLiteral("/b%1").arg(i);
            } else if (path.startsWith(kWindow + QStringLiteral("/p")) && !path.contains(QStringLiteral("/l"))) {
                for (int i = 0; i < kLabels; ++i) paths << path + QStringLiteral("/l%1").arg(i);
            }
            refs(paths);
        } else if (member == QLatin1String("GetRole")) {
            reply << (path == kWindow                                ? kFrame
                      : path.startsWith(kBar + QStringLiteral("/b")) ? kToggleButton
                      : path.contains(QStringLiteral("/l"))          ? kLabel
                                                                     : kPanel);
        } else if (member == QLatin1String("GetState")) {
            const bool last = path == kBar + QStringLiteral("/b%1").arg(buttons.size() - 1);
            reply << QVariant::fromValue(QList<uint>{(1u << 25) | (last ? 1u << 4 : 0u), 0u});
        } else if (member == QLatin1String("GetExtents")) {
            reply << QVariant::fromValue(Quad{kExtents.x(), kExtents.y(), kExtents.width(), kExtents.height()});
        } else if (member == QLatin1String("Get") && message.arguments().value(1).toString() == QLatin1String("Name")) {
            const int index = path.section(QStringLiteral("/b"), -1).toInt();
            const QString name = path.startsWith(kBar + QStringLiteral("/b")) ? buttons.value(index) : QString();
            reply << QVariant::fromValue(QDBusVariant(name));
        } else {
            return false;
        }
        connection.send(reply);
        return true;
    }

    QStringList buttons;
    std::atomic<int> delayMicroseconds{0};
    std::atomic<bool> hangs{false}, hung{false}, answersInTwos{false};
    std::atomic<int> unanswered{0}, leavesOpened{0};
    std::atomic<int> unserved{0};  // requests for the root answered as not served yet
    QDBusMessage held;  // the manager's thread only
};

// The accessibility registry: one application, the file manager's connection, or none while
// `listsNone` is set (the application has not been listed yet).
class Registry final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.path() != kRoot || message.member() != QLatin1String("GetChildren")) return false;
        QDBusMessage reply = message.createReply();
        QList<BusRef> listed;
        if (!listsNone) listed.push_back({application, QDBusObjectPath(kRoot)});
        reply << QVariant::fromValue(listed);
        connection.send(reply);
        return true;
    }
    QString application;
    std::atomic<bool> listsNone{false};
};

class AtSpiFolderWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        qDBusRegisterMetaType<BusRef>();
        qDBusRegisterMetaType<QList<BusRef>>();
        qDBusRegisterMetaType<Quad>();
        qDBusRegisterMetaType<QList<uint>>();
        // A bus that can start nothing the machine has installed (its accessibility bus launcher,
        // a file manager): only the test's own two connections answer on it.
        QString why;
        const auto started = m_bus.start(&why);
        ASSERT_TRUE(started) << why.toStdString();
        const QString address = *started;

        // The path bar names the test's own folder, from "/" down.
        m_shown = QDir(m_temp.path()).canonicalPath();
        m_manager.buttons = QStringList{QStringLiteral("/")} + m_shown.split(QLatin1Char('/'), Qt::SkipEmptyParts);

        // Both answer on a thread of their own, as other processes would.
        m_thread.start();
        m_manager.moveToThread(&m_thread);
        m_registry.moveToThread(&m_thread);
        m_managerBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("slow-manager")));
        m_registryBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("registry")));
        ASSERT_TRUE(m_managerBus->isConnected() && m_registryBus->isConnected());
        m_registry.application = m_managerBus->baseService();
        ASSERT_TRUE(m_registryBus->registerService(QStringLiteral("org.a11y.atspi.Registry")));
        bool registered = false;
        QMetaObject::invokeMethod(
            &m_manager,
            [&] {
                registered = m_managerBus->registerVirtualObject(kPrefix, &m_manager, QDBusConnection::SubPath)
                             && m_registryBus->registerVirtualObject(kPrefix, &m_registry, QDBusConnection::SubPath);
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
        m_client = AtSpiClient::connectTo(address, &why);
        ASSERT_TRUE(m_client) << why.toStdString();
    }
    void TearDown() override
    {
        m_client.reset();
        for (auto* bus : {&m_managerBus, &m_registryBus})
            if (*bus) {
                (*bus)->unregisterObject(kPrefix, QDBusConnection::UnregisterTree);
                const QString name = (*bus)->name();
                bus->reset();
                QDBusConnection::disconnectFromBus(name);
            }
        m_thread.quit();
        m_thread.wait();
        m_bus.stop();
    }

    AtSpiElements elements()
    {
        return AtSpiElements(
            m_client, [] { return Point{}; },
            [](int pid) {
                std::vector<AtSpiElements::Window> windows;
                if (pid == int(::getpid()))
                    windows.push_back({7, Rect(kExtents.x(), kExtents.y(), kExtents.width(), kExtents.height())});
                return windows;
            });
    }

    TempFolder m_temp;
    QString m_shown;
    PrivateSessionBus m_bus;
    QThread m_thread;
    SlowFileManager m_manager;
    Registry m_registry;
    std::unique_ptr<QDBusConnection> m_managerBus, m_registryBus;
    std::shared_ptr<AtSpiClient> m_client;
};

// The time-out a lookup gives is each request's: a window of two hundred objects whose answers
// each come a little late still tells its folder, though the walk takes far longer than one
// request may.
TEST_F(AtSpiFolderWalk, ASlowWindowTellsItsFolderWhenEachAnswerComesWithinTheTimeOut)
{
    m_manager.delayMicroseconds = 400;
    AtSpiElements inside = elements();
    const auto view = inside.folderView(int(::getpid()), 7, 0.05);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->folder, m_shown);
    EXPECT_FALSE(view->isFileDialog);
    // Labels and buttons hold nothing below them: they are read, never opened.
    EXPECT_EQ(m_manager.leavesOpened, 0);
}

// The objects of a level are asked together, not one after another: an application that answers
// for the first panel only once the second one is asked about answers every request of the walk.
TEST_F(AtSpiFolderWalk, TheObjectsOfALevelAreAskedTogether)
{
    m_manager.answersInTwos = true;
    bool complete = false;
    // Each request may wait long: only the order is looked at here.
    const AtSpiFolderView view = AtSpiFolderView::read(*m_client, {m_managerBus->baseService(), kWindow}, 1.0,
                                                       AtSpiClient::deadlineAfter(60), &complete);
    EXPECT_EQ(view.folder, m_shown);
    EXPECT_TRUE(complete) << "a request of the walk went unanswered";
}

// An application that stops answering ends the walk after a few requests that time out, well
// before its budget; the cut walk is not kept, and the next look asks again.
TEST_F(AtSpiFolderWalk, AnApplicationThatStopsAnsweringEndsTheWalkAndIsAskedAgainLater)
{
    m_manager.hangs = true;
    AtSpiElements inside = elements();
    const auto view = inside.folderView(int(::getpid()), 7, 0.05);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->folder, std::nullopt);
    ASSERT_TRUE(m_manager.hung);
    // Whatever the client sent has been handled once a request sent after it is answered.
    m_manager.hangs = false;
    std::uint32_t role = 0;
    ASSERT_EQ(m_client->role({m_managerBus->baseService(), kWindow}, AtSpiClient::deadlineAfter(30), role), AtSpiStatus::ok);
    EXPECT_GE(m_manager.unanswered, 1);
    // At most the round of requests under way when it stopped.
    EXPECT_LE(m_manager.unanswered, AtSpiFolderView::roundLimit) << "the walk went on asking an application that does not answer";

    const auto again = inside.folderView(int(::getpid()), 7, 0.05);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->folder, m_shown);
}

// A toolkit joins the bus, serves its objects and only then is listed by the registry, and GTK 4
// maps its first windows before either: a window looked at then is read through the application's
// own connection, once that serves its objects.
TEST_F(AtSpiFolderWalk, AWindowOfAnApplicationTheRegistryDoesNotListYetTellsItsFolder)
{
    m_registry.listsNone = true;
    m_manager.unserved = 3;
    AtSpiElements inside = elements();
    const auto view = inside.folderView(int(::getpid()), 7, 0.5);
    ASSERT_TRUE(view) << "the application counted as telling nothing";
    EXPECT_EQ(view->folder, m_shown);
}

}  // namespace atspi_folder_walk
