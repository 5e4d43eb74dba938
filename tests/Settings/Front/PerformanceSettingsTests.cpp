// The performance page in the real settings window: the read-out's switch, the style, combining
// and interval rows with their footer, the metric rows with their readings as the monitor
// publishes, the window's visibility, the search jump, and the activity monitor on the simulated
// desktop and on the Linux desktop's own process viewer.

#include "Performance/PerformanceMonitor.h"
#include "Platform/Workspace.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Settings/PerformanceSettings.h"
#include "Settings/SettingsSearchResults.h"
#include "SettingsPageFixture.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsSelection.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>

namespace {

const QString dash = QStringLiteral("—");

PerformanceSnapshot sample(std::optional<double> cpu, std::optional<double> gpu, int gpuCount, std::optional<MemoryUsage> memory,
                           std::optional<double> temperature)
{
    PerformanceSnapshot s;
    s.cpu = cpu;
    s.gpu = gpu;
    s.gpuCount = gpuCount;
    s.memory = memory;
    s.temperature = temperature;
    s.sampledAt = WallTime{};
    return s;
}

const MemoryUsage eightOfSixteen{8ll << 30, 16ll << 30};

}  // namespace

class PerformanceSettingsTest : public SettingsPageTest {
protected:
    PerformanceSettingsTest() { controller->performance = monitor; }
    PerformanceSettings* page() { return open<PerformanceSettings>(SettingsTab::performance); }
    QString reading(PerformanceSettings* p, PerformanceMetric metric) { return p->metricRow(metric)->readingLabel()->text(); }
    QString detail(PerformanceSettings* p, PerformanceMetric metric) { return p->metricRow(metric)->detailLabel()->text(); }
    void publish(const PerformanceSnapshot& snapshot)
    {
        monitor->snapshot.set(snapshot);
        settle();
    }

    std::shared_ptr<PerformanceMonitor> monitor = std::make_shared<PerformanceMonitor>(PerformanceMonitor::Machine::current());
};

TEST_F(PerformanceSettingsTest, OffLeavesBothSectionsInertEveryReadingADashAndTheHeaderAndToolsUsable)
{
    publish(sample(38, 20, 1, eightOfSixteen, 52));
    PerformanceSettings* p = page();
    EXPECT_EQ(reading(p, PerformanceMetric::cpu), QStringLiteral("38%"));
    click(p->enabledSwitch());
    ASSERT_FALSE(stored().performance.enabled);
    EXPECT_FALSE(p->menuBarSection()->isEnabled());
    EXPECT_FALSE(p->metricsSection()->isEnabled());
    EXPECT_TRUE(p->toolsSection()->isEnabled());
    EXPECT_TRUE(p->activityMonitorButton()->isEnabled());
    for (PerformanceMetric::Case metric : PerformanceMetric::allCases) EXPECT_EQ(reading(p, metric), dash) << int(metric);
    EXPECT_EQ(detail(p, PerformanceMetric::memory), QStringLiteral("应用、联动和压缩内存"));

    const AppConfig before = stored();
    click(p->metricRow(PerformanceMetric::gpu)->toggle());
    click(p->combineRow()->toggle());
    EXPECT_EQ(stored(), before);

    click(p->enabledSwitch());
    EXPECT_TRUE(stored().performance.enabled);
    EXPECT_TRUE(p->metricsSection()->isEnabled());
    EXPECT_EQ(p->enabledSwitch()->accessibleName(), QStringLiteral("启用性能监控"));
}

