#include "FileSearchControllerFixture.h"

#include "FileSearch/Panel/FileSearchDragRegion.h"
#include "FileSearch/Places/OpenHistory.h"
#include "Platform/Alerts.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Shared/FrontAppTracker.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// An alert service that runs `during` while its alert is up, then answers with the last button.
class HookAlerts final : public Alerts {
public:
    using Alerts::run;
    std::function<void()> during;
    Answer run(const Alert& alert, QWidget*) override
    {
        if (during) during();
        return {escapeAnswer(alert), initialTexts(alert)};
    }
    std::shared_ptr<Handle> begin(const Alert&, QWidget*, std::function<void(Answer)>) override { return nullptr; }
};

}  // namespace

// MARK: Summoning and showing

TEST_F(FileSearchControllerTest, SummoningAVisiblePanelKeepsItsContentsAndMovesItOnlyToAnotherScreen)
{
    make();
    showOnLeft();
    model().setQuery(QStringLiteral("report"));
    deliver();
    const Rect frame = panel().frame();
    const std::size_t searches = index->searches.size();

    controller->summon({900, 400});
    deliver();
    EXPECT_EQ(panel().frame(), frame);
    EXPECT_EQ(model().query(), QStringLiteral("report"));
    EXPECT_EQ(index->searches.size(), searches);

    controller->summon({2000, 500});
    deliver();
    EXPECT_EQ(controller->windowPosition(), (FileSearchWindowPosition{{2400, 1055 - 0.22 * 1055}}));
    EXPECT_TRUE(right.frame.contains(panel().frame().center()));
    EXPECT_EQ(model().query(), QStringLiteral("report"));
    EXPECT_TRUE(panel().isVisible());
}

TEST_F(FileSearchControllerTest, ACommandWhileAnAlertIsUpDoesNothing)
{
    auto alerts = std::make_shared<HookAlerts>();
    Host::current().services().service<Alerts>([&] { return alerts; });
    make();
    bool visibleDuring = true;
    alerts->during = [&] {
        controller->summon({300, 300});
        visibleDuring = controller->panelVisible();
    };
    controller->saveFilters();
    EXPECT_FALSE(visibleDuring);
    EXPECT_FALSE(controller->showingModal());
}

TEST_F(FileSearchControllerTest, ADisabledFeatureShowsNothing)
{
    editSearch([](FileSearchConfig& c) { c.enabled = false; });
    make();
    controller->summon({300, 300});
    controller->show({300, 300});
    EXPECT_FALSE(controller->panelLoaded());
    EXPECT_FALSE(config.config().fileSearch.activated);
    EXPECT_FALSE(FrontAppTracker::shared().fileSearchPanelActive.read());
}

TEST_F(FileSearchControllerTest, TheFirstShowActivatesTheFeatureAndOnlyThenTheIndexStarts)
{
    make();
    EXPECT_FALSE(index->started);
    EXPECT_FALSE(content->started);
    EXPECT_EQ(content->stops, (std::vector<bool>{true}));  // never activated: no content data
    showOnLeft();
    EXPECT_TRUE(config.config().fileSearch.activated);
    EXPECT_TRUE(index->started);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(FrontAppTracker::shared().fileSearchPanelActive.read());
    // The delegate applies the stored change; then contents are searched.
    controller->applyConfig();
    EXPECT_TRUE(content->started);
    EXPECT_EQ(index->contentIndexSettings.back(), true);
    EXPECT_TRUE(model().searchesContent());
}

