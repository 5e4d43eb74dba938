#include "FileSearch/Panel/PinnedFolderRow.h"
#include "FileSearch/Panel/SystemFeatureRow.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "support/FakeDesktopPlaces.h"
#include "support/TestPaths.h"

#include <QDir>
#include <algorithm>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

// Folder rows: the parent folder under the name, or the Finder's state while the window's folder is
// unknown; a pin for pinned folders, the source's caption otherwise; the tool tips.
TEST(PinnedFolderRow, TextsCaptionsAndToolTips)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    const QString home = QDir::homePath();
    struct Case {
        PinnedFolderRow::Fields fields;
        QString detail, trailing, tip;
    };
    const QString deniedTip = QStringLiteral("可在系统设置的“隐私与安全性 › 自动化”中允许访问访达，也可以直接搜索目录。");
    const std::vector<Case> cases{
        {{QStringLiteral("项目"), home + QStringLiteral("/Work/项目"), std::nullopt, false, false, false},
         QStringLiteral("~/Work"),
         QString(),
         (home + QStringLiteral("/Work/项目")).toHtmlEscaped()},
        {{QStringLiteral("<b>x"), QStringLiteral("/srv/<i>y/<b>x"), DialogFolderSource::recent, false, true, true},
         QStringLiteral("/srv/<i>y"),
         DialogFolderSource(DialogFolderSource::recent).title(),
         QStringLiteral("/srv/&lt;i&gt;y/&lt;b&gt;x")},
        {{QStringLiteral("访达窗口"), std::nullopt, DialogFolderSource::finder, true, false, false},
         QStringLiteral("需要访达授权，也可输入目录名称"),
         DialogFolderSource(DialogFolderSource::finder).title(),
         deniedTip},
        {{QStringLiteral("访达窗口"), std::nullopt, DialogFolderSource::finder, false, false, true},
         QStringLiteral("读取访达窗口的位置"),
         DialogFolderSource(DialogFolderSource::finder).title(),
         QStringLiteral("读取访达窗口的位置")}};
    for (const Case& c : cases) {
        PinnedFolderRow row;
        int opened = 0;
        row.setFields(c.fields, [&] { ++opened; });
        EXPECT_EQ(row.detailText(), c.detail);
        EXPECT_EQ(row.trailingText(), c.trailing);
        EXPECT_EQ(row.toolTip(), c.tip);
        EXPECT_EQ(row.height(), c.fields.expanded ? 39 : 46);
        EXPECT_EQ(row.isChecked(), c.fields.selected);
        row.resize(400, row.height());
        row.show();
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(395, 2));  // an empty corner still opens
        EXPECT_EQ(opened, 1);
    }
}

// On a Linux desktop the row of the file manager's window names the desktop's file manager.
TEST(PinnedFolderRow, OnALinuxDesktopTheFileManagersWindowIsNamedByItsProgram)
{
    SimHost::Options options;
    options.desktopPlaces = std::make_unique<FakeLinuxDesktopPlaces>(QStringLiteral("PCManFM"), std::nullopt);
    SimHost::Scope sim(std::move(options));
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    PinnedFolderRow row;
    row.setFields({QStringLiteral("home"), std::nullopt, DialogFolderSource::finder, false, false, true}, [] {});
    EXPECT_EQ(row.detailText(), QStringLiteral("读取 PCManFM 窗口的位置"));
    EXPECT_EQ(row.toolTip(), QStringLiteral("读取 PCManFM 窗口的位置"));
    EXPECT_EQ(row.trailingText(), QStringLiteral("PCManFM 当前目录"));
}

