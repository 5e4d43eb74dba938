#include "Platform/DesktopActions.h"

#include "Platform/HostServices.h"

#include <typeindex>

namespace {

// Where a host keeps its desktop actions among its services.
struct DesktopActionsSlot {
    std::shared_ptr<DesktopActions> actions;
};

}  // namespace

DesktopActions::~DesktopActions() = default;

DesktopActions* DesktopActions::current() { return HostServices::current().service<DesktopActionsSlot>()->actions.get(); }

void registerDesktopActions(HostServices& services, std::shared_ptr<DesktopActions> actions)
{
    const auto slot = std::static_pointer_cast<DesktopActionsSlot>(
        services.get(std::type_index(typeid(DesktopActionsSlot)),
                     []() -> std::shared_ptr<void> { return std::make_shared<DesktopActionsSlot>(); }));
    slot->actions = std::move(actions);
}
