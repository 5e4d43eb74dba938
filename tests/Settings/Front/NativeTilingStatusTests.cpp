#include "Settings/NativeTilingStatus.h"

#include "Base/Json.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Window/NativeTiling.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

const QString windowManagerDomain = QStringLiteral("com.apple.WindowManager");

void storeTiling(SimHost& host, std::optional<bool> edge, std::optional<bool> top)
{
    auto json = [](std::optional<bool> v) { return v ? std::optional<Json>(Json(*v)) : std::nullopt; };
    host.simPreferences().setStored(windowManagerDomain, NativeTiling::edgeDragKey(), json(edge));
    host.simPreferences().setStored(windowManagerDomain, NativeTiling::topEdgeDragKey(), json(top));
}

}  // namespace

TEST(NativeTilingStatus, ConflictsOnlyFromVersion15WithEitherEdgeSettingOn)
{
    const struct {
        int major;
        std::optional<bool> edge, top;
        bool conflicting;
    } cases[] = {
        {14, std::nullopt, std::nullopt, false},
        {14, true, true, false},
        {15, std::nullopt, std::nullopt, true},
        {15, false, true, true},
        {15, true, false, true},
        {15, false, false, false},
        {26, false, false, false},
    };
    for (const auto& c : cases) {
        SimHost::Scope sim;
        sim->simPermissions().setOperatingSystemVersion({c.major, 0, 0});
        storeTiling(sim.host(), c.edge, c.top);
        NativeTilingStatus status;
        EXPECT_EQ(status.conflicting.value(), c.conflicting) << c.major;
    }
}

TEST(NativeTilingStatus, RefreshPublishesOnlyChangesAndActivationRefreshes)
{
    SimHost::Scope sim;
    sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
    storeTiling(sim.host(), false, false);
    const auto status = NativeTilingStatus::shared();
    EXPECT_EQ(status, NativeTilingStatus::shared());
    int published = 0;
    auto subscription = status->conflicting.subscribe([&](bool) { ++published; });
    published = 0;

    status->refresh();
    EXPECT_EQ(published, 0);

    storeTiling(sim.host(), false, true);
    const int other = sim->desktop().launch(QStringLiteral("com.apple.systempreferences"), QStringLiteral("System Settings")).pid;
    sim->desktop().activate(other);
    QCoreApplication::processEvents();
    EXPECT_EQ(published, 0) << "another application's activation reads nothing";
    sim->desktop().activate(sim->desktop().ownApplication().pid);
    QCoreApplication::processEvents();
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(status->conflicting.value());

    NativeTiling::disableDragTiling();
    status->refresh();
    EXPECT_EQ(published, 2);
    EXPECT_FALSE(status->conflicting.value());
}