TEST_F(PerformanceSettingsTest, TheCombineSwitchAndTheStyleHintFollowStyleAndProcessors)
{
    using Style = PerformanceMenuBarStyle;
    struct Case {
        const char* name;
        Style::Case style;
        bool cpu, gpu, combine;
        bool combineEnabled;
        std::optional<QString> footer;
    };
    const Case cases[] = {
        {"text, combined on", Style::text, true, true, true, false, QStringLiteral("图表样式可将 CPU 和 GPU 放在同一组。")},
        {"text, combined off", Style::text, true, true, false, false, QStringLiteral("图表样式可将 CPU 和 GPU 放在同一组。")},
        {"icons combined", Style::icons, true, true, true, true,
         QStringLiteral("芯片内左侧为 CPU，右侧为 GPU。悬停菜单栏可查看读数。")},
        {"icons, gpu off", Style::icons, true, false, true, false, QStringLiteral("悬停菜单栏可查看读数。")},
        {"icons, combine off", Style::icons, true, true, false, true, QStringLiteral("悬停菜单栏可查看读数。")},
        {"trend combined", Style::trend, true, true, true, true, QStringLiteral("实线为 CPU，虚线为 GPU。")},
        {"trend, cpu off", Style::trend, false, true, true, false, std::nullopt},
        {"trend, combine off", Style::trend, true, true, false, true, std::nullopt},
    };
    PerformanceSettings* p = page();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.editConfig([&](AppConfig& a) {
            a.performance.menuBarStyle = c.style;
            a.performance.cpu = c.cpu;
            a.performance.gpu = c.gpu;
            a.performance.combineProcessors = c.combine;
        });
        settle();
        EXPECT_EQ(p->combineRow()->toggle()->isEnabled(), c.combineEnabled);
        EXPECT_EQ(p->combineRow()->toggle()->isChecked(), c.combine) << "the stored value is shown, enabled or not";
        EXPECT_EQ(p->menuBarSection()->footerLabel()->isVisible(), c.footer.has_value());
        if (c.footer) {
            EXPECT_EQ(p->menuBarSection()->footerLabel()->text(), *c.footer);
        }
    }
}

TEST_F(PerformanceSettingsTest, ThePickersListTheirChoicesInOrderAndStoreTheChosenOne)
{
    PerformanceSettings* p = page();
    QComboBox* style = p->styleRow()->picker();
    ASSERT_EQ(style->count(), 3);
    EXPECT_EQ(style->itemText(0), QStringLiteral("文字读数"));
    EXPECT_EQ(style->itemText(1), QStringLiteral("纯图标仪表"));
    EXPECT_EQ(style->itemText(2), QStringLiteral("折线走势"));
    QComboBox* interval = p->intervalRow()->picker();
    ASSERT_EQ(interval->count(), 3);
    EXPECT_EQ(interval->itemText(0), QStringLiteral("每 2 秒"));
    EXPECT_EQ(interval->currentIndex(), 1);

    style->setFocus();
    QTest::keyClick(style, Qt::Key_Down);
    QTest::keyClick(style, Qt::Key_Down);
    settle();
    EXPECT_EQ(stored().performance.menuBarStyle, PerformanceMenuBarStyle::trend);
    interval->setFocus();
    QTest::keyClick(interval, Qt::Key_Up);
    settle();
    EXPECT_EQ(stored().performance.refreshInterval, PerformanceRefreshInterval::twoSeconds);
    click(p->metricRow(PerformanceMetric::temperature)->toggle());
    EXPECT_TRUE(stored().performance.temperature);
}

