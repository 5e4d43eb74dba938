#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

TEST(Host, ASimHostScopeIsCurrentAndRestoresThePreviousHost)
{
    SimHost::Scope outer;
    {
        SimHost::Scope sim;
        EXPECT_EQ(&Host::current(), &sim->host());
        EXPECT_EQ(&Host::current().scheduler(), &sim->clock());
        Host::current().userDefaults().setBool(QStringLiteral("x"), true);
        EXPECT_EQ(sim->defaults().boolean(QStringLiteral("x")), true);
    }
    EXPECT_EQ(&Host::current(), &outer->host());
}

TEST(HostDeathTest, AskingForTheHostWithNoneInstalledFailsWithAClearMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Host::current(), "no host installed");
}

namespace HostTestsServices {

struct Counter {
    int value = 0;
};
struct Named {
    explicit Named(QString n) : name(std::move(n)) { }
    QString name;
};

}  // namespace HostTestsServices

TEST(Host, ServicesAreOnePerTypeAndPerHost)
{
    using namespace HostTestsServices;
    SimHost::Scope sim;
    Host& host = Host::current();
    host.services().service<Counter>()->value = 5;
    EXPECT_EQ(host.services().service<Counter>()->value, 5);
    int made = 0;
    auto named = [&] {
        ++made;
        return std::make_shared<Named>(QStringLiteral("first"));
    };
    EXPECT_EQ(host.services().service<Named>(named)->name, QStringLiteral("first"));
    EXPECT_EQ(host.services().service<Named>(named).get(), host.services().service<Named>(named).get());
    EXPECT_EQ(made, 1);

    SimHost::Scope other;
    EXPECT_EQ(Host::current().services().service<Counter>()->value, 0);
}
