#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Sim/SimHost.h"

#include <gtest/gtest.h>

TEST(SimPermissions, PromptsOnlyWhenNotTrustedAndCountsRequests)
{
    SimHost::Scope sim;
    SystemPermissions& permissions = Host::current().permissions();
    EXPECT_TRUE(permissions.isProcessTrusted(true));
    sim->simPermissions().setTrusted(false);
    sim->simPermissions().setListenEventAccess(false);
    EXPECT_FALSE(permissions.isProcessTrusted());
    EXPECT_FALSE(permissions.isProcessTrusted(true));
    EXPECT_FALSE(permissions.requestListenEventAccess());
    EXPECT_FALSE(permissions.preflightListenEventAccess());
    EXPECT_EQ(sim->simPermissions().state().accessibilityPrompts, 1);
    EXPECT_EQ(sim->simPermissions().state().listenEventRequests, 1);
}

TEST(LinuxPermissions, WhatLinuxDoesNotGuardIsGranted)
{
    const auto permissions = makeLinuxPermissions();
    EXPECT_TRUE(permissions->isProcessTrusted());
    EXPECT_TRUE(permissions->preflightListenEventAccess());
    EXPECT_EQ(permissions->accessPreflight(QStringLiteral("kTCCServiceSystemPolicyAllFiles")), 0);
    EXPECT_EQ(permissions->pasteboardAccessBehavior(), SystemPermissions::pasteboardAlwaysAllow);
}

TEST(OperatingSystemVersion, ComparesPartByPart)
{
    EXPECT_TRUE((OperatingSystemVersion{15, 4, 0}).isAtLeast(15, 4));
    EXPECT_FALSE((OperatingSystemVersion{15, 3, 99}).isAtLeast(15, 4));
    EXPECT_TRUE((OperatingSystemVersion{26, 0, 0}).isAtLeast(15, 4));
    EXPECT_LT((OperatingSystemVersion{14, 9, 9}), (OperatingSystemVersion{15, 0, 0}));
}
