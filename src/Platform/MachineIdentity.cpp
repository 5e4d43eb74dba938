#include "Platform/MachineIdentity.h"

#include "Platform/Host.h"

#include <QFile>
#include <QRegularExpression>

#include <typeindex>

MachineIdentity::~MachineIdentity() = default;

MachineIdFile::MachineIdFile(QString root) : m_root(std::move(root)) {}

std::optional<QString> MachineIdFile::platformIdentifier() const
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(m_root + QLatin1String(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(file.read(256)).trimmed();
        if (hex32.match(text).hasMatch())
            return text;
        return std::nullopt;  // present but malformed
    }
    return std::nullopt;
}

std::optional<QString> ScriptedMachineIdentity::platformIdentifier() const
{
    std::lock_guard guard(m_mutex);
    return m_identifier;
}

void ScriptedMachineIdentity::setIdentifier(std::optional<QString> identifier)
{
    std::lock_guard guard(m_mutex);
    m_identifier = std::move(identifier);
}

namespace {

struct MachineIdentitySlot {
    std::shared_ptr<MachineIdentity> identity;
};

} // namespace

void registerMachineIdentity(HostServices& services, std::shared_ptr<MachineIdentity> identity)
{
    services.get(std::type_index(typeid(MachineIdentitySlot)), [&identity]() -> std::shared_ptr<void> {
        return std::make_shared<MachineIdentitySlot>(MachineIdentitySlot{std::move(identity)});
    });
}

MachineIdentity& hostMachineIdentity(const Host& host)
{
    const auto slot = host.service<MachineIdentitySlot>();
    if (!slot->identity)
        qFatal("This host has no machine identity");
    return *slot->identity;
}

MachineIdentity& hostMachineIdentity() { return hostMachineIdentity(Host::current()); }
