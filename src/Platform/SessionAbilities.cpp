#include "Platform/SessionAbilities.h"

#include <algorithm>

const SessionAbilities::Row* SessionAbilities::row(Ability ability) const
{
    const auto found = std::find_if(rows.begin(), rows.end(), [ability](const Row& r) { return r.ability == ability; });
    return found == rows.end() ? nullptr : &*found;
}

bool SessionAbilities::allows(Ability ability) const
{
    if (!limited) return true;
    const Row* r = row(ability);
    return r && r->allowed;
}
