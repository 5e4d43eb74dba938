#include "Platform/MachineIdentity.h"

#include "Platform/Host.h"
#include "Platform/HostServices.h"

#include <typeindex>

MachineIdentity::~MachineIdentity() = default;

namespace {

struct MachineIdentitySlot {
    std::shared_ptr<MachineIdentity> identity;
};

}  // namespace

void registerMachineIdentity(HostServices& services, std::shared_ptr<MachineIdentity> identity)
{
    services.get(std::type_index(typeid(MachineIdentitySlot)), [&identity]() -> std::shared_ptr<void> {
        return std::make_shared<MachineIdentitySlot>(MachineIdentitySlot{std::move(identity)});
    });
}

MachineIdentity& hostMachineIdentity(const Host& host)
{
    const auto slot = host.services().service<MachineIdentitySlot>();
    if (!slot->identity) qFatal("This host has no machine identity");
    return *slot->identity;
}

MachineIdentity& hostMachineIdentity() { return hostMachineIdentity(Host::current()); }
