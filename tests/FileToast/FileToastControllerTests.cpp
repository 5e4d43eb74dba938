#include "FileToastTestSupport.h"

#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimMouse.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowLevel.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QWindow>

using namespace file_toast;

namespace {

using Phase = SyncFileToastController::Phase;

// One step of a scenario and what the notice shows after it.
struct Step {
    const char* what;
    std::function<void(ToastStage&)> act;
    bool visible;
    std::optional<Phase> phase = std::nullopt;
    std::function<void(ToastStage&)> check = nullptr;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

const RemoteFileInfo first = batch(QStringLiteral("Studio"), {QStringLiteral("Photos/a.jpg")}, 5'000'000);
const RemoteFileInfo second = batch(QStringLiteral("Laptop"), {QStringLiteral("report.pdf")}, 9'000'000);

void offer(ToastStage& s, const RemoteFileInfo& info) { s.toast->show(info, SyncPlatform::macos); }
std::function<void(ToastStage&)> offerFirst = [](ToastStage& s) { offer(s, first); };
std::function<void(ToastStage&)> offerSecond = [](ToastStage& s) { offer(s, second); };
std::function<void(ToastStage&)> wait(double seconds)
{
    return [seconds](ToastStage& s) { s.advance(seconds); };
}
std::function<void(ToastStage&)> press(const char* button)
{
    return [button](ToastStage& s) { s.click(button); };
}
std::function<void(ToastStage&)> hover(bool inside)
{
    return [inside](ToastStage& s) { s.hover(inside); };
}
std::function<void(ToastStage&)> progress(int percent)
{
    return [percent](ToastStage& s) { s.receives.back().progress(percent); };
}
std::function<void(ToastStage&)> finish(std::optional<QString> error)
{
    return [error](ToastStage& s) { s.receives.back().done(error); };
}
std::function<void(ToastStage&)> showing(const RemoteFileInfo& info)
{
    return [id = info.transferID](ToastStage& s) { EXPECT_EQ(s.shownBatch(), id); };
}

}  // namespace

TEST(FileToastControllerTest, FollowsTheStateTableOnTheHostClock)
{
    const QString copied = QStringLiteral("已复制到剪贴板，按 ⌘V 粘贴");
    const QString saved = QStringLiteral("已保存到“下载”文件夹");
    const std::vector<Scenario> scenarios = {
        {"an offer goes after 6 s, not before",
         {{"show", offerFirst, true, Phase::offer(), showing(first)},
          {"5.99 s", wait(5.99), true, Phase::offer()},
          {"6 s", wait(0.01), false, Phase::offer(), [](ToastStage& s) { EXPECT_FALSE(s.shownBatch()); }}}},
        {"a second batch replaces the offer and restarts the 6 s",
         {{"show", offerFirst, true},
          {"3 s", wait(3), true},
          {"second batch", offerSecond, true, Phase::offer(), showing(second)},
          {"the first 6 s are over", wait(3.5), true},
          {"5.99 s after the second", wait(2.49), true},
          {"6 s after the second", wait(0.01), false}}},
        {"a second batch replaces a result and clears the hover flag",
         {{"show", offerFirst, true},
          {"hover", hover(true), true, std::nullopt, [](ToastStage& s) { EXPECT_TRUE(s.toast->model().isHovered.value()); }},
          {"copy", press("copy"), true, Phase::downloading(0)},
          {"succeeded", finish(std::nullopt), true, Phase::done(copied)},
          {"second batch", offerSecond, true, Phase::offer(),
           [](ToastStage& s) {
               EXPECT_EQ(s.shownBatch(), second.transferID);
               EXPECT_FALSE(s.toast->model().isHovered.value());
           }},
          {"6 s", wait(6), false}}},
        {"a batch during a download changes nothing, and a download has no time limit",
         {{"show", offerFirst, true},
          {"save", press("save"), true, Phase::downloading(0)},
          {"second batch", offerSecond, true, Phase::downloading(0), showing(first)},
          {"ten minutes", wait(600), true, Phase::downloading(0)}}},
        {"hovering keeps the offer; leaving gives 3.5 s",
         {{"show", offerFirst, true},
          {"hover", hover(true), true},
          {"a minute", wait(60), true},
          {"leave", hover(false), true},
          {"3.49 s", wait(3.49), true},
          {"3.5 s", wait(0.01), false}}},
        {"leaving a result gives 2 s; leaving a download nothing",
         {{"show", offerFirst, true},
          {"copy", press("copy"), true, Phase::downloading(0)},
          {"hover", hover(true), true},
          {"leave", hover(false), true},
          {"a minute", wait(60), true, Phase::downloading(0)},
          {"succeeded", finish(std::nullopt), true, Phase::done(copied)},
          {"hover", hover(true), true},
          {"a minute on it", wait(60), true},
          {"leave", hover(false), true},
          {"1.99 s", wait(1.99), true},
          {"2 s", wait(0.01), false}}},
        {"progress is shown until the result; a late report is ignored; success goes after 2.5 s",
         {{"show", offerFirst, true},
          {"save", press("save"), true, Phase::downloading(0)},
          {"42", progress(42), true, Phase::downloading(42)},
          {"100", progress(100), true, Phase::downloading(100)},
          {"succeeded", finish(std::nullopt), true, Phase::done(saved)},
          {"late report", progress(50), true, Phase::done(saved)},
          {"2.49 s", wait(2.49), true},
          {"2.5 s", wait(0.01), false}}},
        {"a failure shows the error's text for 3.5 s",
         {{"show", offerFirst, true},
          {"copy", press("copy"), true},
          {"failed", finish(QStringLiteral("对方暂时无法提供该文件")), true,
           Phase::failed(QStringLiteral("对方暂时无法提供该文件"))},
          {"3.49 s", wait(3.49), true},
          {"3.5 s", wait(0.01), false}}},
        {"cancel asks to abort the offered transfer and hides; the next batch is offered",
         {{"show", offerFirst, true},
          {"copy", press("copy"), true},
          {"cancel", press("cancel"), false, Phase::offer(),
           [](ToastStage& s) {
               EXPECT_EQ(s.cancelledTransfers, std::vector<QUuid>{first.transferID});
               EXPECT_TRUE(s.receives.back().cancelled.isCancelled());
           }},
          {"next batch", offerSecond, true, Phase::offer(), showing(second)}}},
        {"dismissing a download hides it without aborting the transfer; a late end changes nothing",
         {{"show", offerFirst, true},
          {"copy", press("copy"), true},
          {"dismiss", press("dismiss"), false, Phase::offer(),
           [](ToastStage& s) {
               EXPECT_TRUE(s.cancelledTransfers.empty());
               EXPECT_TRUE(s.receives.back().cancelled.isCancelled());
           }},
          {"late progress", progress(80), false, Phase::offer()},
          {"late end", finish(std::nullopt), false, Phase::offer(), [](ToastStage& s) { EXPECT_FALSE(s.shownBatch()); }},
          {"next batch", offerSecond, true, Phase::offer()},
          {"copy", press("copy"), true, Phase::downloading(0)}}},
        {"without a receive callback the receive fails, and goes after 3.5 s",
         {{"show",
           [](ToastStage& s) {
               s.toast->onReceiveAndCopy = nullptr;
               offer(s, first);
           },
           true},
          {"copy", press("copy"), true, Phase::failed(QStringLiteral("无法接收这些文件")),
           [](ToastStage& s) { EXPECT_TRUE(s.receives.empty()); }},
          {"3.49 s", wait(3.49), true},
          {"3.5 s", wait(0.01), false}}},
        {"hiding before any offer makes no panel",
         {{"hide", [](ToastStage& s) { s.toast->hide(); }, false, Phase::offer(),
           [](ToastStage& s) { EXPECT_EQ(s.toast->panel(), nullptr); }}}},
    };

    for (const Scenario& scenario : scenarios) {
        ToastStage stage;
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(std::string(scenario.name) + ": " + step.what);
            step.act(stage);
            EXPECT_EQ(stage.visible(), step.visible);
            if (step.phase) {
                EXPECT_EQ(stage.phase(), *step.phase);
            }
            if (step.check) step.check(stage);
        }
    }
}

