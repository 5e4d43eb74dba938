// Writes the settings window's states into build/screenshots/settings/ and checks what can be
// measured: the window's size, that the sidebar drew text, that the highlighted row is tinted.

#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/SearchableForm.h"
#include "Settings/SettingsSearchField.h"
#include "Settings/SettingsWindowController.h"
#include "SettingsFixture.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

QString screenshotFolder()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/settings"));
    QDir().mkpath(folder);
    return folder;
}

// Distinct colours in a region: a blank region has one or two.
int colourCount(const QImage& image, const QRect& region)
{
    QSet<QRgb> colours;
    for (int y = region.top(); y <= region.bottom(); y += 2)
        for (int x = region.left(); x <= region.right(); x += 2) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

class SettingsScreenshots : public ::testing::Test {
protected:
    SettingsScreenshots()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        sim->simDisplays().setDisplays({SimDisplays::make(1, {0, 0, double(screen.width()), double(screen.height())}, true)});
        sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
        controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
        controller->pages[SettingsTab::general] = [](SettingsView&) {
            return anchoredTestPage(SettingsTab::general, {SettingsItem::ID::grantAll, SettingsItem::ID::stats,
                                                           SettingsItem::ID::version, SettingsItem::ID::autoUpdate});
        };
        controller->show(std::nullopt, {200, 200});
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    QImage shoot(const QString& name)
    {
        settle();
        const QImage image = controller->window()->grab().toImage();
        EXPECT_TRUE(image.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png")));
        EXPECT_EQ(image.size(), QSize(720, 580));
        // The sidebar's rows or results drew something.
        EXPECT_GT(colourCount(image, QRect(10, 40, 170, 200)), 4) << name.toStdString();
        return image;
    }

    SimHost::Scope sim;
    ConfigStore config{sim->defaults()};
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    std::unique_ptr<SettingsWindowController> controller;
};

TEST_F(SettingsScreenshots, EveryPage)
{
    for (SettingsTab::Case tab : SettingsTab::allCases) {
        controller->selection().tab.set(tab);
        shoot(QStringLiteral("page-%1").arg(int(tab) + 1, 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
              QString::fromLatin1(std::array{"keyboard", "mouse", "clipboard", "fileSearch", "window", "display",
                                             "performance", "general", "corvel"}[tab]));
    }
}

TEST_F(SettingsScreenshots, SidebarAttentionMarks)
{
    config.editConfig([](AppConfig& c) {
        c.clipboard.enabled = true;
        c.window.enabled = c.window.dragToSnap = true;
    });
    state->pasteboardAccess.set(PasteboardAccess::Status::needsSetup);
    state->accessibilityGranted.set(false);
    shoot(QStringLiteral("sidebar-permission-needed"));
    state->accessibilityGranted.set(true);
    state->inputMonitoringGranted.set(true);
    state->eventTapRunning.set(true);
    NativeTilingStatus::shared()->refresh();
    shoot(QStringLiteral("sidebar-tiling-conflict"));
}

TEST_F(SettingsScreenshots, SearchResultsAndAHighlightedRow)
{
    for (const char* query : {"ctrl", "jianpan", "qqxxzz"}) {
        controller->selection().query.set(QString::fromLatin1(query));
        shoot(QStringLiteral("search-%1").arg(QString::fromLatin1(query)));
    }
    controller->selection().query.set(QStringLiteral("匿名统计"));
    settle();
    controller->window()->view()->openFirstResult();
    settle();
    sim->clock().advance(SearchableForm::revealDelaySeconds);
    auto* form = qobject_cast<SearchableForm*>(controller->window()->view()->page());
    ASSERT_NE(form, nullptr);
    form->finishScrollAnimation();
    for (auto* h : form->findChildren<SettingsAnchorHighlight*>()) h->finishAnimation();
    const QImage image = shoot(QStringLiteral("search-jump-highlighted-row"));
    QWidget* row = form->anchoredWidget(SettingsItem::ID::stats);
    ASSERT_NE(row, nullptr);
    const QPoint inWindow = row->mapTo(controller->window(), QPoint(-3, row->height() / 2));
    const QColor tint = image.pixelColor(inWindow);
    const QColor ground = image.pixelColor(inWindow - QPoint(12, 0));
    EXPECT_NE(tint, ground) << "the highlight is drawn outside the row";
}
