#include "StatusMenuFixture.h"

#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/UserDefaults.h"

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The menu as rows: title, then "(disabled)", a check mark (✓ on, ✗ off), the symbol and the key;
// separators as "---", the dashboard as "[dashboard]", a section header as "# title"; a
// submenu's rows follow its item, indented.
QStringList rowsOf(const QMenu& menu, const QString& indent = {})
{
    QStringList rows;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            rows << indent + QStringLiteral("---");
            continue;
        }
        if (qobject_cast<QWidgetAction*>(a)) {
            rows << indent + QStringLiteral("[dashboard]");
            continue;
        }
        if (a->property("sectionHeader").toBool()) {
            rows << indent + QStringLiteral("# ") + a->text() + (a->isEnabled() ? QStringLiteral(" (selectable)") : QString());
            continue;
        }
        QString row = indent + a->text();
        if (!a->isEnabled()) row += QStringLiteral(" (disabled)");
        if (a->isCheckable()) row += a->isChecked() ? QStringLiteral(" ✓") : QStringLiteral(" ✗");
        row += QStringLiteral(" [") + a->property("symbol").toString() + QStringLiteral("]");
        if (!a->shortcut().isEmpty()) row += QLatin1Char(' ') + a->shortcut().toString(QKeySequence::PortableText);
        rows << row;
        if (a->menu()) rows << rowsOf(*a->menu(), indent + QStringLiteral("  "));
    }
    return rows;
}

// Opens the menu with a click on the item, reads it and closes it.
QStringList openMenu(StatusMenuFixture& f)
{
    EXPECT_TRUE(f.item().click());
    const QStringList rows = rowsOf(*f.menu->menu());
    f.menu->menu()->hide();
    f.settle();
    return rows;
}

QAction* actionTitled(const QMenu& menu, const QString& title)
{
    for (QAction* a : menu.actions()) {
        if (a->text() == title) return a;
        if (a->menu())
            if (QAction* inner = actionTitled(*a->menu(), title)) return inner;
    }
    return nullptr;
}

void arrangeDefaults(StatusMenuFixture& f)
{
    f.config().editConfig([](AppConfig& c) {
        c.performance.enabled = true;
        c.keyboard.enabled = true;
        c.mouse.enabled = false;
        c.clipboard.enabled = true;
        c.clipboard.sync.enabled = false;
    });
}

}  // namespace

TEST(StatusMenu, TheWholeMenuInOrder)
{
    StatusMenuFixture f;
    arrangeDefaults(f);
    f.make();
    EXPECT_EQ(openMenu(f), (QStringList{
                               "[dashboard]",
                               "性能监控设置… [gauge.with.dots.needle.50percent]",
                               "---",
                               "# Tovrane 开发版",
                               "快捷键像 Windows ✓ [keyboard]",
                               "鼠标像 Windows ✗ [computermouse]",
                               "记录剪贴板历史 ✓ [doc.on.clipboard]",
                               "---",
                               "快捷操作 [square.grid.2x2]",
                               "  打开剪贴板历史 [clock.arrow.circlepath]",
                               "  暂停剪贴板记录 [pause.circle]",
                               "  ---",
                               "  开始截图 [viewfinder]",
                               "  识别屏幕文字 [text.viewfinder]",
                               "  贴出剪贴板图片 [macwindow.on.rectangle]",
                               "设置… [gearshape] Ctrl+,",
                               "检查更新… [arrow.triangle.2.circlepath]",
                               "---",
                               "退出 Tovrane [power] Ctrl+Q",
                           }));
}

