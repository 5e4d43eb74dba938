#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class Host;
class HostServices;

// The machine's platform identifier: a text that stays the same for one machine. Read only to be
// hashed (it never leaves the machine otherwise). Any thread.
class MachineIdentity {
public:
    virtual ~MachineIdentity();
    virtual std::optional<QString> platformIdentifier() const = 0;
};

// The identifier systemd and D-Bus keep: /etc/machine-id, else /var/lib/dbus/machine-id, below
// `root`, trimmed, and only when it is 32 hexadecimal digits.
class MachineIdFile : public MachineIdentity {
public:
    explicit MachineIdFile(QString root = QStringLiteral("/"));
    std::optional<QString> platformIdentifier() const override;

private:
    QString m_root;
};

// The simulated machine's: a scripted text (a fixed UUID at first), or none.
class ScriptedMachineIdentity : public MachineIdentity {
public:
    static constexpr const char* defaultIdentifier = "6F1C2E4A-93B7-4D05-8A1E-2C7B9D3F0E58";
    std::optional<QString> platformIdentifier() const override;
    void setIdentifier(std::optional<QString> identifier);

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_identifier = QString::fromLatin1(defaultIdentifier);
};

// The machine identity of a host (the current one by default), and how a host names it when it is
// put together.
MachineIdentity& hostMachineIdentity();
MachineIdentity& hostMachineIdentity(const Host& host);
void registerMachineIdentity(HostServices& services, std::shared_ptr<MachineIdentity> identity);
