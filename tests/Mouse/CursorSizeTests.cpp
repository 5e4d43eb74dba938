#include "Mouse/CursorSizeController.h"

#include "Base/Json.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPreferenceDomains.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/Sim/SimWindowServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

// The cursor size on the simulated window server (the live scale a user sees) and the simulated
// accessibility preference, with Full Disk Access switched in the one permission state.
namespace CursorSizeFixtures {

const QString accessDomain = QStringLiteral("com.apple.universalaccess");
const QString sizeKey = QStringLiteral("mouseDriverCursorSize");
const QString missingLine = QStringLiteral("找不到调整光标大小的系统接口，光标大小设置不起作用");
const QString deniedLine = QStringLiteral(
    "写不进系统设置里的指针大小（没有完全磁盘访问权限），改成只在 Tovrane 运行时调整光标大小");

}  // namespace CursorSizeFixtures

using namespace CursorSizeFixtures;

TEST(CursorSize, TheLiveCursorTakesTheClampedScaleAndSkipsAnAlmostEqualOne)
{
    SimHost::Scope sim;
    SimWindowServer& windows = sim->simWindows();
    CursorSizeController& cursor = CursorSizeController::shared();
    EXPECT_EQ(&cursor, &CursorSizeController::shared());
    const struct {
        double asked, live;
    } cases[] = {{0.5, 1.0}, {6, 4.0}, {2.5, 2.5}, {std::nan(""), 1.0}, {-INFINITY, 1.0}, {INFINITY, 4.0}};
    for (const auto& c : cases) {
        cursor.set(c.asked, false);
        EXPECT_FLOAT_EQ(windows.cursorScale(), c.live) << c.asked;
    }
    ASSERT_EQ(windows.setCursorScale(SimWindowServer::mainConnection, 2.005f), 0);
    const int sets = windows.cursorScaleSets();
    cursor.set(2.0, false);
    EXPECT_FLOAT_EQ(windows.cursorScale(), 2.005f);
    EXPECT_EQ(windows.cursorScaleSets(), sets);
    cursor.set(2.0, true);
    EXPECT_FLOAT_EQ(windows.cursorScale(), 2.0f);

    // A failing set is logged once, with its code.
    LogCapture log;
    windows.setCursorScaleFailures(0, -7);
    cursor.set(3, true);
    cursor.set(3.5, true);
    EXPECT_EQ(log.count(QStringLiteral("设置光标大小失败：-7")), 1);
    EXPECT_TRUE(cursor.loggedFailure);
    EXPECT_FLOAT_EQ(windows.cursorScale(), 2.0f);
}

TEST(CursorSize, StoringNeedsFullDiskAccessAndARefusalIsLoggedOnceUntilASuccess)
{
    SimHost::Scope sim;
    SimPreferenceDomains& prefs = sim->simPreferences();
    CursorSizeController& cursor = CursorSizeController::shared();
    LogCapture log;
    EXPECT_TRUE(cursor.setSystemScale(3));
    EXPECT_EQ(prefs.stored(accessDomain, sizeKey), Json(3.0));
    EXPECT_FLOAT_EQ(sim->simWindows().cursorScale(), 3.0f);
    EXPECT_FALSE(cursor.writeDenied);

    sim->simPermissions().setFullDiskAccess(false);
    EXPECT_FALSE(cursor.setSystemScale(2));
    EXPECT_TRUE(cursor.writeDenied);
    EXPECT_EQ(prefs.stored(accessDomain, sizeKey), Json(3.0));
    EXPECT_EQ(CursorSizeController::systemScale(), 3.0);  // the refused change was dropped
    EXPECT_FLOAT_EQ(sim->simWindows().cursorScale(), 3.0f);  // the live cursor is left alone
    EXPECT_FALSE(cursor.setSystemScale(2));
    EXPECT_EQ(log.count(deniedLine), 1);

    sim->simPermissions().setFullDiskAccess(true);
    EXPECT_TRUE(cursor.setSystemScale(std::nan("")));  // not a number is stored as 1
    EXPECT_EQ(prefs.stored(accessDomain, sizeKey), Json(1.0));
    sim->simPermissions().setFullDiskAccess(false);
    EXPECT_FALSE(cursor.setSystemScale(2));
    EXPECT_EQ(log.count(deniedLine), 2);
}

TEST(CursorSize, TheStoredSizeReadsAsANumberWithinOneToFour)
{
    const struct {
        const char* name;
        std::optional<Json> stored;
        double expected;
    } cases[] = {
        {"none", std::nullopt, 1.0},      {"text", Json("2"), 1.0}, {"7.5", Json(7.5), 4.0},
        {"NaN", Json(std::nan("")), 1.0}, {"2.5", Json(2.5), 2.5},  {"an integer", Json(2), 2.0},
        {"a Boolean", Json(true), 1.0},
    };
    for (const auto& c : cases) {
        SimHost::Scope sim;
        sim->simPreferences().setStored(accessDomain, sizeKey, c.stored);
        EXPECT_EQ(CursorSizeController::systemScale(), c.expected) << c.name;
    }
    // The live cursor starts at the stored size.
    SimHost::Scope sim;
    sim->simPreferences().setStored(accessDomain, sizeKey, Json(2.5));
    EXPECT_FLOAT_EQ(sim->simWindows().cursorScale(), 2.5f);
}

TEST(CursorSize, WithoutOneOfTheThreeCallsTheLiveCursorStaysButTheSizeIsStored)
{
    for (const char* symbol : {"CGSMainConnectionID", "CGSGetCursorScale", "CGSSetCursorScale"}) {
        SimHost::Scope sim;
        sim->simSystem().setSymbolPresent(QString::fromLatin1(symbol), false);
        LogCapture log;
        CursorSizeController& cursor = CursorSizeController::shared();
        CursorSizeController::shared();
        EXPECT_EQ(log.count(missingLine), 1) << symbol;
        cursor.set(3, true);
        const bool liveWorks = std::string(symbol) == "CGSGetCursorScale";  // only the check is lost
        EXPECT_FLOAT_EQ(sim->simWindows().cursorScale(), liveWorks ? 3.0f : 1.0f) << symbol;
        EXPECT_TRUE(cursor.setSystemScale(2));
        EXPECT_EQ(sim->simPreferences().stored(accessDomain, sizeKey), Json(2.0)) << symbol;
    }
}