TEST(StatusMenu, EachStateShowsItsRows)
{
    using Arrange = std::function<void(StatusMenuFixture&)>;
    const struct {
        const char* name;
        Arrange arrange;
        QStringList present;
        QStringList absent;
        QStringList firstRows;
    } cases[] = {
        {"read-out off starts with its settings",
         [](StatusMenuFixture& f) { f.config().editConfig([](AppConfig& c) { c.performance.enabled = false; }); },
         {},
         {"[dashboard]"},
         {"性能监控设置… [gauge.with.dots.needle.50percent]", "---"}},
        {"read-out on without a metric still shows the dashboard",
         [](StatusMenuFixture& f) {
             f.config().editConfig([](AppConfig& c) {
                 c.performance.cpu = c.performance.gpu = c.performance.memory = c.performance.temperature = false;
             });
         },
         {},
         {},
         {"[dashboard]", "性能监控设置… [gauge.with.dots.needle.50percent]"}},
        {"a release to offer",
         [](StatusMenuFixture& f) { f.updater.release = UpdateRelease{"2.4.0"}; },
         {},
         {},
         {"[dashboard]", "性能监控设置… [gauge.with.dots.needle.50percent]", "---",
          "更新到 Tovrane 2.4.0… [arrow.down.circle.fill]", "---", "# Tovrane 开发版"}},
        {"a skipped release shows neither the row nor its separator",
         [](StatusMenuFixture& f) {
             f.updater.release = UpdateRelease{"2.4.0"};
             f.updater.skippedVersion = "2.4.0";
         },
         {},
         {"更新到 Tovrane 2.4.0… [arrow.down.circle.fill]"},
         {"[dashboard]", "性能监控设置… [gauge.with.dots.needle.50percent]", "---", "# Tovrane 开发版"}},
        {"accessibility missing: the warning, never the clipboard one",
         [](StatusMenuFixture& f) {
             f.state->accessibilityGranted.set(false);
             f.state->pasteboardAccess.set(PasteboardAccess::Status::denied);
         },
         {},
         {"剪贴板历史需要授权… [exclamationmark.triangle.fill]"},
         {"[dashboard]", "性能监控设置… [gauge.with.dots.needle.50percent]", "---",
          "需要授权才能工作… [exclamationmark.triangle.fill]", "---", "# Tovrane 开发版"}},
        {"event tap stopped: the warning",
         [](StatusMenuFixture& f) { f.state->eventTapRunning.set(false); },
         {"需要授权才能工作… [exclamationmark.triangle.fill]"},
         {},
         {}},
        {"pasteboard access needs setup",
         [](StatusMenuFixture& f) { f.state->pasteboardAccess.set(PasteboardAccess::Status::needsSetup); },
         {},
         {"需要授权才能工作… [exclamationmark.triangle.fill]"},
         {"[dashboard]", "性能监控设置… [gauge.with.dots.needle.50percent]", "---",
          "剪贴板历史需要授权… [exclamationmark.triangle.fill]", "---", "# Tovrane 开发版"}},
        {"pasteboard access denied",
         [](StatusMenuFixture& f) { f.state->pasteboardAccess.set(PasteboardAccess::Status::denied); },
         {"剪贴板历史需要授权… [exclamationmark.triangle.fill]"},
         {},
         {}},
        {"pasteboard access denied but history off: no warning",
         [](StatusMenuFixture& f) {
             f.state->pasteboardAccess.set(PasteboardAccess::Status::denied);
             f.config().editConfig([](AppConfig& c) { c.clipboard.enabled = false; });
         },
         {},
         {"剪贴板历史需要授权… [exclamationmark.triangle.fill]"},
         {}},
        {"history off: opening it disabled, no pause rows",
         [](StatusMenuFixture& f) {
             f.config().editConfig([](AppConfig& c) {
                 c.clipboard.enabled = false;
                 c.clipboard.sync.enabled = true;
             });
         },
         {"  打开剪贴板历史 (disabled) [clock.arrow.circlepath]", "记录剪贴板历史 ✗ [doc.on.clipboard]"},
         {"  暂停剪贴板记录 [pause.circle]", "  暂停剪贴板共享 [arrow.triangle.2.circlepath.circle]"},
         {}},
        {"recording paused",
         [](StatusMenuFixture& f) { f.clipboard.recordingPaused = true; },
         {"  恢复剪贴板记录 [play.circle]"},
         {"  暂停剪贴板记录 [pause.circle]"},
         {}},
        {"sharing off: the recording row only",
         [](StatusMenuFixture&) {},
         {"  暂停剪贴板记录 [pause.circle]"},
         {"  暂停剪贴板共享 [arrow.triangle.2.circlepath.circle]", "  恢复剪贴板共享 [play.circle]"},
         {}},
        {"sharing running without peers",
         [](StatusMenuFixture& f) { f.config().editConfig([](AppConfig& c) { c.clipboard.sync.enabled = true; }); },
         {"  暂停剪贴板共享 [arrow.triangle.2.circlepath.circle]"},
         {},
         {}},
        {"sharing with two peers shows the count",
         [](StatusMenuFixture& f) {
             f.config().editConfig([](AppConfig& c) { c.clipboard.sync.enabled = true; });
             f.clipboard.sync().connectedPeers.set({"书房", "laptop"});
         },
         {"  暂停剪贴板共享（已连接 2 台） [arrow.triangle.2.circlepath.circle]"},
         {},
         {}},
        {"sharing paused resumes whatever the peers",
         [](StatusMenuFixture& f) {
             f.config().editConfig([](AppConfig& c) { c.clipboard.sync.enabled = true; });
             f.clipboard.sync().connectedPeers.set({"书房", "laptop"});
             f.clipboard.sync().isPaused.set(true);
         },
         {"  恢复剪贴板共享 [play.circle]"},
         {"  暂停剪贴板共享（已连接 2 台） [arrow.triangle.2.circlepath.circle]"},
         {}},
        {"pins, none click-through: closing only",
         [](StatusMenuFixture& f) {
             f.pins.add(false);
             f.pins.add(false);
         },
         {"关闭全部贴图 [xmark.rectangle]"},
         {"恢复贴图交互 [hand.raised]"},
         {}},
        {"a click-through pin: both pin rows before the settings",
         [](StatusMenuFixture& f) {
             f.pins.add(false);
             f.pins.add(true);
         },
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenuFixture f;
        arrangeDefaults(f);
        f.make();
        c.arrange(f);
        f.settle();
        const QStringList rows = openMenu(f);
        for (const QString& row : c.present)
            EXPECT_TRUE(rows.contains(row)) << row.toStdString() << "\n" << rows.join('\n').toStdString();
        for (const QString& row : c.absent) EXPECT_FALSE(rows.contains(row)) << row.toStdString();
        if (!c.firstRows.isEmpty()) {
            EXPECT_EQ(rows.mid(0, c.firstRows.size()), c.firstRows);
        }
        // Pin rows sit right after the quick actions.
        const qsizetype settings = rows.indexOf("设置… [gearshape] Ctrl+,");
        const qsizetype lastQuick = rows.indexOf("  贴出剪贴板图片 [macwindow.on.rectangle]");
        const QStringList between = rows.mid(lastQuick + 1, settings - lastQuick - 1);
        if (f.pins.pins.empty()) {
            EXPECT_TRUE(between.isEmpty());
        } else if (std::none_of(f.pins.pins.begin(), f.pins.pins.end(), [](const auto& p) { return p->through; })) {
            EXPECT_EQ(between, QStringList{"关闭全部贴图 [xmark.rectangle]"});
        } else {
            EXPECT_EQ(between, (QStringList{"恢复贴图交互 [hand.raised]", "关闭全部贴图 [xmark.rectangle]"}));
        }
        // The permission warnings: at most one.
        EXPECT_LE(rows.filter("[exclamationmark.triangle.fill]").size(), 1);
    }
}

TEST(StatusMenu, OpeningAndClosingDriveTheMonitorAndTheDashboardFollowsReadingsWhileOpen)
{
    StatusMenuFixture f;
    arrangeDefaults(f);
    f.make();
    ASSERT_TRUE(f.item().click());
    EXPECT_TRUE(f.menu->menu()->isVisible());
    EXPECT_TRUE(f.performance.menuVisible);
    EXPECT_EQ(f.performance.refreshes, (std::vector<std::pair<bool, bool>>{{true, false}}));

    FakeDashboard* dashboard = f.performance.lastDashboard;
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(f.menu->dashboard(), dashboard);
    // Its fitting size; the width follows the menu's.
    EXPECT_EQ(dashboard->height(), 90);
    EXPECT_GE(dashboard->width(), 240);
    f.performance.publish({{PerformanceMetric::cpu, "55%"}});
    f.settle();
    ASSERT_EQ(dashboard->updates.size(), 1u);
    EXPECT_EQ(dashboard->updates[0]->text(PerformanceMetric::cpu, false), QStringLiteral("55%"));

    f.menu->menu()->hide();
    f.settle();
    EXPECT_FALSE(f.performance.menuVisible);
    EXPECT_EQ(f.performance.refreshes, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
    EXPECT_EQ(f.menu->dashboard(), nullptr);
    // After closing, readings no longer reach a dashboard.
    f.performance.publish({{PerformanceMetric::cpu, "56%"}});
    f.settle();
    EXPECT_EQ(f.menu->dashboard(), nullptr);
}

TEST(StatusMenu, TheActionsDoWhatTheirRowsSay)
{
    struct Seen {
        QStringList asked;
        std::vector<bool> checks;
        std::size_t windowShows;
    };
    const struct {
        const char* row;
        UpdaterLink::Activity activity;
        Seen expected;
    } cases[] = {
        {"性能监控设置…", UpdaterLink::Activity::none, {{"performance"}, {}, 0}},
        {"设置…", UpdaterLink::Activity::none, {{"settings"}, {}, 0}},
        {"  打开剪贴板历史", UpdaterLink::Activity::none, {{"clipboard"}, {}, 0}},
        {"  开始截图", UpdaterLink::Activity::none, {{"capture image"}, {}, 0}},
        {"  识别屏幕文字", UpdaterLink::Activity::none, {{"capture text"}, {}, 0}},
        {"检查更新…", UpdaterLink::Activity::none, {{}, {true}, 1}},
        {"检查更新…", UpdaterLink::Activity::downloading, {{}, {}, 1}},
        {"检查更新…", UpdaterLink::Activity::checking, {{}, {}, 1}},
        {"更新到 Tovrane 3.0…", UpdaterLink::Activity::none, {{}, {}, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        StatusMenuFixture f;
        arrangeDefaults(f);
        f.updater.release = UpdateRelease{"3.0"};
        f.updater.current = c.activity;
        f.sim->simPointer().moveTo({300, 200});
        f.make();
        openMenu(f);
        QAction* action = actionTitled(*f.menu->menu(), QString::fromUtf8(c.row).trimmed());
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(f.asked, c.expected.asked);
        EXPECT_EQ(f.updater.checks, c.expected.checks);
        ASSERT_EQ(f.updater.windowShows.size(), c.expected.windowShows);
        if (c.expected.windowShows) {
            EXPECT_TRUE(f.updater.windowShows[0].first);  // activated
            EXPECT_EQ(f.updater.windowShows[0].second, (Point{300, 200}));
        }
    }
}

// Dark pixels at the end of an entry's row, where a switch that is on shows its check mark.
int inkAtTheEnd(QMenu& menu, const QString& title)
{
    QAction* action = actionTitled(menu, title);
    if (!action) return -1;
    const QImage image = menu.grab().toImage();
    const QRect row = menu.actionGeometry(action);
    const int width = row.height() + 4;
    int ink = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.right() - width; x <= row.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++ink;
    return ink;
}

// A switch that is on draws a check mark beside its symbol; one that is off draws none there.
TEST(StatusMenu, ASwitchThatIsOnShowsACheckMark)
{
    StatusMenuFixture f;
    arrangeDefaults(f);
    f.make();
    f.config().editConfig([](AppConfig& c) {
        c.keyboard.enabled = true;
        c.mouse.enabled = false;
    });
    ASSERT_TRUE(f.item().click());
    QMenu& menu = *f.menu->menu();
    EXPECT_GT(inkAtTheEnd(menu, QStringLiteral("快捷键像 Windows")), 0);
    EXPECT_EQ(inkAtTheEnd(menu, QStringLiteral("鼠标像 Windows")), 0);
    menu.hide();
    f.settle();
}

TEST(StatusMenu, SwitchesAreSavedAndShownAtTheNextOpening)
{
    StatusMenuFixture f;
    arrangeDefaults(f);
    f.make();
    openMenu(f);
    actionTitled(*f.menu->menu(), "快捷键像 Windows")->trigger();
    actionTitled(*f.menu->menu(), "鼠标像 Windows")->trigger();
    EXPECT_FALSE(f.config().config().keyboard.enabled);
    EXPECT_TRUE(f.config().config().mouse.enabled);
    // Stored, not only held.
    EXPECT_FALSE(ConfigStore(f.sim->defaults()).config().keyboard.enabled);
    const QStringList rows = openMenu(f);
    EXPECT_TRUE(rows.contains("快捷键像 Windows ✗ [keyboard]"));
    EXPECT_TRUE(rows.contains("鼠标像 Windows ✓ [computermouse]"));

    actionTitled(*f.menu->menu(), "记录剪贴板历史")->trigger();
    EXPECT_FALSE(f.config().config().clipboard.enabled);
    EXPECT_TRUE(openMenu(f).contains("  打开剪贴板历史 (disabled) [clock.arrow.circlepath]"));
}

TEST(StatusMenu, PinsClipboardAndQuitActions)
{
    StatusMenuFixture f;
    arrangeDefaults(f);
    f.config().editConfig([](AppConfig& c) { c.clipboard.sync.enabled = true; });
    FakePinWindow& plain = f.pins.add(false, 0.5);
    FakePinWindow& through = f.pins.add(true, 0.4);
    FakePinWindow& almostOpaque = f.pins.add(true, 0.995);
    f.make();

    openMenu(f);
    actionTitled(*f.menu->menu(), "恢复贴图交互")->trigger();
    EXPECT_FALSE(through.through);
    EXPECT_FALSE(through.ignoresMouse);
    EXPECT_EQ(through.alpha, 1.0);
    EXPECT_EQ(through.messages, (std::vector<std::pair<QString, double>>{{"已恢复贴图交互", 1.2}}));
    EXPECT_EQ(almostOpaque.alpha, 0.995);  // not below 0.99: left alone
    EXPECT_FALSE(almostOpaque.through);
    EXPECT_EQ(plain.alpha, 0.5);  // was not click-through
    EXPECT_TRUE(plain.messages.empty());

    actionTitled(*f.menu->menu(), "暂停剪贴板记录")->trigger();
    actionTitled(*f.menu->menu(), "暂停剪贴板共享")->trigger();
    actionTitled(*f.menu->menu(), "贴出剪贴板图片")->trigger();
    EXPECT_EQ(f.clipboard.recordingToggles, 1);
    EXPECT_EQ(f.clipboard.syncToggles, 1);
    EXPECT_EQ(f.pins.clipboardPins, 1);

    openMenu(f);
    actionTitled(*f.menu->menu(), "关闭全部贴图")->trigger();
    EXPECT_TRUE(plain.closed && through.closed && almostOpaque.closed);
    EXPECT_FALSE(openMenu(f).contains("关闭全部贴图 [xmark.rectangle]"));

    actionTitled(*f.menu->menu(), "退出 Tovrane")->trigger();
    EXPECT_EQ(f.sim->simApplication().terminateRequests(), 1);
}
