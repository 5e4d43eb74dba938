#include "WaylandSession.h"

#include "Platform/Linux/GlobalShortcutsPortal.h"

#include "support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace global_shortcuts_portal_tests {

// The portal's shortcut entries as a desktop writes them (sa{sv}).
struct WireShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace global_shortcuts_portal_tests

Q_DECLARE_METATYPE(global_shortcuts_portal_tests::WireShortcut)
Q_DECLARE_METATYPE(QList<global_shortcuts_portal_tests::WireShortcut>)

namespace global_shortcuts_portal_tests {

QDBusArgument& operator<<(QDBusArgument& argument, const WireShortcut& s)
{
    argument.beginStructure();
    argument << s.id << s.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, WireShortcut& s)
{
    argument.beginStructure();
    argument >> s.id >> s.properties;
    argument.endStructure();
    return argument;
}

// The desktop's side of the GlobalShortcuts portal on a test's own bus: sessions made on request,
// shortcuts bound with the trigger the desktop chose (the preferred one, worded its own way) or
// refused, activations sent as the desktop sends them, and the session's Close heard.
class FakeShortcutsDesktop final : public QDBusVirtualObject {
public:
    explicit FakeShortcutsDesktop(QDBusConnection bus) : m_bus(bus) {}

    uint bindAnswer = 0;
    QList<WireShortcut> asked;
    QStringList closed;
    QString session;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.member() == QLatin1String("Close")) {
            closed << message.path();
            m_bus.send(message.createReply());
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        uint code = 0;
        QVariantMap results;
        if (message.member() == QLatin1String("CreateSession")) {
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            results.insert(QStringLiteral("session_handle"), session);
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            asked = qdbus_cast<QList<WireShortcut>>(message.arguments().at(1));
            code = bindAnswer;
            QList<WireShortcut> bound;
            for (WireShortcut s : asked) {
                s.properties.insert(QStringLiteral("trigger_description"),
                                    s.properties.value(QStringLiteral("preferred_trigger")).toString().replace(QStringLiteral("LOGO"), QStringLiteral("Super")));
                bound.append(s);
            }
            if (code == 0) results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        } else {
            return false;
        }
        m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QTimer::singleShot(0, [bus = m_bus, request, code, results]() mutable {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << code << results;
            bus.send(signal);
        });
        return true;
    }

    void activate(const QString& sessionHandle, const QString& id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(sessionHandle)) << id << qulonglong(0) << QVariantMap();
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
};

// The program's commands bound as the desktop's shortcuts: a session, the shortcuts asked for with
// their descriptions and preferred triggers, what the desktop bound read back, only this session's
// activations taken, a refusal told, and the session closed when the program lets it go.
TEST(GlobalShortcutsPortal, BindsShortcutsAndHearsTheirActivations)
{
    qDBusRegisterMetaType<WireShortcut>();
    qDBusRegisterMetaType<QList<WireShortcut>>();
    PrivateSessionBus daemon;
    QString why;
    const auto address = daemon.start(&why);
    if (!address) GTEST_SKIP() << why.toStdString();
    QDBusConnection service = QDBusConnection::connectToBus(*address, QStringLiteral("fake-shortcuts-desktop"));
    FakeShortcutsDesktop desktop(service);
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &desktop, QDBusConnection::SubPath));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    const QDBusConnection client = QDBusConnection::connectToBus(*address, QStringLiteral("shortcuts-client"));

    std::unique_ptr<GlobalShortcutsPortal> portal;
    bool opened = false;
    GlobalShortcutsPortal::open(client, [&](std::unique_ptr<GlobalShortcutsPortal> p, QString reason) {
        portal = std::move(p);
        why = reason;
        opened = true;
    });
    ASSERT_TRUE(waitForSession([&] { return opened; }));
    ASSERT_TRUE(portal) << why.toStdString();
    EXPECT_EQ(portal->sessionHandle(), desktop.session);

    std::optional<std::vector<GlobalShortcutsPortal::Bound>> bound;
    bool answered = false;
    portal->bind({{QStringLiteral("clipboard-history"), QStringLiteral("打开剪贴板历史"), QStringLiteral("LOGO+v")},
                  {QStringLiteral("file-search"), QStringLiteral("打开文件搜索"), QString()}},
                 [&](std::optional<std::vector<GlobalShortcutsPortal::Bound>> b, QString) {
                     bound = std::move(b);
                     answered = true;
                 });
    ASSERT_TRUE(waitForSession([&] { return answered; }));
    ASSERT_EQ(desktop.asked.size(), 2);
    EXPECT_EQ(desktop.asked[0].properties.value(QStringLiteral("preferred_trigger")), QStringLiteral("LOGO+v"));
    EXPECT_FALSE(desktop.asked[1].properties.contains(QStringLiteral("preferred_trigger"))) << "no trigger is made up";
    ASSERT_TRUE(bound);
    EXPECT_EQ(*bound, (std::vector<GlobalShortcutsPortal::Bound>{
                          {QStringLiteral("clipboard-history"), QStringLiteral("打开剪贴板历史"), QStringLiteral("Super+v")},
                          {QStringLiteral("file-search"), QStringLiteral("打开文件搜索"), QString()}}));

    QStringList activated;
    portal->setActivated([&](const QString& id) { activated << id; });
    desktop.activate(QStringLiteral("/org/freedesktop/portal/desktop/session/other/program"), QStringLiteral("clipboard-history"));
    desktop.activate(desktop.session, QStringLiteral("file-search"));
    ASSERT_TRUE(waitForSession([&] { return !activated.isEmpty(); }));
    EXPECT_EQ(activated, QStringList{QStringLiteral("file-search")});

    desktop.bindAnswer = 1;
    answered = false;
    portal->bind({{QStringLiteral("capture"), QStringLiteral("截屏"), QString()}},
                 [&](std::optional<std::vector<GlobalShortcutsPortal::Bound>> b, QString reason) {
                     bound = std::move(b);
                     why = reason;
                     answered = true;
                 });
    ASSERT_TRUE(waitForSession([&] { return answered; }));
    EXPECT_FALSE(bound);
    EXPECT_TRUE(why.contains(QLatin1String("refused"))) << why.toStdString();

    const QString session = portal->sessionHandle();
    portal.reset();
    EXPECT_TRUE(waitForSession([&] { return desktop.closed.contains(session); }));
    QDBusConnection::disconnectFromBus(QStringLiteral("shortcuts-client"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-shortcuts-desktop"));
}

} // namespace global_shortcuts_portal_tests
