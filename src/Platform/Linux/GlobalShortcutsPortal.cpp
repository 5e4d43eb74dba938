#include "Platform/Linux/GlobalShortcutsPortal.h"

#include "Platform/Linux/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QRandomGenerator>

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One entry of the portal's a(sa{sv}) lists: an id and its properties.
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcutEntry>;

}  // namespace

Q_DECLARE_METATYPE(PortalShortcutEntry)
Q_DECLARE_METATYPE(PortalShortcutList)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

void registerShortcutTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<PortalShortcutList>();
        return true;
    }();
    (void)registered;
}

// A handle the portal gives as a string or an object path.
QString handleOf(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return qvariant_cast<QDBusObjectPath>(value).path();
    return value.toString();
}

}  // namespace

GlobalShortcutsPortal::GlobalShortcutsPortal(const QDBusConnection& bus, QString session)
    : m_bus(bus), m_session(std::move(session))
{
    m_bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                  shortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    m_bus.disconnect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                     shortcutsInterface, QStringLiteral("Activated"), this,
                     SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), m_session,
                                              QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
               QDBus::NoBlock);
}

void GlobalShortcutsPortal::open(const QDBusConnection& bus, Opened opened, std::chrono::milliseconds timeout)
{
    registerShortcutTypes();
    const QString token = QStringLiteral("tovrane%1").arg(QRandomGenerator::system()->generate());
    PortalRequest::start(bus, shortcutsInterface, QStringLiteral("CreateSession"), {},
                         {{QStringLiteral("session_handle_token"), token}}, timeout,
                         [bus, opened = std::move(opened)](std::optional<PortalRequest::Response> response, QString why) {
                             if (!response) return opened(nullptr, why);
                             if (response->code != 0)
                                 return opened(nullptr, QStringLiteral("the desktop refused a shortcut session"));
                             const QString session = handleOf(response->results.value(QStringLiteral("session_handle")));
                             if (session.isEmpty()) return opened(nullptr, QStringLiteral("the portal named no session"));
                             opened(std::unique_ptr<GlobalShortcutsPortal>(new GlobalShortcutsPortal(bus, session)), {});
                         });
}

void GlobalShortcutsPortal::bind(const std::vector<Shortcut>& shortcuts, BindCompletion completion,
                                 std::chrono::milliseconds timeout)
{
    PortalShortcutList list;
    for (const Shortcut& s : shortcuts) {
        QVariantMap properties{{QStringLiteral("description"), s.description}};
        if (!s.preferredTrigger.isEmpty()) properties.insert(QStringLiteral("preferred_trigger"), s.preferredTrigger);
        list.append({s.id, properties});
    }
    PortalRequest::start(m_bus, shortcutsInterface, QStringLiteral("BindShortcuts"),
                         {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(list), QString()}, {}, timeout,
                         [completion = std::move(completion)](std::optional<PortalRequest::Response> response, QString why) {
                             if (!response) return completion(std::nullopt, why);
                             if (response->code == 1)
                                 return completion(std::nullopt, QStringLiteral("the user refused the shortcuts"));
                             if (response->code != 0)
                                 return completion(std::nullopt, QStringLiteral("the desktop could not bind the shortcuts"));
                             std::vector<Bound> bound;
                             const QVariant value = response->results.value(QStringLiteral("shortcuts"));
                             PortalShortcutList given;
                             if (value.canConvert<QDBusArgument>()) qvariant_cast<QDBusArgument>(value) >> given;
                             for (const PortalShortcutEntry& e : given)
                                 bound.push_back({e.id, e.properties.value(QStringLiteral("description")).toString(),
                                                  e.properties.value(QStringLiteral("trigger_description")).toString()});
                             completion(std::move(bound), {});
                         });
}

void GlobalShortcutsPortal::activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&)
{
    // Every session's activations come on the one portal object: only this one's are ours.
    if (session.path() != m_session || !m_activated) return;
    m_activated(id);
}
