#include "App/AppState.h"
#include "App/MonitorPerformanceLink.h"
#include "App/PerformanceDashboardHost.h"
#include "App/StatusMenu.h"
#include "Performance/PerformanceDashboard.h"
#include "Performance/PerformanceMenuBarImage.h"
#include "Performance/PerformanceMonitor.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Sim/SimGraphicsAccelerators.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSensorBus.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/Symbol.h"
#include "ProgramOnX11.h"
#include "XServer.h"
#include "support/FakeStatusMenuLinks.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRawFont>
#include <QStandardPaths>
#include <QScreen>
#include <QSet>
#include <QTextLayout>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <iostream>
#include <poll.h>
#include <cstdio>
#include <string>
#include <vector>

namespace performance_screenshots {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QString folder()
{
    QString path = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/performance"));
    if (onX11()) path += QStringLiteral("/x11");
    QDir().mkpath(path);
    return path;
}

// Saves `image` as <name>.png after checking that it holds a drawing: more than a few colours.
void save(const QImage& image, const QString& name, int minimumColours = 3)
{
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), minimumColours) << name.toStdString() << " looks blank";
    ASSERT_TRUE(image.save(folder() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

// Expects each Chinese character of `text` to be drawn by a CJK font with a real glyph.
void expectChineseDrawn(const QString& text, const QFont& font, const std::string& where)
{
    for (QChar c : text) {
        if (c.unicode() < 0x4E00 || c.unicode() > 0x9FFF) continue;
        QTextLayout layout(QString(c), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            EXPECT_TRUE(raw.familyName().contains(QStringLiteral("CJK")) && raw.supportsCharacter(c)
                        && !run.glyphIndexes().contains(0))
                << where << ": " << QString(c).toStdString() << " drawn by " << raw.familyName().toStdString();
        }
    }
}

PerformanceSnapshot sampledNow(bool forMenu)
{
    PerformanceSnapshot s;
    s.sampledAt = WallTime(std::chrono::seconds(1'800'000'000));
    s.sampledForMenu = forMenu;
    return s;
}

PerformanceSnapshot allValues()
{
    PerformanceSnapshot s = sampledNow(true);
    s.cpu = 38;
    s.gpu = 12;
    s.gpuCount = 1;
    s.memory = MemoryUsage{11.3 * (1 << 30), 16.0 * (1 << 30)};
    s.temperature = 57;
    s.fanSpeeds = std::vector<std::optional<int>>{1850, 2140};
    return s;
}

PerformanceHistory historyOf(const std::vector<std::array<std::optional<double>, 4>>& rows)
{
    PerformanceHistory history;
    for (const auto& [cpu, gpu, memory, temperature] : rows) {
        PerformanceSnapshot s = sampledNow(false);
        s.cpu = cpu;
        s.gpu = gpu;
        if (memory) s.memory = MemoryUsage{*memory * 16e9 / 100, 16e9};
        s.temperature = temperature;
        history.append(s);
    }
    return history;
}

PerformanceConfig readout(PerformanceMenuBarStyle style, std::vector<PerformanceMetric::Case> metrics, bool combine)
{
    PerformanceConfig config;
    config.cpu = config.gpu = config.memory = config.temperature = false;
    for (PerformanceMetric::Case m : metrics) {
        if (m == PerformanceMetric::cpu) config.cpu = true;
        if (m == PerformanceMetric::gpu) config.gpu = true;
        if (m == PerformanceMetric::memory) config.memory = true;
        if (m == PerformanceMetric::temperature) config.temperature = true;
    }
    config.menuBarStyle = style;
    config.combineProcessors = combine;
    return config;
}

class PerformanceScreenshots : public ::testing::Test {
protected:
    void SetUp() override { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }
    SimHost::Scope sim;
};

// The read-out on a light menu bar at its pixel size, and the same enlarged four times without
// smoothing so that every device pixel shows.
TEST_F(PerformanceScreenshots, ReadoutInEveryStyle)
{
    using Style = PerformanceMenuBarStyle;
    const auto cpu = PerformanceMetric::cpu, gpu = PerformanceMetric::gpu, memory = PerformanceMetric::memory,
               temperature = PerformanceMetric::temperature;
    PerformanceSnapshot pending = sampledNow(false);
    pending.cpuPending = true;
    pending.memory = MemoryUsage{8e9, 16e9};
    PerformanceSnapshot absent = sampledNow(true);
    absent.cpu = 64;
    PerformanceSnapshot full = allValues();
    const PerformanceHistory trend = historyOf({{20, 5, 61, 48},
                                                {35, 8, 62, 50},
                                                {28, 30, 62, 51},
                                                {std::nullopt, 42, 63, std::nullopt},
                                                {55, 35, 64, 55},
                                                {72, 20, 66, 58},
                                                {66, 12, 66, 57},
                                                {std::nullopt, 10, 67, 57},
                                                {41, 14, 69, 56},
                                                {38, 12, 70, 57}});
    const PerformanceHistory gaps = historyOf({{20, std::nullopt, std::nullopt, std::nullopt},
                                               {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                               {45, std::nullopt, std::nullopt, 50},
                                               {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                               {64, std::nullopt, std::nullopt, std::nullopt}});
    struct Shot {
        const char* name;
        PerformanceConfig config;
        PerformanceSnapshot snapshot;
        PerformanceHistory history;
        bool attention = false;
    };
    const std::vector<Shot> shots{
        {"text-cpu", readout(Style::text, {cpu}, true), full, {}},
        {"text-cpu-memory", readout(Style::text, {cpu, memory}, true), full, {}},
        {"text-all", readout(Style::text, {cpu, gpu, memory, temperature}, true), full, {}},
        {"text-pending", readout(Style::text, {cpu, memory}, true), pending, {}},
        {"text-absent-attention", readout(Style::text, {cpu, gpu, memory, temperature}, true), absent, {}, true},
        {"icons-cpu", readout(Style::icons, {cpu}, false), full, {}},
        {"icons-all", readout(Style::icons, {cpu, gpu, memory, temperature}, false), full, {}},
        {"icons-all-combined", readout(Style::icons, {cpu, gpu, memory, temperature}, true), full, {}},
        {"icons-memory-temperature", readout(Style::icons, {memory, temperature}, false), full, {}},
        {"icons-absent", readout(Style::icons, {cpu, gpu, memory, temperature}, false), absent, {}},
        {"icons-combined-absent-attention", readout(Style::icons, {cpu, gpu, memory}, true), absent, {}, true},
        {"trend-cpu", readout(Style::trend, {cpu}, false), full, trend},
        {"trend-cpu-memory-temperature", readout(Style::trend, {cpu, memory, temperature}, false), full, trend},
        {"trend-all", readout(Style::trend, {cpu, gpu, memory, temperature}, false), full, trend},
        {"trend-all-combined", readout(Style::trend, {cpu, gpu, memory, temperature}, true), full, trend},
        {"trend-processors", readout(Style::trend, {cpu, gpu}, true), full, trend},
        {"trend-no-history", readout(Style::trend, {cpu, temperature}, false), full, {}},
        {"trend-gaps-attention", readout(Style::trend, {cpu, gpu, temperature}, true), absent, gaps, true},
    };
    for (const Shot& shot : shots) {
        const StatusImage image = PerformanceMenuBarImage::make(shot.snapshot, shot.history, shot.config, shot.attention);
        ASSERT_EQ(image.image.devicePixelRatio(), 2) << shot.name;
        QImage bar(image.image.width() + 24, image.image.height() + 8, QImage::Format_ARGB32);
        bar.fill(QColor(236, 236, 236));
        QImage pixels = image.image;
        pixels.setDevicePixelRatio(1);
        QPainter(&bar).drawImage(12, 4, pixels);
        const QString name = QStringLiteral("readout-") + QLatin1String(shot.name);
        save(bar, name);
        save(bar.scaled(bar.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation), name + QStringLiteral("-x4"));
    }
}

// A real menu as the status menu builds it: the dashboard on top, then its settings item.
struct DashboardMenu {
    QMenu menu;
    PerformanceDashboardHost* host;

    explicit DashboardMenu(const PerformanceSnapshot& snapshot) : host(new PerformanceDashboardHost(snapshot))
    {
        host->setSizePolicy(QSizePolicy::Expanding, host->sizePolicy().verticalPolicy());
        host->resize(host->sizeHint());
        auto* item = new QWidgetAction(&menu);
        item->setDefaultWidget(host);
        menu.addAction(item);
        menu.addAction(Symbol::icon(QStringLiteral("gauge.with.dots.needle.50percent"), 16), QStringLiteral("性能监控设置…"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("退出 Tovrane"));
        menu.popup(QPoint(200, 120));
        settle();
    }
    ~DashboardMenu() { menu.hide(); }
    static void settle()
    {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // Every row and gauge lies inside the menu, and the Chinese in them is drawn.
    void expectWhole(const std::string& where)
    {
        const QRect inside = menu.rect();
        for (QWidget* part : host->findChildren<QWidget*>()) {
            if (!part->isVisible()) continue;
            const QRect r(part->mapTo(&menu, QPoint(0, 0)), part->size());
            EXPECT_TRUE(inside.contains(r)) << where << ": a part is cut off";
        }
        for (PerformanceDashboardGauge* gauge : host->dashboard().gauges())
            expectChineseDrawn(gauge->title(), Theme::caption(), where);
        for (PerformanceDashboardRow* row : host->dashboard().rows()) {
            expectChineseDrawn(row->label(), Theme::callout(), where);
            expectChineseDrawn(row->value(), Theme::callout(), where);
        }
    }
};

TEST_F(PerformanceScreenshots, DashboardInTheMenu)
{
    PerformanceSnapshot pending = sampledNow(false);
    pending.cpuPending = true;
    pending.memory = MemoryUsage{8.0 * (1 << 30), 16.0 * (1 << 30)};
    PerformanceSnapshot noFanArray = allValues();
    noFanArray.fanSpeeds.reset();
    PerformanceSnapshot noFans = allValues();
    noFans.fanSpeeds = std::vector<std::optional<int>>{};
    PerformanceSnapshot oneFan = allValues();
    oneFan.fanSpeeds = std::vector<std::optional<int>>{1850};
    PerformanceSnapshot twoFans = allValues();
    twoFans.fanSpeeds = std::vector<std::optional<int>>{1850, std::nullopt};
    PerformanceSnapshot unavailable = sampledNow(true);
    unavailable.cpu = 7;
    unavailable.gpu = 0;
    const std::pair<const char*, PerformanceSnapshot> shots[] = {
        {"dashboard-pending", pending},
        {"dashboard-all-values", allValues()},
        {"dashboard-no-fan-array", noFanArray},
        {"dashboard-0-fans", noFans},
        {"dashboard-1-fan", oneFan},
        {"dashboard-2-fans-one-unreadable", twoFans},
        {"dashboard-unavailable", unavailable},
    };
    for (const auto& [name, snapshot] : shots) {
        DashboardMenu menu(snapshot);
        ASSERT_TRUE(menu.menu.isVisible()) << name;
        EXPECT_GE(menu.host->width(), 248) << name;
        menu.expectWhole(name);
        save(menu.menu.grab().toImage(), QLatin1String(name), 40);
    }
}

TEST_F(PerformanceScreenshots, TheOpenMenuGrowsWithTheFanRows)
{
    PerformanceSnapshot snapshot = allValues();
    snapshot.fanSpeeds.reset();
    DashboardMenu menu(snapshot);
    const int menuHeight = menu.menu.height();
    const int hostHeight = menu.host->height();
    snapshot.fanSpeeds = std::vector<std::optional<int>>{1850, 1920, 2010};
    menu.host->update(std::make_shared<MonitorReading>(snapshot));
    DashboardMenu::settle();
    const int grown = menu.host->height() - hostHeight;
    EXPECT_GT(grown, 0);
    EXPECT_EQ(menu.menu.height() - menuHeight, grown);
    menu.expectWhole("after three fans came");
    save(menu.menu.grab().toImage(), QStringLiteral("dashboard-grown-to-3-fans"), 40);
}

// Run by the test below on its own X server with the xcb platform: the status menu over the
// simulated machine shows its read-out in the real tray (trayer) and, once the tray's icon is
// clicked, its menu with the dashboard.
TEST(PerformanceTrayOnX11, DISABLED_TrayAndMenu)
{
    ASSERT_TRUE(onX11());
    // The tray names the icon's window after the application.
    QApplication::setApplicationName(QStringLiteral("Tovrane"));
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    SimHost::Options options;
    options.statusBar = makeLinuxStatusBar();
    SimHost::Scope sim(std::move(options));
    sim->simPermissions().setAccessibility(true);
    sim->simPermissions().setInputMonitoring(true);
    // A graphics card 18 % busy, a 61 °C chip and two fans, one of them unreadable.
    sim->simGraphics().add({{"Device Utilization %", 18}});
    sim->simSensors().setSP78("TC0D", 61);
    sim->simSensors().setKey("FNum", "ui8 ", {2});
    sim->simSensors().setFloat("F0Ac", 1850.0f);
    ConfigStore::shared().editConfig([](AppConfig& c) {
        c.performance = PerformanceConfig{};
        c.performance.menuBarStyle = PerformanceMenuBarStyle::icons;
        c.performance.temperature = true;
    });
    AppState state;
    state.eventTapRunning.set(true);
    auto monitor = std::make_shared<PerformanceMonitor>(PerformanceMonitor::Machine::current());
    MonitorPerformanceLink link(monitor);
    FakeClipboardLink clipboard;
    FakeUpdater updater;
    FakeScreenPins pins;
    StatusMenu menu(ConfigStore::shared(), state, clipboard, nullptr, {}, {}, {}, {},
                    StatusMenu::Neighbours{link, updater, pins});
    // Samples of the simulated machine: the fake clock moves only here.
    const auto sample = [&] {
        QCoreApplication::processEvents();
        sim->clock().advance(5);
        monitor->waitForWorker();
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 3; ++i) sample();
    std::printf("ready\n");
    std::fflush(stdout);

    // The test tells where trayer's panel is once the icon docked: that strip, enlarged.
    std::string line;
    ASSERT_TRUE(waitUntil(
        [&] {
            pollfd input{0, POLLIN, 0};
            if (::poll(&input, 1, 0) <= 0) return false;
            std::getline(std::cin, line);
            return true;
        },
        std::chrono::seconds(60)));
    int x = 0, y = 0, w = 0, h = 0, ix = 0, iy = 0, iw = 0, ih = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %d %d %d %d", &x, &y, &w, &h, &ix, &iy, &iw, &ih), 8) << line;
    // Grabbed once the icon is drawn: its slot holds more than the panel's one colour.
    QImage strip;
    ASSERT_TRUE(waitUntil([&] {
        strip = QGuiApplication::primaryScreen()->grabWindow(0, x, y, w, h).toImage();
        const QImage slot = strip.copy(ix - x, iy - y, iw, ih);
        for (int py = 0; py < slot.height(); ++py)
            for (int px = 0; px < slot.width(); ++px)
                if (slot.pixel(px, py) != slot.pixel(0, 0)) return true;
        return false;
    })) << "the icon was not drawn";
    save(strip.scaled(strip.size() * 6, Qt::IgnoreAspectRatio, Qt::FastTransformation), QStringLiteral("tray-icon-x6"));
    const QImage unopened = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    std::printf("grabbed\n");
    std::fflush(stdout);

    // The test clicks the icon.
    ASSERT_TRUE(waitUntil([&] { return menu.menu()->isVisible(); }, std::chrono::seconds(60)));
    for (int i = 0; i < 2; ++i) sample();
    ASSERT_TRUE(menu.dashboard());
    // Grabbed once the menu is drawn over what was there before it opened.
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect frame = menu.menu()->geometry();
        return shot.copy(frame) != unopened.copy(frame);
    })) << "the menu was not drawn";
    save(shot, QStringLiteral("tray-menu-dashboard"), 40);
    // The menu and the tray above it (the menu may stand left of the icon at the screen's edge).
    const QRect menuFrame = menu.menu()->geometry();
    const QRect around = QRect(QPoint(menuFrame.left() - 16, 0), QPoint(shot.width() - 1, menuFrame.bottom() + 16))
                             .intersected(shot.rect());
    save(shot.copy(around), QStringLiteral("tray-menu-dashboard-close"), 40);
    menu.menu()->hide();
    QCoreApplication::processEvents();
}

QString x11Folder() { return QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/performance/x11")); }

// The status item in a real tray under openbox and trayer, its icon enlarged, and the open menu
// with the dashboard, from the harness above run on an X server of its own.
TEST(PerformanceScreenshotsOnX11, TheTrayAndTheOpenMenuOnARealXServer)
{
    QString why;
    const std::unique_ptr<XServer> server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) GTEST_SKIP() << "trayer is not installed";
    server->spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                   QStringLiteral("28"), QStringLiteral("--transparent"), QStringLiteral("false"), QStringLiteral("--tint"),
                   QStringLiteral("0xdddddd")});
    ASSERT_TRUE(waitUntil([&] {
        for (const x11tests::XWindow& w : x11tests::windowTree(*server))
            if (w.name == QLatin1String("panel")) return true;
        return false;
    })) << "trayer did not start";
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    QProcess harness;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), server->sessionBus());
    harness.setProcessEnvironment(environment);
    harness.setProcessChannelMode(QProcess::MergedChannels);
    harness.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=PerformanceTrayOnX11.*"), QStringLiteral("--gtest_also_run_disabled_tests")});
    QByteArray output;
    ASSERT_TRUE(waitUntil(
        [&] {
            harness.waitForReadyRead(50);
            output += harness.readAll();
            return output.contains("ready\n") || harness.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(120)))
        << output.toStdString();
    ASSERT_TRUE(output.contains("ready\n")) << output.toStdString();

    // The icon docked in trayer's panel, and settled there (the panel grows to take it in).
    std::optional<x11tests::Docked> docked;
    std::optional<x11tests::Docked> previous;
    ASSERT_TRUE(waitUntil(
        [&] {
            previous = docked;
            docked = x11tests::dockedIcon(*server);
            return docked && !docked->icon.isEmpty() && previous && previous->icon == docked->icon
                   && previous->panel == docked->panel;
        },
        std::chrono::seconds(30)))
        << "the icon did not dock in the tray";
    const QRect panel = docked->panel;
    const QRect icon = docked->icon;
    QRect strip = panel.adjusted(-40, 0, 0, 4);
    strip.setLeft(std::max(0, strip.left()));
    harness.write(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                      .arg(strip.x())
                      .arg(strip.y())
                      .arg(strip.width())
                      .arg(strip.height())
                      .arg(icon.x())
                      .arg(icon.y())
                      .arg(icon.width())
                      .arg(icon.height())
                      .toUtf8());
    ASSERT_TRUE(waitUntil(
        [&] {
            harness.waitForReadyRead(50);
            output += harness.readAll();
            return output.contains("grabbed\n") || harness.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(60)))
        << output.toStdString();

    const QPoint centre = icon.center();
    server->xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(harness.waitForFinished(120'000)) << output.toStdString();
    output += harness.readAll();
    ASSERT_EQ(harness.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    for (const QString& name :
         {QStringLiteral("tray-icon-x6"), QStringLiteral("tray-menu-dashboard"), QStringLiteral("tray-menu-dashboard-close")}) {
        const QFileInfo shot(x11Folder() + QLatin1Char('/') + name + QStringLiteral(".png"));
        EXPECT_TRUE(shot.exists() && shot.lastModified() >= started) << name.toStdString();
    }
}

}  // namespace performance_screenshots
