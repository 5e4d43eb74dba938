#include "Platform/Linux/DesktopAnimations.h"

#include "Base/Log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps a value in one or two variants.
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

DesktopAnimations::DesktopAnimations(std::optional<QString> busAddress) : m_busAddress(std::move(busAddress)) { }

DesktopAnimations::~DesktopAnimations()
{
    if (!m_connectionName.isEmpty()) QDBusConnection::disconnectFromBus(m_connectionName);
}

void DesktopAnimations::start()
{
    if (m_started) return;
    m_started = true;
    if (m_busAddress) {
        m_connectionName = QStringLiteral("tovrane-animations-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_bus = QDBusConnection::connectToBus(*m_busAddress, m_connectionName);
    } else {
        m_bus = QDBusConnection::sessionBus();
    }
    if (!m_bus->isConnected()) {
        Log::app().notice(QStringLiteral("没有会话总线：不减弱动态效果"));
        return;
    }
    // Follow first, so that no change between the read and the subscription goes unseen.
    if (!m_bus->connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QDBusMessage))))
        Log::app().notice(QStringLiteral("无法关注桌面门户的设置变化：%1").arg(m_bus->lastError().message()));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << interfaceNamespace << animationsKey;
    const QDBusMessage reply = m_bus->call(read, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        Log::app().notice(QStringLiteral("桌面门户不提供动画设置（%1）：不减弱动态效果").arg(reply.errorMessage()));
        return;
    }
    apply(reply.arguments().first());
}

void DesktopAnimations::settingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != interfaceNamespace || arguments[1].toString() != animationsKey)
        return;
    apply(arguments[2]);
}

void DesktopAnimations::apply(const QVariant& value)
{
    const QVariant plain = unwrapped(value);
    if (plain.typeId() != QMetaType::Bool) return;  // not a setting we understand: unchanged
    const bool reduce = !plain.toBool();
    if (reduce == m_reduceMotion) return;
    m_reduceMotion = reduce;
    m_observers.notify();
}
