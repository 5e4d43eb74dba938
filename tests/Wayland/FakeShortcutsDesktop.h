#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace wayland_tests {

// The portal's shortcut entries as a desktop writes them (sa{sv}).
struct WireShortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace wayland_tests

Q_DECLARE_METATYPE(wayland_tests::WireShortcut)
Q_DECLARE_METATYPE(QList<wayland_tests::WireShortcut>)

namespace wayland_tests {

inline QDBusArgument& operator<<(QDBusArgument& argument, const WireShortcut& s)
{
    argument.beginStructure();
    argument << s.id << s.properties;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument& operator>>(const QDBusArgument& argument, WireShortcut& s)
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
    explicit FakeShortcutsDesktop(QDBusConnection bus) : m_bus(bus) { }

    static void registerTypes()
    {
        qDBusRegisterMetaType<WireShortcut>();
        qDBusRegisterMetaType<QList<WireShortcut>>();
    }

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
                                    s.properties.value(QStringLiteral("preferred_trigger"))
                                        .toString()
                                        .replace(QStringLiteral("LOGO"), QStringLiteral("Super")));
                bound.append(s);
            }
            if (code == 0) results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        } else {
            return false;
        }
        m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QTimer::singleShot(0, [bus = m_bus, request, code, results]() mutable {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << code << results;
            bus.send(signal);
        });
        return true;
    }

    void activate(const QString& sessionHandle, const QString& id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                         QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(sessionHandle)) << id << qulonglong(0) << QVariantMap();
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
};

}  // namespace wayland_tests
