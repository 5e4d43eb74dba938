#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/AppInfo.h"

#include <QPixmap>

#include <QColor>
#include <gtest/gtest.h>

namespace {

QIcon solidIcon(QColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

}  // namespace

TEST(AppInfo, NamesWithoutTheAppSuffixAndTheIdentifierForAMissingApplication)
{
    SimHost::Scope sim;
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // identifier, display name the workspace gives, name shown
        {"com.example.notes", "备忘录", "备忘录"},
        {"com.example.mail", "Mail.app", "Mail"},
        {"com.example.shout", "SHOUT.APP", "SHOUT.APP"},
        {"com.example.bare", ".app", ""},
    };
    for (const auto& [id, display, expected] : cases)
        sim->simWorkspace().installApplication(
            QString::fromUtf8(id),
            {QStringLiteral("/Applications/%1").arg(QString::fromUtf8(id)), QString::fromUtf8(display), {}});
    for (const auto& [id, display, expected] : cases)
        EXPECT_EQ(AppInfo::name(QString::fromUtf8(id)), QString::fromUtf8(expected));
    EXPECT_EQ(AppInfo::name(QStringLiteral("com.example.missing")), QStringLiteral("com.example.missing"));
}

TEST(AppInfo, TheProgramsOwnCapturesShowItsNameAndNotItsIdentifier)
{
    const QString own = QStringLiteral(TOVRANE_BUNDLE_ID);
    {
        // No desktop entry names the program: its name stands in.
        SimHost::Scope sim;
        EXPECT_FALSE(sim->simWorkspace().applicationLocation(own));
        EXPECT_EQ(AppInfo::name(own), QStringLiteral("Tovrane"));
    }
    {
        // One that does is used, as for any other application.
        SimHost::Scope sim;
        sim->simWorkspace().installApplication(
            own, {QStringLiteral("/usr/share/applications/tovrane.desktop"), QStringLiteral("托弗兰"), {}});
        EXPECT_EQ(AppInfo::name(own), QStringLiteral("托弗兰"));
    }
}

TEST(AppInfo, TheWorkspaceIsAskedOncePerIdentifierAndMissesAreRemembered)
{
    SimHost::Scope sim;
    SimWorkspace& workspace = sim->simWorkspace();
    const QString found = QStringLiteral("com.example.found"), later = QStringLiteral("com.example.later");
    workspace.installApplication(found,
                                 {QStringLiteral("/Applications/Found.app"), QStringLiteral("Found.app"), solidIcon(Qt::red)});

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AppInfo::name(found), QStringLiteral("Found"));
        EXPECT_FALSE(AppInfo::icon(found).isNull());
        EXPECT_EQ(AppInfo::name(later), later);
        EXPECT_TRUE(AppInfo::icon(later).isNull());
    }
    // Once for the name and once for the icon of each.
    EXPECT_EQ(workspace.locationLookups(found), 2);
    EXPECT_EQ(workspace.locationLookups(later), 2);

    // Installed after the miss: still the identifier and no icon until the next start.
    workspace.installApplication(later,
                                 {QStringLiteral("/Applications/Later.app"), QStringLiteral("Later"), solidIcon(Qt::blue)});
    EXPECT_EQ(AppInfo::name(later), later);
    EXPECT_TRUE(AppInfo::icon(later).isNull());
    EXPECT_EQ(workspace.locationLookups(later), 2);
    {
        SimHost::Scope restarted;
        restarted->simWorkspace().installApplication(later,
                                                     {QStringLiteral("/Applications/Later.app"), QStringLiteral("Later"), {}});
        EXPECT_EQ(AppInfo::name(later), QStringLiteral("Later"));
    }

    // No identifier: no image, nothing looked up or stored.
    EXPECT_TRUE(AppInfo::icon(std::nullopt).isNull());
    EXPECT_EQ(workspace.locationLookups(QString()), 0);
}
