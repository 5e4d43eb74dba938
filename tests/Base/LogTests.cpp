#include "Base/Log.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Log, RecordsReachTheSinkWithCategoryLevelAndSubsystem)
{
    LogCapture capture;
    Log::app().notice(QStringLiteral("内容索引：%1").arg(QStringLiteral("/Users/me/文档/a.txt")));
    Log::clipboard().error(QStringLiteral("配置保存失败：x"));
    Log::capture().fault(QStringLiteral("capture.ready displays=2"));
    Log::sync().notice(QStringLiteral("s"));
    Log::keyboard().notice(QStringLiteral("k"));
    Log::mouse().notice(QStringLiteral("m"));

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].category, QStringLiteral("app"));
    EXPECT_EQ(records[0].level, Log::Level::notice);
    // Paths and other string values stay in clear text.
    EXPECT_EQ(records[0].message, QStringLiteral("内容索引：/Users/me/文档/a.txt"));
    EXPECT_EQ(records[1].category, QStringLiteral("clipboard"));
    EXPECT_EQ(records[1].level, Log::Level::error);
    EXPECT_EQ(records[2].category, QStringLiteral("capture"));
    EXPECT_EQ(records[2].level, Log::Level::fault);
    EXPECT_EQ(records[3].category, QStringLiteral("sync"));
    EXPECT_EQ(records[4].category, QStringLiteral("keyboard"));
    EXPECT_EQ(records[5].category, QStringLiteral("mouse"));
    for (const auto& r : records) EXPECT_EQ(r.subsystem, QString::fromLatin1(Log::subsystem));
}

TEST(Log, FirstUseFromTwoThreadsCreatesOneLogger)
{
    const Log::Logger* seen[2] = {};
    std::thread a([&] { seen[0] = &Log::capture(); });
    std::thread b([&] { seen[1] = &Log::capture(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}
