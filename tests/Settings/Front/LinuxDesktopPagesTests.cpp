// The settings pages on a Linux desktop's host: they name its own file manager and system monitor,
// tell what is true of its memory and display modes, and send the user to no Mac settings page.

#include "Performance/PerformanceMonitor.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Settings/GeneralSettings.h"
#include "Settings/PerformanceSettings.h"
#include "Settings/SettingsSearchResults.h"
#include "Settings/SettingsView.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Shared/UI/SettingsSelection.h"
#include "SettingsPageFixture.h"
#include "support/FakeDesktopPlaces.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

namespace {

// The settings window on a host whose desktop has these programs.
class LinuxDesktopSettings {
public:
    explicit LinuxDesktopSettings(std::optional<QString> systemMonitor)
        : sim(options(std::move(systemMonitor))), config(sim->defaults())
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        sim->simDisplays().setDisplays({SimDisplays::make(1, {0, 0, 1440, 900}, true)});
        controller = std::make_unique<SettingsWindowController>(config, state, nullptr);
        controller->performance = std::make_shared<PerformanceMonitor>(PerformanceMonitor::Machine::current());
    }
    ~LinuxDesktopSettings() { controller.reset(); }

    QWidget* open(SettingsTab tab)
    {
        controller->show(tab, {200, 200});
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        return controller->window()->view()->page();
    }
    // The texts of the page's visible labels and buttons.
    static QStringList texts(QWidget* page)
    {
        QStringList out;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page) && !label->text().isEmpty()) out << label->text();
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(page) && !button->text().isEmpty()) out << button->text();
        return out;
    }

private:
    static SimHost::Options options(std::optional<QString> systemMonitor)
    {
        SimHost::Options o;
        o.desktopPlaces = std::make_unique<FakeLinuxDesktopPlaces>(QStringLiteral("PCManFM"), std::move(systemMonitor));
        return o;
    }

public:
    SimHost::Scope sim;
    ConfigStore config;
    AppState state;
    std::unique_ptr<SettingsWindowController> controller;
};

// The interface in one language for the life of a test, the texts as written afterwards.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(const QString& language)
    {
        Localization::settle({language}, AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("i18n")));
    }
    ~InterfaceLanguage() { Localization::settle({Localization::developmentLocalization}, QString()); }
};

// Every visible text of every page and of the search's rows for every setting's own title.
QStringList everyText(LinuxDesktopSettings& settings)
{
    QStringList all;
    for (SettingsTab::Case tab : SettingsTab::allCases) all << LinuxDesktopSettings::texts(settings.open(tab));
    SettingsView* view = settings.controller->window()->view();
    for (const SettingsItem& item : SettingsItem::all()) {
        view->selection().query.set(L(item.title));
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        for (SettingsResultRow* row : view->findChildren<SettingsResultRow*>())
            if (row->isVisibleTo(view)) all << row->accessibleName() << LinuxDesktopSettings::texts(row);
    }
    return all;
}

struct LinuxWords {
    const char* language;
    std::vector<const char*> macWords;  // found in no text, in any case
    std::vector<const char*> linuxTexts;  // each the whole of some text
};

void PrintTo(const LinuxWords& words, std::ostream* out) { *out << words.language; }

class SettingsOnALinuxDesktopIn : public ::testing::TestWithParam<LinuxWords> { };

}  // namespace

TEST_P(SettingsOnALinuxDesktopIn, PagesNameItsOwnProgramsAndNoMacPlace)
{
    const InterfaceLanguage language(QString::fromUtf8(GetParam().language));
    LinuxDesktopSettings settings(QStringLiteral("LXTask"));
    const QStringList all = everyText(settings);
    const QString joined = all.join(QLatin1Char('\n'));
    for (const char* mac : GetParam().macWords)
        EXPECT_FALSE(joined.contains(QString::fromUtf8(mac), Qt::CaseInsensitive)) << mac << "\n" << joined.toStdString();
    for (const char* linux : GetParam().linuxTexts)
        EXPECT_TRUE(all.contains(QString::fromUtf8(linux))) << linux << "\n" << joined.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SettingsOnALinuxDesktopIn,
    ::testing::Values(
        LinuxWords{"zh-Hans",
                   {"访达", "Finder", "活动监视器", "隐私与安全性", "macOS", "联动", "一直保留", "菜单栏", "iCloud", "Parallels",
                    "Mac 就顺手", "完全磁盘访问", "系统设置 → 辅助功能", "剪切移动文件"},
                   {"打开 LXTask", "想看哪个程序占用最多，可以打开 LXTask。内存占用不包含可回收的文件缓存。",
                    "已用、缓存、缓冲区和交换区", "和桌面的显示设置里改分辨率、刷新率一样", "托盘样式", "在 PCManFM 中显示",
                    "PCManFM 本来就用 Ctrl+X 剪切、F2 重命名、Enter 打开、Delete 删除，Tovrane 不改写它的按键"}},
        LinuxWords{"en",
                   {"Finder", "Activity Monitor", "Privacy & Security", "macOS", "Continuity", "menu bar", "iCloud", "Parallels",
                    "the Mac just works", "Full Disk Access", "System Settings → Accessibility", "Spotlight"},
                   {"Open LXTask",
                    "To see which program uses the most, open LXTask. Memory use does not include reclaimable file cache.",
                    "Used, cached, buffers and swap",
                    "The same as changing resolution and refresh rate in the desktop's display settings", "Tray Style",
                    "Shown in the Tray", "Show in PCManFM",
                    "PCManFM already uses Ctrl+X to cut, F2 to rename, Enter to open and Delete to delete; Tovrane leaves "
                    "its keys as they are"}}),
    [](const ::testing::TestParamInfo<LinuxWords>& info) {
        return QString::fromUtf8(info.param.language).remove(QLatin1Char('-')).toStdString();
    });

TEST(SettingsOnALinuxDesktop, WithoutASystemMonitorNothingOffersToOpenOne)
{
    LinuxDesktopSettings settings(std::nullopt);
    auto* page = qobject_cast<PerformanceSettings*>(settings.open(SettingsTab::performance));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->activityMonitorButton()->isVisibleTo(page));
    const QStringList texts = LinuxDesktopSettings::texts(page);
    EXPECT_TRUE(texts.contains(QStringLiteral("内存占用不包含可回收的文件缓存。")))
        << texts.join(QLatin1Char('\n')).toStdString();
    for (const QString& text : texts) EXPECT_FALSE(text.startsWith(QStringLiteral("打开"))) << text.toStdString();
}
