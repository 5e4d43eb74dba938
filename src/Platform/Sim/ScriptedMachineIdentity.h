#pragma once

#include "Platform/MachineIdentity.h"

#include <QString>

#include <mutex>
#include <optional>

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
