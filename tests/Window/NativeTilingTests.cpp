#include "Window/NativeTiling.h"

#include "Base/Json.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "support/LogCapture.h"

#include <QStringList>

#include <gtest/gtest.h>

// The system's tiling settings in the simulated "com.apple.WindowManager" domain, read as the
// simulated System Settings would store them.
namespace NativeTilingFixtures {

const QString managerDomain = QStringLiteral("com.apple.WindowManager");
const QString offLine = QStringLiteral("分屏：关掉了系统自带的拖动分屏");

QStringList allKeys()
{
    return {NativeTiling::edgeDragKey(), NativeTiling::topEdgeDragKey(), NativeTiling::optionAcceleratorKey()};
}

}  // namespace NativeTilingFixtures

using namespace NativeTilingFixtures;

TEST(NativeTiling, KeysNeverWrittenAreOnAndSwitchingOffStoresAllThree)
{
    SimHost::Scope sim;
    LogCapture log;
    for (const QString& key : allKeys()) EXPECT_TRUE(NativeTiling::enabled(key)) << key.toStdString();

    NativeTiling::disableDragTiling();
    for (const QString& key : allKeys()) {
        EXPECT_FALSE(NativeTiling::enabled(key)) << key.toStdString();
        // Stored, not only changed locally: synchronised once.
        EXPECT_EQ(sim->simPreferences().stored(managerDomain, key), Json(false)) << key.toStdString();
    }
    EXPECT_EQ(sim->simPreferences().synchronizations(managerDomain), 1);
    EXPECT_EQ(log.count(offLine), 1);
}

TEST(NativeTiling, StoredValuesReadAsTheSystemReadsThem)
{
    SimHost::Scope sim;
    const struct {
        const char* name;
        Json stored;
        bool expected;
    } cases[] = {
        {"true", Json(true), true},      {"false", Json(false), false},  {"number 0", Json(0), false},
        {"number 1", Json(1), true},     {"real 0.0", Json(0.0), false}, {"text NO", Json("NO"), false},
        {"text YES", Json("YES"), true}, {"text 0", Json("0"), false},   {"a list", Json::array({1}), false},
    };
    for (const auto& c : cases) {
        sim->simPreferences().setStored(managerDomain, NativeTiling::edgeDragKey(), c.stored);
        EXPECT_EQ(NativeTiling::enabled(NativeTiling::edgeDragKey()), c.expected) << c.name;
    }
    // The other keys are untouched and still on.
    EXPECT_TRUE(NativeTiling::enabled(NativeTiling::topEdgeDragKey()));
}

TEST(NativeTiling, ARefusedSuiteCountsAsOnAndWritesNothing)
{
    SimHost::Scope sim;
    LogCapture log;
    sim->simPreferences().setSuiteFails(managerDomain, true);
    sim->simPreferences().setStored(managerDomain, NativeTiling::edgeDragKey(), Json(false));
    EXPECT_TRUE(NativeTiling::enabled(NativeTiling::edgeDragKey()));
    NativeTiling::disableDragTiling();
    EXPECT_EQ(sim->simPreferences().stored(managerDomain, NativeTiling::topEdgeDragKey()), std::nullopt);
    EXPECT_EQ(sim->simPreferences().synchronizations(managerDomain), 0);
    EXPECT_EQ(log.count(offLine), 0);
    // The suite was opened once for this host: a later change of mind by the system is not seen.
    sim->simPreferences().setSuiteFails(managerDomain, false);
    EXPECT_TRUE(NativeTiling::enabled(NativeTiling::edgeDragKey()));
}

TEST(NativeTiling, OpensTheDesktopAndDockPaneOfSystemSettings)
{
    SimHost::Scope sim;
    NativeTiling::openSystemSettings();
    const auto settings = sim->systemSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->panes(), QStringList{QStringLiteral("com.apple.Desktop-Settings.extension")});
}
