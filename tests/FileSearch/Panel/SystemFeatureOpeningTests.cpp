#include "FileSearch/Panel/SystemFeature.h"
#include "FileSearch/Panel/SystemFeatureOpening.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/SystemSound.h"

#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

TEST(SystemFeatureOpening, OpensTheDestinationOrSoundsTheAlertOnce)
{
    const SystemFeature& bluetooth = SystemFeature::catalog().at(1);
    {
        SimHost::Scope sim;
        EXPECT_TRUE(openSystemFeature(bluetooth));
        ASSERT_NE(sim->systemSettings(), nullptr);
        EXPECT_EQ(sim->systemSettings()->panes(), QStringList{QStringLiteral("com.apple.BluetoothSettings")});
        EXPECT_EQ(sim->desktop().frontApplication()->bundleID, SimSystemSettings::defaultBundleID());
        EXPECT_EQ(sim->services().service<SystemSound>()->beepCount(), 0);

        // A section of a pane reaches the same application with its section.
        EXPECT_TRUE(openSystemFeature(SystemFeature::catalog().at(8)));
        EXPECT_EQ(sim->systemSettings()->panes().last(),
                  QStringLiteral("com.apple.Displays-Settings.extension?nightShiftSection"));
    }
    {
        SimHost::Scope sim;
        sim->simWorkspace().setOpenSucceeds(false);
        EXPECT_FALSE(openSystemFeature(bluetooth));
        EXPECT_EQ(sim->services().service<SystemSound>()->beepCount(), 1);
        // Nothing else: no retry, no other place opened instead.
        EXPECT_EQ(sim->simWorkspace().openedURLs(), QList<QUrl>{bluetooth.destination().url()});
        EXPECT_EQ(sim->systemSettings(), nullptr);
        EXPECT_TRUE(sim->desktop().frontApplication()->isOwn);
    }
}
