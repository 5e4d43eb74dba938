#pragma once

#include <QString>

#include <cstdint>

// The accessibility role and subrole ("AXTextField", "AXButton", …) that an AT-SPI object of
// another application answers, from its AT-SPI role and states.
struct AtSpiAXRole {
    QString role;
    QString subrole;  // empty: none
};
AtSpiAXRole atSpiAXRole(std::uint32_t atspiRole, std::uint64_t states);
// Whether the answer for that role depends on the states (otherwise they need not be asked).
bool atSpiRoleDependsOnStates(std::uint32_t atspiRole);

// The AT-SPI roles this program treats specially.
namespace AtSpiRole {
inline constexpr std::uint32_t application = 75;
}