TEST_F(FileSearchControllerTest, TheDrivesAndImageTextSwitchesRebuildWhereTheIndexHasRun)
{
    struct Case {
        const char* name;
        bool drives;  // the switch turned: external drives, else text in images
        bool on;  // turned on, else off
        bool activated;
        bool hasRun;
        bool contents;
        int clears;
        std::vector<bool> rebuilds;
        int forgotten;
    };
    const std::vector<Case> cases{
        {"drives off", true, false, true, true, true, 1, {false}, 0},
        {"drives on", true, true, true, true, true, 0, {false}, 0},
        {"drives off, never activated", true, false, false, false, true, 1, {}, 0},
        {"drives on, never indexed", true, true, true, false, true, 0, {}, 0},
        {"image text on", false, true, true, true, true, 0, {true}, 1},
        {"image text off", false, false, true, true, true, 0, {true}, 0},
        {"image text on, contents off", false, true, true, true, false, 0, {}, 1},
        {"image text on, never activated", false, true, false, false, true, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        index = std::make_shared<FakeFileIndex>();
        content = std::make_shared<FakeContentIndex>();
        // Before: the switch the other way, and the index and the extractor agreeing with it.
        editSearch([&](FileSearchConfig& fs) {
            fs.activated = c.activated;
            fs.searchContents = c.contents;
            fs.includeExternalDrives = c.drives ? !c.on : true;
            fs.searchImageText = c.drives ? true : !c.on;
        });
        index->setIncludeExternalDrives(config.config().fileSearch.includeExternalDrives);
        ContentExtractor::readsImages().write(config.config().fileSearch.searchImageText);
        make();
        if (c.hasRun) index->lastIndexed().set(QDateTime::currentDateTimeUtc());
        index->rebuilds.clear();
        index->driveCacheClears = 0;
        content->textlessPDFsForgotten = 0;

        editSearch([&](FileSearchConfig& fs) {
            if (c.drives)
                fs.includeExternalDrives = c.on;
            else
                fs.searchImageText = c.on;
        });
        controller->applyConfig();
        EXPECT_EQ(index->driveCacheClears, c.clears);
        EXPECT_EQ(index->rebuilds, c.rebuilds);
        EXPECT_EQ(content->textlessPDFsForgotten, c.forgotten);
        EXPECT_EQ(index->includeExternalDrives(), config.config().fileSearch.includeExternalDrives);
        EXPECT_EQ(ContentExtractor::readsImages().read(), config.config().fileSearch.searchImageText);
    }
}

TEST_F(FileSearchControllerTest, DisablingHidesStopsForgetsAndDeletesTheContentData)
{
    editSearch([](FileSearchConfig& c) { c.activated = true; });
    make();
    showOnLeft();
    controller->history().record(QStringLiteral("/n/opened.txt"), QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(model().searchesContent());
    content->stops.clear();

    editSearch([](FileSearchConfig& c) { c.enabled = false; });
    controller->applyConfig();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(index->started);
    EXPECT_EQ(index->stops, (std::vector<bool>{true}));
    EXPECT_TRUE(controller->history().entries().empty());
    EXPECT_EQ(content->stops, (std::vector<bool>{true}));
    EXPECT_EQ(index->contentIndexSettings.back(), false);
    EXPECT_FALSE(model().searchesContent());
    EXPECT_FALSE(FrontAppTracker::shared().fileSearchPanelActive.read());
}

TEST_F(FileSearchControllerTest, AnUnusableLocationIsRefusedWithAnAlert)
{
    auto alerts = std::make_shared<ScriptedAlerts>();
    Host::current().services().service<Alerts>([&] { return alerts; });
    make();
    showOnLeft();
    model().onAddLocation(QStringLiteral("/"));
    ASSERT_EQ(alerts->requests().size(), 1u);
    EXPECT_EQ(alerts->requests()[0].message, QStringLiteral("请选择本机文件夹或已挂载的 SMB 共享"));
    EXPECT_TRUE(config.config().fileSearch.indexedLocations.empty());
    EXPECT_TRUE(panel().isVisible());
}

// MARK: Losing the keyboard

TEST_F(FileSearchControllerTest, AClickOutsideHidesThePanelUnlessTheClipboardIsHostedOrAnAlertIsUp)
{
    make();
    QWidget other;
    other.resize(200, 100);
    const auto clickOutside = [&] {
        other.show();
        other.activateWindow();
        deliver();
        advance(FileSearchPanel::focusLossGrace + 0.1);
        deliver();
    };
    showOnLeft();
    ASSERT_TRUE(panel().isKey());
    clickOutside();
    EXPECT_FALSE(panel().isVisible());

    showOnLeft();
    ASSERT_TRUE(panel().isKey());
    const ClipboardController::Host host = controller->clipboardHost();
    clickOutside();
    EXPECT_TRUE(panel().isVisible());
    host.back();
    deliver();
    EXPECT_TRUE(panel().isKey());

    // Back from the clipboard (by Escape or with a picked text), an X11 window manager may hand the
    // focus of the clipboard's panel to a window of its own choice (another of the program's),
    // before or after the panel that asked for it: the panel gets it back and stays.
    QWidget clipboardPanel;
    clipboardPanel.resize(200, 100);
    for (const bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "picked" : "escape");
        clipboardPanel.show();
        const ClipboardController::Host again = controller->clipboardHost();
        clipboardPanel.activateWindow();
        deliver();
        clipboardPanel.hide();
        other.activateWindow();
        if (picked)
            again.insert(QStringLiteral("x"));
        else
            again.back();
        other.activateWindow();
        deliver();
        advance(FileSearchPanel::focusLossGrace + 0.1);
        deliver();
        EXPECT_TRUE(panel().isVisible());
        EXPECT_TRUE(panel().isKey());
    }

    auto alerts = std::make_shared<HookAlerts>();
    Host::current().services().service<Alerts>([&] { return alerts; });
    alerts->during = clickOutside;
    controller->saveFilters();
    EXPECT_TRUE(panel().isVisible());
}

// MARK: Drags

TEST_F(FileSearchControllerTest, AGripClickSavesNothingAndADragSavesOnlyItsKey)
{
    make();
    showOnLeft();
    advance(0.2);
    auto* grip = panel().findChild<QWidget*>(FileSearchDragRegion::DragView::objectNameOfView);
    ASSERT_NE(grip, nullptr);
    const Rect frame = panel().frame();
    const QPoint at = grip->rect().center();

    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    EXPECT_TRUE(panel().handleDrag);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, at);
    EXPECT_FALSE(panel().handleDrag);
    EXPECT_EQ(panel().frame(), frame);
    EXPECT_TRUE(sim->defaults().keys().filter(QStringLiteral("fileSearch.")).isEmpty());

    // Results coming in during a drag do not resize the panel; afterwards the frame follows.
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    QTest::mouseMove(grip, at + QPoint(30, 40));
    const Rect moved = panel().frame();
    EXPECT_EQ(moved, frame.offsetBy(30, -40));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, at + QPoint(30, 40));
    EXPECT_EQ(sim->defaults().keys().filter(QStringLiteral("fileSearch.")), QStringList{FileSearchController::windowPositionKey});
    EXPECT_EQ(FileSearchWindowPosition::decoded(*sim->defaults().data(FileSearchController::windowPositionKey)),
              (FileSearchWindowPosition{{moved.midX(), moved.maxY()}}));

    // A resize of the expanded panel saves its geometry and nothing else.
    sim->defaults().remove(FileSearchController::windowPositionKey);
    model().toggleExpanded();
    deliver();
    const Rect expanded = panel().frame();
    EXPECT_EQ(expanded.size, (Size{920, 600}));
    auto* handle = new FileSearchResizeRegion::ResizeView(panel().contentWidget());
    handle->setGeometry(0, 0, 20, 20);
    handle->show();
    QTest::mousePress(handle, Qt::LeftButton, {}, {5, 5});
    QTest::mouseMove(handle, {105, 55});
    QTest::mouseRelease(handle, Qt::LeftButton, {}, {105, 55});
    EXPECT_EQ(sim->defaults().keys().filter(QStringLiteral("fileSearch.")),
              QStringList{FileSearchController::expandedGeometryKey});
    const auto saved = FileSearchExpandedGeometry::decoded(*sim->defaults().data(FileSearchController::expandedGeometryKey));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size, (Size{1020, 650}));
    EXPECT_EQ(panel().frame(), Rect(expanded.minX(), expanded.maxY() - 650, 1020, 650));
}

