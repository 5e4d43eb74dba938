#include "AtSpiWireTypes.h"
#include "Platform/Linux/AtSpiClient.h"
#include "Platform/Linux/AtSpiElements.h"
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace atspi_bounds {

using atspi_wire::BusRef;
using atspi_wire::Quad;

const QString kAccessiblePrefix = QStringLiteral("/org/a11y/atspi/accessible");

// An application on the accessibility bus that answers without limits: five thousand children
// everywhere, a parent chain that never ends, a name and a text far longer than any field, a
// rectangle far off any screen, a character count of two thousand million. Every object says it
// is a focused text.
class HostileApplication final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member(), path = message.path();
        QDBusMessage reply = message.createReply();
        const QString me = connection.baseService();
        if (member == QLatin1String("GetChildren")) {
            QList<BusRef> children;
            for (int i = 0; i < 5000; ++i) children.push_back({me, QDBusObjectPath(path + QStringLiteral("/c%1").arg(i))});
            reply << QVariant::fromValue(children);
        } else if (member == QLatin1String("GetState")) {
            reply << QVariant::fromValue(QList<uint>{(1u << 12) | (1u << 25), 0u});
        } else if (member == QLatin1String("GetRole")) {
            reply << uint(61);
        } else if (member == QLatin1String("GetInterfaces")) {
            reply << QStringList{QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("org.a11y.atspi.Text")};
        } else if (member == QLatin1String("GetExtents")) {
            reply << QVariant::fromValue(Quad{-2000000000, 5, 3000, 20});
        } else if (member == QLatin1String("GetText")) {
            reply << QString(3000000, QLatin1Char('t'));
        } else if (member == QLatin1String("Get")) {
            const QString name = message.arguments().value(1).toString();
            QVariant value;
            if (name == QLatin1String("Name")) value = QString(100000, QLatin1Char('n'));
            if (name == QLatin1String("Parent"))
                value = QVariant::fromValue(BusRef{me, QDBusObjectPath(path + QStringLiteral("/p"))});
            if (name == QLatin1String("CharacterCount")) value = 2000000000;
            if (name == QLatin1String("ToolkitName")) value = QStringLiteral("Hostile");
            if (!value.isValid()) return false;
            reply << QVariant::fromValue(QDBusVariant(value));
        } else {
            return false;
        }
        connection.send(reply);
        return true;
    }
};

class AtSpiBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        qDBusRegisterMetaType<BusRef>();
        qDBusRegisterMetaType<QList<BusRef>>();
        qDBusRegisterMetaType<Quad>();
        qDBusRegisterMetaType<QList<uint>>();
        QString why;
        const auto address = m_bus.start(&why);
        ASSERT_TRUE(address) << why.toStdString();
        m_address = *address;

        // The application answers on a thread of its own, as another process would.
        m_thread.start();
        m_application.moveToThread(&m_thread);
        m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, QStringLiteral("hostile-app")));
        ASSERT_TRUE(m_connection->isConnected());
        bool registered = false;
        QMetaObject::invokeMethod(
            &m_application,
            [&] {
                registered = m_connection->registerVirtualObject(kAccessiblePrefix, &m_application, QDBusConnection::SubPath);
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
        m_client = AtSpiClient::connectTo(m_address, &why);
        ASSERT_TRUE(m_client) << why.toStdString();
    }
    void TearDown() override
    {
        m_client.reset();
        if (m_connection) {
            m_connection->unregisterObject(kAccessiblePrefix, QDBusConnection::UnregisterTree);
            m_connection.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("hostile-app"));
        }
        m_thread.quit();
        m_thread.wait();
        m_bus.stop();
    }

    // The application tells the bus that one of its objects got the focus.
    AXUIElement focusedElement(AtSpiElements& elements)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kAccessiblePrefix + QStringLiteral("/field"),
                                                         QStringLiteral("org.a11y.atspi.Event.Object"),
                                                         QStringLiteral("StateChanged"));
        signal << QStringLiteral("focused") << 1 << 0 << QVariant::fromValue(QDBusVariant(0)) << QVariantMap();
        m_connection->send(signal);
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && !m_client->lastFocused();) QThread::msleep(5);
        AXUIElement element;
        EXPECT_EQ(elements.focusedElement(int(::getpid()), 2, element), AXError::success);
        element.setMessagingTimeout(2);
        return element;
    }

    PrivateSessionBus m_bus;
    QString m_address;
    QThread m_thread;
    HostileApplication m_application;
    std::unique_ptr<QDBusConnection> m_connection;
    std::shared_ptr<AtSpiClient> m_client;
};

TEST_F(AtSpiBounds, WhatAnApplicationAnswersIsCutToBounds)
{
    AtSpiElements elements(m_client, {}, {});
    const AXUIElement field = focusedElement(elements);
    ASSERT_TRUE(field);
    AXAnyValue v;
    ASSERT_EQ(elements.read(field, QStringLiteral("AXRole"), v), AXError::success);
    EXPECT_EQ(v, AXAnyValue("AXTextField"));

    ASSERT_EQ(elements.read(field, QStringLiteral("AXTitle"), v), AXError::success);
    ASSERT_TRUE(v.string());
    EXPECT_EQ(v.string()->size(), AtSpiClient::nameLimit);
    ASSERT_EQ(elements.read(field, QStringLiteral("AXValue"), v), AXError::success);
    ASSERT_TRUE(v.string());
    EXPECT_EQ(v.string()->size(), AtSpiClient::textLimit);
    ASSERT_EQ(elements.read(field, QStringLiteral("AXChildren"), v), AXError::success);
    ASSERT_TRUE(v.array());
    EXPECT_EQ(int(v.array()->size()), AtSpiClient::childLimit);
    // A rectangle two thousand million points off the screen is no rectangle.
    EXPECT_EQ(elements.read(field, QStringLiteral("AXPosition"), v), AXError::noValue);
    // A parent chain without end: the climb to the window stops.
    EXPECT_NE(elements.read(field, QStringLiteral("AXWindow"), v), AXError::success);
}

TEST(AtSpiClientValues, RectanglesAndTextsFromApplicationsAreChecked)
{
    struct Case {
        qint64 x, y, w, h;
        bool plausible;
    };
    const Case cases[] = {
        {10, 20, 300, 40, true},   {-1920, -50, 1920, 1080, true}, {0, 0, 0, 0, true},           {-1, -1, -1, -1, false},
        {0, 0, 200000, 10, false}, {0, 2000000, 10, 10, false},    {-2000000, 0, 10, 10, false}, {0, 0, 10, -3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AtSpiClient::plausibleRect(c.x, c.y, c.w, c.h).has_value(), c.plausible)
            << c.x << " " << c.y << " " << c.w << " " << c.h;

    // A cut never leaves half of a character outside the basic plane.
    const QString text = QStringLiteral("ab😀cd");
    EXPECT_EQ(AtSpiClient::bounded(text, 3), QStringLiteral("ab"));
    EXPECT_EQ(AtSpiClient::bounded(text, 4), QStringLiteral("ab😀"));
    EXPECT_EQ(AtSpiClient::bounded(text, 10), text);
}

}  // namespace atspi_bounds
