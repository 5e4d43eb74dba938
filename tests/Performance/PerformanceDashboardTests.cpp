#include "Performance/PerformanceDashboard.h"

#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPixmap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dashboard_tests {

PerformanceSnapshot sampledNow(bool forMenu)
{
    PerformanceSnapshot s;
    s.sampledAt = WallTime(std::chrono::seconds(1'800'000'000));
    s.sampledForMenu = forMenu;
    return s;
}

using Texts = std::vector<QString>;
using Rows = std::vector<std::pair<QString, QString>>;

Texts compactTexts(const PerformanceDashboard& d)
{
    Texts texts;
    for (PerformanceDashboardGauge* g : d.gauges()) texts.push_back(g->compactText());
    return texts;
}

Texts accessibleValues(const PerformanceDashboard& d)
{
    Texts texts;
    for (PerformanceDashboardGauge* g : d.gauges()) texts.push_back(g->accessibleValue());
    return texts;
}

Rows rowsOf(const PerformanceDashboard& d)
{
    Rows rows;
    for (PerformanceDashboardRow* r : d.rows()) rows.emplace_back(r->label(), r->value());
    return rows;
}

const QString reading = QStringLiteral("正在读取…");
const QString unavailable = QStringLiteral("暂不可用");

class PerformanceDashboardTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
};

TEST_F(PerformanceDashboardTest, GaugesAndRowsReadValuesOrWhyTheyAreMissing)
{
    PerformanceSnapshot menuBarOnly = sampledNow(false);
    menuBarOnly.cpu = 35;
    menuBarOnly.memory = MemoryUsage{8.0 * (1 << 30), 16.0 * (1 << 30)};
    PerformanceSnapshot firstMenuSample = menuBarOnly;
    firstMenuSample.sampledForMenu = true;
    firstMenuSample.temperature = 52;
    firstMenuSample.fanSpeeds = std::vector<std::optional<int>>{};
    PerformanceSnapshot pending = sampledNow(true);
    pending.cpuPending = true;
    pending.gpu = 0;
    pending.fanSpeeds = std::vector<std::optional<int>>{1850};
    PerformanceSnapshot twoFans = sampledNow(true);
    twoFans.fanSpeeds = std::vector<std::optional<int>>{1200, std::nullopt};
    const QString memoryText = menuBarOnly.memory->description();

    struct Case {
        const char* name;
        PerformanceSnapshot snapshot;
        Texts compact;
        Texts accessible;
        Rows rows;
    };
    const Case cases[] = {
        {"sampled for the menu bar only",
         menuBarOnly,
         {"35%", "—", "50%"},
         {"35%", reading, "50%"},
         {{"内存用量", memoryText}, {"芯片温度", reading}, {"风扇", reading}}},
        {"the menu's first sample",
         firstMenuSample,
         {"35%", "—", "50%"},
         {"35%", unavailable, "50%"},
         {{"内存用量", memoryText}, {"芯片温度", "52°C"}, {"风扇", "无风扇"}}},
        {"processor pending, one fan",
         pending,
         {"—", "0%", "—"},
         {reading, "0%", unavailable},
         {{"内存用量", unavailable}, {"芯片温度", unavailable}, {"风扇", "1850 RPM"}}},
        {"two fans, one unreadable",
         twoFans,
         {"—", "—", "—"},
         {unavailable, unavailable, unavailable},
         {{"内存用量", unavailable}, {"芯片温度", unavailable}, {"风扇 1", "1200 RPM"}, {"风扇 2", unavailable}}},
    };
    for (const Case& c : cases) {
        PerformanceDashboard dashboard(c.snapshot);
        EXPECT_EQ(compactTexts(dashboard), c.compact) << c.name;
        EXPECT_EQ(accessibleValues(dashboard), c.accessible) << c.name;
        EXPECT_EQ(rowsOf(dashboard), c.rows) << c.name;
        // The same texts when the snapshot arrives as an update of another dashboard.
        PerformanceDashboard updated(sampledNow(false));
        updated.setSnapshot(c.snapshot);
        EXPECT_EQ(rowsOf(updated), c.rows) << c.name;
        EXPECT_EQ(accessibleValues(updated), c.accessible) << c.name;
    }
}

TEST_F(PerformanceDashboardTest, ArcsCoverTheValuesShareOfTheTrack)
{
    PerformanceSnapshot s = sampledNow(true);
    s.cpu = 150;
    s.gpu = 0;
    s.memory = MemoryUsage{8e9, 16e9};
    PerformanceDashboard dashboard(s);
    const auto gauges = dashboard.gauges();
    EXPECT_DOUBLE_EQ(gauges[0]->valueTrim(), 0.77);  // above 100: the whole track
    EXPECT_EQ(gauges[1]->valueTrim(), 0);  // 0: no arc, yet "0%"
    EXPECT_EQ(gauges[1]->compactText(), QStringLiteral("0%"));
    EXPECT_DOUBLE_EQ(gauges[2]->valueTrim(), 0.385);
    s.cpu = -4;
    s.cpuPending = true;
    dashboard.setSnapshot(s);
    EXPECT_EQ(gauges[0]->valueTrim(), 0);

    // Half the memory track ends at the top of the ring: teal at the ring's left, only the faint
    // track at its right.
    PerformanceDashboardGauge memory(PerformanceMetric::memory, Theme::Tint::teal);
    memory.setReading(50, QStringLiteral("50%"), QStringLiteral("50%"));
    memory.resize(80, memory.sizeHint().height());
    const QImage image = memory.grab().toImage();
    const double r = memory.devicePixelRatioF();
    const QColor teal = memory.color();
    const QColor left = image.pixelColor(int((40 - 22) * r), int(24 * r));
    const QColor right = image.pixelColor(int((40 + 22) * r), int(24 * r));
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    EXPECT_LT(distance(left, teal), 30);
    EXPECT_GT(distance(right, teal), 100);
    const QColor beforeTop = image.pixelColor(int((40 - 8) * r), int(3.5 * r));
    const QColor afterTop = image.pixelColor(int((40 + 8) * r), int(3.5 * r));
    EXPECT_LT(distance(beforeTop, teal), 30);
    EXPECT_GT(distance(afterTop, teal), 100);
}

TEST_F(PerformanceDashboardTest, IsAtLeast248WideAndExactlyAsTallAsItsRows)
{
    PerformanceSnapshot s = sampledNow(true);
    PerformanceDashboard dashboard(s);
    dashboard.adjustSize();
    EXPECT_GE(dashboard.width(), 248);
    const int oneFan = dashboard.sizeHint().height();
    s.fanSpeeds = std::vector<std::optional<int>>{1000, 1100, 1200};
    dashboard.setSnapshot(s);
    dashboard.layout()->activate();
    const int threeFans = dashboard.sizeHint().height();
    const int rowHeight = dashboard.rows().back()->sizeHint().height();
    EXPECT_EQ(threeFans - oneFan, 2 * (rowHeight + 5));
    EXPECT_EQ(PerformanceDashboard::fanRowCount(s), 3);
    s.fanSpeeds->clear();
    EXPECT_EQ(PerformanceDashboard::fanRowCount(s), 1);
    s.fanSpeeds.reset();
    EXPECT_EQ(PerformanceDashboard::fanRowCount(s), 1);
}

TEST_F(PerformanceDashboardTest, EachGaugeAndRowIsOneAccessibleElement)
{
    PerformanceSnapshot s = sampledNow(false);
    s.cpuPending = true;
    s.temperature = 61;
    PerformanceDashboard dashboard(s);
    QAccessibleInterface* cpu = QAccessible::queryAccessibleInterface(dashboard.gauges()[0]);
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->text(QAccessible::Name), QStringLiteral("CPU"));
    EXPECT_EQ(cpu->text(QAccessible::Value), reading);
    EXPECT_EQ(cpu->childCount(), 0);
    QAccessibleInterface* memory = QAccessible::queryAccessibleInterface(dashboard.gauges()[2]);
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->text(QAccessible::Name), QStringLiteral("内存"));
    QAccessibleInterface* temperature = QAccessible::queryAccessibleInterface(dashboard.rows()[1]);
    ASSERT_TRUE(temperature);
    EXPECT_EQ(temperature->text(QAccessible::Name), QStringLiteral("芯片温度"));
    EXPECT_EQ(temperature->text(QAccessible::Value), QStringLiteral("61°C"));
}

}  // namespace dashboard_tests