// The feature row's arrow shows only while hovered or selected.
TEST(SystemFeatureRow, TheArrowFollowsHoverAndSelection)
{
    SimHost::Scope sim;
    Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
    ASSERT_FALSE(SystemFeature::catalog().empty());
    const SystemFeature& feature = SystemFeature::catalog().front();
    SystemFeatureRow row;
    row.setFeature(feature, false, true, {});
    row.show();
    EXPECT_EQ(row.height(), 39);
    EXPECT_FALSE(row.showsArrow());
    auto* hover = row.findChild<HoverReader*>();
    ASSERT_TRUE(hover);
    hover->state().setHovered(true);
    EXPECT_TRUE(row.showsArrow());
    EXPECT_TRUE(row.rowStyle().hovering);
    hover->state().setHovered(false);
    EXPECT_FALSE(row.showsArrow());
    row.setFeature(feature, true, false, {});
    EXPECT_TRUE(row.showsArrow());
    EXPECT_EQ(row.height(), 46);
    EXPECT_FALSE(row.accessibleName().isEmpty());
}

// The system monitor's row is named as the desktop names its monitor: the Mac's Activity Monitor
// on the simulated desktop, the installed program's own name on a Linux desktop. Other rows keep
// their titles.
TEST(SystemFeatureRow, TheSystemMonitorIsNamedAsTheDesktopNamesIt)
{
    const auto monitor = std::find_if(
        SystemFeature::catalog().begin(), SystemFeature::catalog().end(), [](const SystemFeature& f) {
            return f.destination() == SystemFeature::Destination::utility(QStringLiteral("Activity Monitor"));
        });
    ASSERT_NE(monitor, SystemFeature::catalog().end());
    const SystemFeature& other = SystemFeature::catalog().front();
    struct Case {
        const char* desktop;
        bool linux;
        QString shown;
    } cases[] = {{"the Mac", false, QStringLiteral("活动监视器")}, {"Xfce", true, QStringLiteral("任务管理器")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        SimHost::Options options;
        if (c.linux)
            options.desktopPlaces = std::make_unique<FakeLinuxDesktopPlaces>(QStringLiteral("Thunar"),
                                                                             QStringLiteral("任务管理器"));
        SimHost::Scope sim(std::move(options));
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        SystemFeatureRow row;
        row.setFeature(*monitor, false, true, {});
        EXPECT_EQ(row.accessibleName(), c.shown);
        QStringList texts;
        for (QLabel* label : row.findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(c.shown)) << texts.join(QLatin1Char('|')).toStdString();
        row.setFeature(other, false, true, {});
        EXPECT_EQ(row.accessibleName(), other.title());
    }
}

// A settings page's row says where it opens: in the system's settings, or, where the desktop names
// no settings program of its own, in a standalone settings tool. A utility stays a system tool.
TEST(SystemFeatureRow, ACaptionSaysWhetherAPageOpensInTheSettingsOrInAStandaloneTool)
{
    const auto& catalog = SystemFeature::catalog();
    const auto firstOf = [&catalog](SystemFeature::Destination::Case kind) {
        return std::find_if(catalog.begin(), catalog.end(),
                            [kind](const SystemFeature& f) { return f.destination().value() == kind; });
    };
    const auto pane = firstOf(SystemFeature::Destination::Case::pane);
    const auto utility = firstOf(SystemFeature::Destination::Case::utility);
    ASSERT_NE(pane, catalog.end());
    ASSERT_NE(utility, catalog.end());
    struct Case {
        const char* desktop;
        bool hasSettingsProgram;
        QString pane;
    } cases[] = {{"a settings program", true, QStringLiteral("系统设置")},
                 {"a plain window manager", false, QStringLiteral("设置工具")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        SimHost::Options options;
        options.desktopPlaces = std::make_unique<FakeLinuxDesktopPlaces>(QStringLiteral("PCManFM"), QStringLiteral("LXTask"));
        SimHost::Scope sim(std::move(options));
        if (!c.hasSettingsProgram) sim->simWorkspace().setSystemPlaceMissing(SystemFeature::Destination::settingsApp().url());
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        const auto captions = [](const SystemFeature& feature) {
            SystemFeatureRow row;
            row.setFeature(feature, false, true, {});
            QStringList texts;
            for (QLabel* label : row.findChildren<QLabel*>()) texts << label->text();
            return texts;
        };
        EXPECT_TRUE(captions(*pane).contains(c.pane)) << captions(*pane).join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(captions(*utility).contains(QStringLiteral("系统工具")))
            << captions(*utility).join(QLatin1Char('|')).toStdString();
    }
}