TEST_F(PerformanceSettingsTest, ReadingsAndDetailsFromTheMonitor)
{
    config.editConfig([](AppConfig& a) { a.performance.gpu = true; });
    PerformanceSettings* p = page();
    // Right after the start nothing was sampled yet.
    EXPECT_EQ(reading(p, PerformanceMetric::cpu), QStringLiteral("正在读取…"));
    EXPECT_EQ(reading(p, PerformanceMetric::temperature), dash) << "a metric switched off";

    publish(sample(38, 71, 2, eightOfSixteen, 64));
    EXPECT_EQ(reading(p, PerformanceMetric::cpu), QStringLiteral("38%"));
    EXPECT_EQ(reading(p, PerformanceMetric::gpu), QStringLiteral("71%"));
    EXPECT_EQ(reading(p, PerformanceMetric::temperature), dash) << "off although the monitor holds a value";
    EXPECT_EQ(detail(p, PerformanceMetric::gpu), QStringLiteral("显示占用最高的一块 GPU"));
    EXPECT_EQ(detail(p, PerformanceMetric::memory), eightOfSixteen.description());
    EXPECT_EQ(detail(p, PerformanceMetric::cpu), QStringLiteral("处理器总占用"));
    EXPECT_EQ(detail(p, PerformanceMetric::temperature), QStringLiteral("CPU / GPU 的最高传感器读数"));

    // Unreadable memory and graphics, one accelerator.
    publish(sample(40, std::nullopt, 1, std::nullopt, std::nullopt));
    EXPECT_EQ(reading(p, PerformanceMetric::memory), QStringLiteral("暂不可用"));
    EXPECT_EQ(detail(p, PerformanceMetric::memory), QStringLiteral("应用、联动和压缩内存"));
    EXPECT_EQ(reading(p, PerformanceMetric::gpu), QStringLiteral("暂不可用"));
    EXPECT_EQ(detail(p, PerformanceMetric::gpu), QStringLiteral("图形处理器占用"));

    // The reading column keeps its width and digits of equal width.
    QLabel* cpu = p->metricRow(PerformanceMetric::cpu)->readingLabel();
    EXPECT_GE(cpu->parentWidget()->width(), PerformanceMetricRow::readingWidth);
    EXPECT_TRUE(cpu->alignment() & Qt::AlignRight);
}

TEST_F(PerformanceSettingsTest, WhileTheWindowIsCoveredReadingsStayAndThenFollowAgain)
{
    PerformanceSettings* p = page();
    publish(sample(10, std::nullopt, 0, eightOfSixteen, std::nullopt));
    ASSERT_EQ(reading(p, PerformanceMetric::cpu), QStringLiteral("10%"));
    EXPECT_TRUE(p->metricRow(PerformanceMetric::cpu)->readingIsLive());

    controller->selection().windowVisible.set(false);
    settle();
    EXPECT_FALSE(p->metricRow(PerformanceMetric::cpu)->readingIsLive()) << "nothing follows the monitor while covered";
    EXPECT_FALSE(p->metricRow(PerformanceMetric::memory)->detailIsLive());
    publish(sample(90, std::nullopt, 0, MemoryUsage{12ll << 30, 16ll << 30}, std::nullopt));
    EXPECT_EQ(reading(p, PerformanceMetric::cpu), QStringLiteral("10%"));
    EXPECT_EQ(detail(p, PerformanceMetric::memory), eightOfSixteen.description());

    controller->selection().windowVisible.set(true);
    settle();
    EXPECT_EQ(reading(p, PerformanceMetric::cpu), QStringLiteral("90%"));
    for (double cpu : {20.0, 30.0}) {
        publish(sample(cpu, std::nullopt, 0, eightOfSixteen, std::nullopt));
        EXPECT_EQ(reading(p, PerformanceMetric::cpu), QStringLiteral("%1%").arg(int(cpu)));
    }
    EXPECT_EQ(detail(p, PerformanceMetric::memory), eightOfSixteen.description());
}

TEST_F(PerformanceSettingsTest, TheCombineSearchResultOpensThePageScrollsToTheSwitchAndHighlightsIt)
{
    controller->show(SettingsTab::keyboard, {200, 200});
    settle();
    SettingsView* view = controller->window()->view();
    controller->selection().query.set(QStringLiteral("合并 CPU"));
    settle();
    ASSERT_FALSE(view->results()->rows().empty());
    QTest::mouseClick(view->results()->rows().front(), Qt::LeftButton);
    settle();
    auto* p = qobject_cast<PerformanceSettings*>(view->page());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(controller->selection().highlight.value(), SettingsItem::ID::combinePerformanceProcessors);
    sim->clock().advance(SearchableForm::revealDelaySeconds);
    EXPECT_EQ(p->revealScrolls(), 1);
    p->finishScrollAnimation();
    QWidget* row = p->anchoredWidget(SettingsItem::ID::combinePerformanceProcessors);
    ASSERT_EQ(row, p->combineRow());
    SettingsAnchorHighlight* highlight = nullptr;
    for (auto* h : row->parentWidget()->findChildren<SettingsAnchorHighlight*>())
        if (h->anchor() == SettingsItem::ID::combinePerformanceProcessors) highlight = h;
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(highlight->highlighted());
    EXPECT_TRUE(p->viewport()->rect().contains(row->mapTo(p->viewport(), row->rect().center())));
}

