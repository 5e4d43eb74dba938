#include "Platform/Host.h"
#include "Platform/Sim/SimHost.h"

#include <gtest/gtest.h>

TEST(Host, ASimHostScopeIsCurrentAndRestoresThePreviousHost)
{
    Host* before = &Host::current();
    {
        SimHost::Scope sim;
        EXPECT_EQ(&Host::current(), &sim.host());
        EXPECT_EQ(&Host::current().scheduler(), &sim->clock());
        Host::current().userDefaults().setBool(QStringLiteral("x"), true);
        EXPECT_EQ(sim->defaults().boolean(QStringLiteral("x")), true);
    }
    EXPECT_EQ(&Host::current(), before);
}
