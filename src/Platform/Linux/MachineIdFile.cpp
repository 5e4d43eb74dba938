#include "Platform/Linux/MachineIdFile.h"

#include <QFile>
#include <QRegularExpression>

MachineIdFile::MachineIdFile(QString root) : m_root(std::move(root)) { }

std::optional<QString> MachineIdFile::platformIdentifier() const
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(m_root + QLatin1String(path));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromLatin1(file.read(256)).trimmed();
        if (hex32.match(text).hasMatch()) return text;
        return std::nullopt;  // present but malformed
    }
    return std::nullopt;
}