TEST(FileToastControllerTest, TheReceiveGetsTheOfferedBatchAndDestroyingTheNoticeSilencesIt)
{
    ToastStage stage;
    offer(stage, first);
    stage.click("save");
    ASSERT_EQ(stage.receives.size(), 1u);
    EXPECT_EQ(stage.receives[0].info, first);
    const ToastStage::Receive receive = stage.receives[0];
    stage.toast.reset();
    EXPECT_TRUE(receive.cancelled.isCancelled());
    receive.progress(50);
    receive.done(std::nullopt);
    stage.advance(10);  // no timer of the gone notice runs
}

// The panel lands 16 points in from the top-right corner of the visible frame of the display under
// the pointer, else the main display's, else the first's, else inside 1440 × 900 at the origin.
TEST(FileToastControllerTest, ThePanelIsPlacedOnTheDisplayUnderThePointer)
{
    struct Case {
        const char* name;
        std::vector<Displays::Display> displays;
        std::optional<std::size_t> mainDisplay;
        Point pointer;  // bottom-left coordinates
        Rect frame;
    };
    const Displays::Display left = display({0, 0, 1440, 900}, {0, 0, 1440, 875}, 1);
    const Displays::Display right = display({1440, -180, 1920, 1080}, {1440, -180, 1920, 1050}, 2);
    const std::vector<Case> cases = {
        {"pointer on the first", {left, right}, std::nullopt, {200, 300}, {1084, 763, 340, 96}},
        {"pointer on the second", {left, right}, std::nullopt, {2000, 100}, {3004, 758, 340, 96}},
        {"pointer off every display, main display second", {left, right}, 1, {-500, -500}, {3004, 758, 340, 96}},
        {"pointer off every display, no main display", {left, right}, std::nullopt, {-500, -500}, {1084, 763, 340, 96}},
        {"no display", {}, std::nullopt, {10, 10}, {1084, 788, 340, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToastStage stage;
        stage.sim->simDisplays().setDisplays(c.displays);
        stage.sim->simDisplays().setMainDisplay(c.mainDisplay);
        stage.movePointer(c.pointer);
        offer(stage, first);
        EXPECT_EQ(stage.panelFrame(), c.frame);
        EXPECT_EQ(stage.toast->panel()->size(), QSize(340, 96));
    }

    // Each offer places the panel again: the next batch follows the pointer to the other display.
    ToastStage stage;
    stage.sim->simDisplays().setDisplays({left, right});
    stage.movePointer({200, 300});
    offer(stage, first);
    stage.hover(true);
    stage.movePointer({2000, 100});
    offer(stage, second);
    EXPECT_EQ(stage.panelFrame(), Rect(3004, 758, 340, 96));
}

TEST(FileToastControllerTest, ThePanelFloatsAndAClickLeavesTheFrontApplicationInFront)
{
    ToastStage stage;
    SimHost& sim = stage.sim.host();
    sim.deliverToOwnWindows(true);
    // Qt's offscreen screen is 800 × 600: the display matches it, so that clicks find the panel.
    sim.simDisplays().setDisplays({display({0, 0, 800, 600}, {0, 0, 800, 575}, 1)});
    const int editor = sim.desktop().launch(QStringLiteral("com.example.Editor"), QStringLiteral("Editor")).pid;
    sim.simWindows().addWindow(editor, {100, 100, 600, 400}, QStringLiteral("Untitled"));
    sim.desktop().activate(editor);
    offer(stage, first);
    deliver();

    // Listed by the window server as one of the program's windows at the floating level.
    const int own = sim.desktop().ownApplication().pid;
    const auto windows = sim.simWindows().onScreenWindows();
    const auto listed = std::find_if(windows.begin(), windows.end(), [&](const WindowServer::WindowInfo& w) {
        return w.ownerPID == own && w.bounds.size == Size{340, 96};
    });
    ASSERT_NE(listed, windows.end());
    EXPECT_EQ(listed->layer, WindowLevel::floating);
    EXPECT_EQ(listed->bounds.origin, (Point{444, 41}));  // top-left coordinates: 25 menu bar + 16

    // The user clicks "接收并复制" with the simulated mouse.
    auto* copy = stage.view()->findChild<QPushButton*>(QStringLiteral("copy"));
    ASSERT_TRUE(copy);
    const QPoint centre = copy->mapToGlobal(copy->rect().center());
    const Point origin = sim.simDisplays().qtOrigin();
    sim.simPointer().moveTo({centre.x() - origin.x, centre.y() - origin.y});
    QWindow* focusBefore = QGuiApplication::focusWindow();
    sim.simMouse().leftDown();
    sim.simMouse().leftUp();
    ASSERT_TRUE(sim.events().settle());
    deliver();

    EXPECT_EQ(stage.phase(), Phase::downloading(0));
    ASSERT_EQ(stage.receives.size(), 1u);
    EXPECT_EQ(sim.desktop().frontApplication()->pid, editor);
    // Qt's offscreen platform activates every window it shows; the click itself moves no focus.
    EXPECT_EQ(QGuiApplication::focusWindow(), focusBefore);
}