TEST_F(FileSearchControllerTest, NothingIsReadOrWrittenInASelfTest)
{
    sim->defaults().setData(FileSearchController::windowPositionKey, FileSearchWindowPosition{{700, 500}}.encoded());
    make(true);
    showOnLeft();
    EXPECT_EQ(controller->windowPosition(), (FileSearchWindowPosition{{720, 682.5}}));
    sim->defaults().remove(FileSearchController::windowPositionKey);
    auto* grip = panel().findChild<QWidget*>(FileSearchDragRegion::DragView::objectNameOfView);
    ASSERT_NE(grip, nullptr);
    const QPoint at = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    QTest::mouseMove(grip, at + QPoint(30, 40));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, at + QPoint(30, 40));
    EXPECT_TRUE(sim->defaults().keys().filter(QStringLiteral("fileSearch.")).isEmpty());
    controller->history().record(QStringLiteral("/n/a"), QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(sim->defaults().keys().filter(QStringLiteral("fileSearch.")).isEmpty());
}

// MARK: Hooks of the built-in self-test

TEST_F(FileSearchControllerTest, TheSelfTestHooksPointIntoThePanelFromTheTopLeft)
{
    make(true);
    showOnLeft();
    const Rect f = panel().frame();
    ASSERT_EQ(model().compactPresentation.value()->visible.fileTypes, 44);
    // Below the strip (44), the header (56) and 26 points of padding, half a row of 46.
    EXPECT_EQ(controller->rowCenter(0), (Point{f.minX() + 200, 900 - (f.maxY() - (44 + 56 + 26 + 23))}));
    EXPECT_EQ(controller->rowCenter(2), (Point{f.minX() + 200, 900 - (f.maxY() - (44 + 56 + 26 + 115))}));

    const QString path = QStringLiteral("/n/report.txt");
    EXPECT_EQ(controller->buttonCenter(FileRowButton::reveal, path), (Point{0, 0}));
    EXPECT_FALSE(controller->buttonFill(FileRowButton::reveal, path));
    model().buttonFrames[FileRowButton::Slot{path, FileRowButton::reveal}] = Rect(100, 60, 20, 20);
    EXPECT_EQ(controller->buttonCenter(FileRowButton::reveal, path), (Point{f.minX() + 110, 900 - (f.maxY() - 70)}));
    const std::optional<QColor> fill = controller->buttonFill(FileRowButton::reveal, path);
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->rgb(), panel().contentWidget()->palette().color(QPalette::Window).rgb());
    EXPECT_EQ(controller->currentQuery(), QString());
    EXPECT_EQ(controller->confirmingDelete(), std::nullopt);
}

TEST_F(FileSearchControllerTest, ShowingThePanelLeavesTheFrontApplicationInFront)
{
    const int editor = sim->desktop().launch(QStringLiteral("com.example.Editor"), QStringLiteral("Editor")).pid;
    sim->desktop().activate(editor);
    make();
    showOnLeft();
    EXPECT_TRUE(panel().isKey());
    ASSERT_TRUE(Host::current().workspace().frontmostApplication());
    EXPECT_EQ(Host::current().workspace().frontmostApplication()->pid, editor);
    controller->hide();
    EXPECT_EQ(Host::current().workspace().frontmostApplication()->pid, editor);
}
