#include "Platform/Sim/ScriptedMachineIdentity.h"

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
