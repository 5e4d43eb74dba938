#include "Shared/AppVersion.h"

#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(AppVersion, PrecedenceOfVersionTexts)
{
    struct Row {
        const char* a;
        const char* b;
        bool newer;
    };
    const Row rows[] = {
        {"1.2.1", "1.2", true},
        {"1.2", "1.2.1", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.10", "1.9", true},
        {"v1.3", "1.3", false},
        {"1.3", "v1.3", false},
        {"V1.4", "1.3", true},
        {"  v2.0\t", "1.9", true},
        {"1.0.0", "1.0.0-rc.1", true},
        {"1.0.0-rc.1", "1.0.0", false},
        {"1.0.0-rc.2", "1.0.0-rc.1", true},
        {"1.0.0-rc.10", "1.0.0-rc.9", true},
        {"1.0.0-rc.9", "1.0.0-rc.10", false},
        {"1.0.0-beta", "1.0.0-1", true},
        {"1.0.0-1", "1.0.0-beta", false},
        {"1.0.0-beta", "1.0.0-alpha", true},
        {"1.0.0-alpha.1", "1.0.0-alpha", true},
        {"1.0.0-alpha", "1.0.0-alpha.1", false},
        {"1.0.0+build.7", "1.0.0", false},
        {"1.0.0", "1.0.0+build.7", false},
        {"1.0.0-rc.1+build.2", "1.0.0-rc.1", false},
        {"2.0", "2.0", false},
        {"1.0.0-rc.1", "1.0.0-rc.1", false},
        {"1.0", "0", true},
        {"0.0.1", "0", true},
        // A piece beyond 64 bits counts as 0.
        {"99999999999999999999.0", "1.0", false},
        {"1.0", "99999999999999999999.0", true},
        // A numeric pre-release identifier beyond 64 bits compares as text, above any number.
        {"1.0.0-99999999999999999999", "1.0.0-5", true},
        {"1.0.0-99999999999999999999", "1.0.0-99999999999999999998", true},
        {"1.0.0-99999999999999999998", "1.0.0-99999999999999999999", false},
        {"1.0.0-9223372036854775807", "1.0.0-9223372036854775806", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AppVersion::isNewer(QString::fromUtf8(row.a), QString::fromUtf8(row.b)), row.newer) << row.a << " vs " << row.b;
}

TEST(AppVersion, NumbersAndNormalizedForm)
{
    using N = std::vector<std::int64_t>;
    EXPECT_EQ(AppVersion::numbers(QStringLiteral("1.2.3")), (N{1, 2, 3}));
    EXPECT_EQ(AppVersion::numbers(QStringLiteral("v2.10-beta.1")), (N{2, 10}));
    EXPECT_EQ(AppVersion::numbers(QStringLiteral("1..4")), (N{1, 4}));
    EXPECT_EQ(AppVersion::numbers(QStringLiteral("1.2rc")), (N{1, 0}));
    EXPECT_EQ(AppVersion::numbers(QString()), N{});
    EXPECT_EQ(AppVersion::numbers(QStringLiteral("+5")), (N{5}));
    EXPECT_EQ(AppVersion::numbers(QStringLiteral("1.0-")), (N{1, 0}));
    EXPECT_EQ(AppVersion::numbers(QStringLiteral("-1.2")), (N{1, 2}));
    EXPECT_EQ(AppVersion::numbers(QStringLiteral("9223372036854775807.9223372036854775808")), (N{9223372036854775807LL, 0}));

    EXPECT_EQ(AppVersion::normalized(QStringLiteral(" \t\u3000v1.4\u00A0 ")), QStringLiteral("1.4"));
    EXPECT_EQ(AppVersion::normalized(QStringLiteral("vv1")), QStringLiteral("v1"));
    // Line breaks are not trimmed, so the "v" is not the first character.
    EXPECT_EQ(AppVersion::normalized(QStringLiteral("\nv1")), QStringLiteral("\nv1"));
}

TEST(AppVersion, BundleWithoutShortVersion)
{
    SimHost::Scope sim;
    TempFolder folder;
    const QString app = folder.path() + QStringLiteral("/Bare.app");
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Contents")));
    QFile plist(app + QStringLiteral("/Contents/Info.plist"));
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>x.y</string></dict></plist>)");
    plist.close();
    const AppBundle bundle = AppBundle::at(app);
    ASSERT_TRUE(bundle.isValid());
    EXPECT_EQ(AppVersion::current(bundle), QStringLiteral("0"));
    EXPECT_EQ(AppVersion::display(bundle), QStringLiteral("开发版"));
    EXPECT_TRUE(AppVersion::isNewer(QStringLiteral("0.1"), AppVersion::current(bundle)));
}
