#pragma once

#include <QString>

#include <memory>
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

// The machine identity of a host (the current one by default), and how a host names it when it is
// put together.
MachineIdentity& hostMachineIdentity();
MachineIdentity& hostMachineIdentity(const Host& host);
void registerMachineIdentity(HostServices& services, std::shared_ptr<MachineIdentity> identity);