TEST_F(PerformanceSettingsTest, TheActivityMonitorButtonLaunchesThenActivatesTheSimulatedApplication)
{
    PerformanceSettings* p = page();
    click(p->activityMonitorButton());
    const auto launched = sim->desktop().applicationWithBundleID(QStringLiteral("com.apple.ActivityMonitor"));
    ASSERT_TRUE(launched);
    Workspace& workspace = Workspace::current();
    EXPECT_EQ(workspace.frontmostApplication()->pid, launched->pid);
    workspace.open(QUrl::fromLocalFile(QStringLiteral("/System/Applications/Utilities/Terminal.app")));
    click(p->activityMonitorButton());
    EXPECT_EQ(workspace.runningApplications(QStringLiteral("com.apple.ActivityMonitor")).size(), 1u);
    EXPECT_EQ(workspace.frontmostApplication()->pid, launched->pid);
}

namespace {

// Clicks the page's button on a host whose workspace is the Linux one over the given XDG data
// folders; whether the simulated application was launched.
bool clickActivityMonitorOnLinux(const QStringList& dataFolders)
{
    SimHost::Options options;
    options.workspace = [dataFolders](std::shared_ptr<SimDesktop> desktop) {
        return makeLinuxWorkspace(std::move(desktop), dataFolders);
    };
    SimHost::Scope sim(std::move(options));
    sim->simDisplays().setDisplays({SimDisplays::make(1, {0, 0, 1440, 900}, true)});
    ConfigStore config{sim->defaults()};
    AppState state;
    SettingsWindowController controller(config, state, nullptr);
    controller.performance = std::make_shared<PerformanceMonitor>(PerformanceMonitor::Machine::current());
    controller.show(SettingsTab::performance, {200, 200});
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    auto* page = qobject_cast<PerformanceSettings*>(controller.window()->view()->page());
    EXPECT_NE(page, nullptr);
    if (!page) return false;
    QTest::mouseClick(page->activityMonitorButton(), Qt::LeftButton);
    return sim->desktop().applicationWithBundleID(QStringLiteral("com.apple.ActivityMonitor")).has_value();
}

bool waitForMarker(const QString& path)
{
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

}  // namespace

TEST(PerformanceSettingsOnLinux, TheButtonStartsTheDesktopsGraphicalProcessViewerElseTheSimulatedOne)
{
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    TempFolder temp;
    const QString apps = temp.file(QStringLiteral("data"));
    const QString marker = temp.file(QStringLiteral("monitor-started"));
    const QString terminalMarker = temp.file(QStringLiteral("terminal-monitor-started"));
    QDir().mkpath(apps + QStringLiteral("/applications"));
    const auto write = [&](const QString& name, const QString& text) {
        QFile file(apps + QStringLiteral("/applications/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    };
    write(QStringLiteral("atop.desktop"), QStringLiteral("[Desktop Entry]\nType=Application\nName=top\nTerminal=true\n"
                                                         "Categories=System;Monitor;\nExec=touch %1\n")
                                              .arg(terminalMarker));
    write(QStringLiteral("bmonitor.desktop"), QStringLiteral("[Desktop Entry]\nType=Application\nName=Monitor\n"
                                                             "Categories=GTK;System;Monitor;\nExec=touch %1\n")
                                                  .arg(marker));
    EXPECT_FALSE(clickActivityMonitorOnLinux({apps}));
    EXPECT_TRUE(waitForMarker(marker));
    EXPECT_FALSE(QFileInfo::exists(terminalMarker)) << "the viewer that needs a terminal is passed over";

    // With no process viewer on the desktop the simulated application answers.
    EXPECT_TRUE(clickActivityMonitorOnLinux({temp.file(QStringLiteral("empty"))}));
}
