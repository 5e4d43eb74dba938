#pragma once

#include "Platform/MachineIdentity.h"

#include <QString>

#include <optional>

// The identifier systemd and D-Bus keep: /etc/machine-id, else /var/lib/dbus/machine-id, below
// `root`, trimmed, and only when it is 32 hexadecimal digits.
class MachineIdFile : public MachineIdentity {
public:
    explicit MachineIdFile(QString root = QStringLiteral("/"));
    std::optional<QString> platformIdentifier() const override;

private:
    QString m_root;
};
