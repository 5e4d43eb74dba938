#include "Window/SnapAssist.h"

#include "Platform/Host.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/WindowServer.h"
#include "SnapDesk.h"
#include "support/TestPaths.h"

#include "Shared/FrontAppTracker.h"
#include "Window/SnapAssistPanel.h"
#include "Window/SnapAssistView.h"

#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QWidget>

#include <gtest/gtest.h>

using WindowLayout::Key;

namespace SnapAssistFixtures {

const Rect freeRightHalf(720, 25, 720, 875);

std::vector<std::uint32_t> offered(const SnapAssist& assist)
{
    std::vector<std::uint32_t> ids;
    for (const auto& c : assist.model.candidates.value()) ids.push_back(c.id);
    return ids;
}

bool panelShown(const SnapAssist& assist) { return assist.panel && assist.panel->isVisible(); }

// `count` applications, each with one window, the last one in front.
std::vector<AXUIElement> applicationsWithWindows(SnapDesk& d, int count, const QString& prefix = QStringLiteral("App"))
{
    std::vector<AXUIElement> windows;
    for (int i = 0; i < count; ++i) {
        auto app = d.launch(prefix + QString::number(i));
        windows.push_back(d.addWindow(*app, Rect(200 + 10 * i, 100, 400, 300), QStringLiteral("Window %1").arg(i)));
    }
    return windows;
}

void sendKey(QWidget& to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&to, &press);
}

}  // namespace SnapAssistFixtures

using namespace SnapAssistFixtures;

TEST(SnapAssist, HalfSnapOffersTheOtherHalfWithoutTheSnappedWindowButNotAQuarter)
{
    SnapDesk d;
    auto notes = d.launch(QStringLiteral("Notes"));
    const auto note = d.addWindow(*notes, Rect(800, 200, 500, 400), QStringLiteral("Shopping"));
    auto editor = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*editor, Rect(100, 100, 500, 400));
    d.focus(w);

    d.press(WindowShortcut::snap(Key::left));
    ASSERT_EQ(d.scans.size(), 1u);
    d.runScans();
    SnapAssist& assist = d.snapper.assist();
    ASSERT_TRUE(panelShown(assist));
    EXPECT_EQ(assist.area, freeRightHalf);
    EXPECT_EQ(offered(assist), std::vector<std::uint32_t>{d.number(note)});
    EXPECT_EQ(assist.model.candidates.value().front().title, QStringLiteral("Shopping"));
    EXPECT_EQ(assist.model.candidates.value().front().appName, QStringLiteral("Notes"));
    EXPECT_EQ(assist.panel->geometry(), QRect(728, 33, 704, 859));

    // A quarter, then maximised: the panel closes and nothing more is offered.
    d.focus(w);
    d.press(WindowShortcut::snap(Key::up));
    EXPECT_FALSE(panelShown(assist));
    EXPECT_FALSE(FrontAppTracker::shared().snapAssistActive.read());
    d.press(WindowShortcut::snap(Key::up));
    EXPECT_TRUE(d.scans.empty());
    EXPECT_EQ(assist.scansQueued(), 1);
}

TEST(SnapAssist, NothingElseOnScreenQueuesNoScan)
{
    SnapDesk d;
    QWidget own;
    own.setGeometry(300, 300, 400, 300);
    own.show();
    QCoreApplication::processEvents();
    auto editor = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*editor, Rect(100, 100, 500, 400));
    d.focus(w);
    d.press(WindowShortcut::snap(Key::left));
    EXPECT_EQ(d.snapper.assist().scansQueued(), 0);
    EXPECT_TRUE(d.scans.empty());
    EXPECT_FALSE(d.snapper.assist().panel);
}

TEST(SnapAssist, OnlyTheLatestOfferIsShown)
{
    SnapDesk d;
    auto slow = d.launch(QStringLiteral("Slow"));
    d.addWindow(*slow, Rect(100, 100, 500, 400));
    d.sim->simAccessibility().setResponseDelay(slow->pid(), std::chrono::milliseconds(400));
    SnapAssist& assist = d.snapper.assist();

    // A second offer while the first scan waits: the first stops at its first check, before it
    // asks the slow application anything.
    assist.show(Rect(0, 25, 720, 875), std::nullopt);
    assist.show(freeRightHalf, std::nullopt);
    ASSERT_EQ(d.scans.size(), 2u);
    const Duration before = d.sim->clock().uptime();
    auto first = std::move(d.scans.front());
    d.scans.erase(d.scans.begin());
    first();
    EXPECT_EQ(d.sim->clock().uptime(), before);
    d.runScans();
    ASSERT_TRUE(panelShown(assist));
    EXPECT_EQ(assist.area, freeRightHalf);

    // Closed while a scan runs: its result never shows the panel.
    assist.hide();
    assist.show(Rect(0, 25, 720, 875), std::nullopt);
    assist.hide();
    d.runScans();
    EXPECT_FALSE(panelShown(assist));
    EXPECT_TRUE(assist.model.candidates.value().empty());
}

TEST(SnapAssist, TwelveFrontMostWindowsAndNoReadsBeyondThem)
{
    SnapDesk d;
    const auto windows = applicationsWithWindows(d, 20);
    for (const auto& w : windows) d.sim->simAccessibility().clearRequests(w.processID());
    SnapAssist& assist = d.snapper.assist();
    assist.show(freeRightHalf, std::nullopt);
    d.runScans();

    std::vector<std::uint32_t> expected;
    for (int i = 19; i >= 8; --i) expected.push_back(d.number(windows[std::size_t(i)]));
    EXPECT_EQ(offered(assist), expected);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(d.sim->simAccessibility().requests(windows[std::size_t(i)].processID()).empty()) << i;
}

TEST(SnapAssist, WindowsThatCannotTakeTheHalfAreNeverOffered)
{
    SnapDesk d;
    auto& ax = d.sim->simAccessibility();
    auto app = d.launch(QStringLiteral("Mixed"));
    d.addWindow(*app, Rect(100, 100, 119, 400), QStringLiteral("Narrow"));
    d.addWindow(*app, Rect(100, 100, 400, 79), QStringLiteral("Flat"));
    const auto dialog = d.addWindow(*app, Rect(100, 100, 400, 300), QStringLiteral("Dialog"));
    ax.setAttribute(dialog, QStringLiteral("AXSubrole"), QStringLiteral("AXDialog"));
    const auto sheet = d.addWindow(*app, Rect(100, 100, 400, 300), QStringLiteral("Sheet"));
    ax.setAttribute(sheet, QStringLiteral("AXSubrole"), QStringLiteral("AXSheet"));
    const auto minimised = d.addWindow(*app, Rect(100, 100, 400, 300), QStringLiteral("Minimised"));
    ax.setAttribute(minimised, QStringLiteral("AXMinimized"), true);
    SimAccessibility::WindowOptions pinned;
    pinned.movable = false;
    d.addWindow(*app, Rect(100, 100, 400, 300), QStringLiteral("Pinned"), pinned);
    const auto untitled = d.addWindow(*app, Rect(100, 100, 400, 300), QString());
    SimAccessibility::WindowOptions floating;
    floating.layer = 3;
    d.addWindow(*app, Rect(100, 100, 400, 300), QStringLiteral("Floating"), floating);

    auto agent = d.launch(QStringLiteral("Agent"));
    d.sim->simWorkspace().setActivationPolicy(agent->pid(), RunningApplication::ActivationPolicy::accessory);
    d.addWindow(*agent, Rect(100, 100, 400, 300), QStringLiteral("Agent window"));
    auto unnumbered = d.launch(QStringLiteral("Unnumbered"));
    d.addWindow(*unnumbered, Rect(100, 100, 400, 300), QStringLiteral("No number"));
    ax.setWindowNumberFails(unnumbered->pid(), true);

    SnapAssist& assist = d.snapper.assist();
    assist.show(freeRightHalf, std::nullopt);
    d.runScans();
    ASSERT_EQ(offered(assist), std::vector<std::uint32_t>{d.number(untitled)});
    EXPECT_EQ(assist.model.candidates.value().front().title, QStringLiteral("Mixed"));
}

TEST(SnapAssist, ColumnsFollowTheFreeWidth)
{
    SnapDesk d;
    applicationsWithWindows(d, 2);
    SnapAssist& assist = d.snapper.assist();
    assist.show(Rect(684, 25, 756, 875), std::nullopt);
    d.runScans();
    ASSERT_TRUE(panelShown(assist));
    EXPECT_EQ(assist.panel->width(), 740);
    EXPECT_EQ(assist.model.columns, 3);
    assist.panel->layout()->activate();
    QCoreApplication::processEvents();
    // Two cards in two columns, centred.
    QWidget* grid = assist.view()->grid();
    EXPECT_EQ(grid->width(), 2 * 176 + 14);
    const int left = grid->mapTo(assist.view(), QPoint(0, 0)).x();
    EXPECT_NEAR(left, (740 - grid->width()) / 2, 1);

    assist.show(Rect(1010, 25, 429, 875), std::nullopt);
    d.runScans();
    EXPECT_EQ(assist.panel->width(), 413);
    EXPECT_EQ(assist.model.columns, 1);
}

TEST(SnapAssist, Keys)
{
    SnapAssistModel model;
    model.columns = 3;
    std::vector<SnapAssistModel::Candidate> five(5);
    for (std::uint32_t i = 0; i < 5; ++i) five[i].id = i + 1;
    model.candidates = five;
    int cancels = 0;
    std::optional<std::uint32_t> chosen;
    model.onCancel = [&] { ++cancels; };
    model.onChoose = [&](const SnapAssistModel::Candidate& c) { chosen = c.id; };

    struct Case {
        const char* name;
        int from;
        std::uint16_t key;
        EventFlags flags;
        bool consumed;
        int to;
    };
    const Case cases[] = {
        {"tab", 0, 48, 0, true, 1},
        {"tab on the last card", 4, 48, 0, true, 4},
        {"shift tab", 2, 48, EventFlag::shift, true, 1},
        {"shift tab on the first card", 0, 48, EventFlag::shift, true, 0},
        {"right on the last card", 4, 124, 0, true, 4},
        {"left", 1, 123, 0, true, 0},
        {"down", 1, 125, 0, true, 4},
        {"down on the last row", 3, 125, 0, true, 3},
        {"up", 4, 126, 0, true, 1},
        {"up on the first row", 2, 126, 0, true, 2},
        {"command W", 1, 13, EventFlag::command, false, 1},
        {"option left", 1, 123, EventFlag::option, false, 1},
        {"control tab", 1, 48, EventFlag::control, false, 1},
        {"shift A", 1, 0, EventFlag::shift, false, 1},
        {"shift return", 1, 36, EventFlag::shift, false, 1},
        {"a letter", 1, 0, 0, false, 1},
    };
    for (const Case& c : cases) {
        model.selection = c.from;
        EXPECT_EQ(model.handleKey(c.key, c.flags), c.consumed) << c.name;
        EXPECT_EQ(model.selection.value(), c.to) << c.name;
    }
    EXPECT_FALSE(chosen);
    EXPECT_EQ(cancels, 0);

    model.selection = 3;
    EXPECT_TRUE(model.handleKey(76, 0));
    EXPECT_EQ(chosen, 4u);
    EXPECT_TRUE(model.handleKey(53, 0));
    EXPECT_EQ(cancels, 1);

    model.candidates.set({});
    EXPECT_FALSE(model.handleKey(48, 0));
}

TEST(SnapAssist, ReturnChoosesTheHoveredCardWhichFillsTheHalfAndComesForward)
{
    SnapDesk d;
    const auto windows = applicationsWithWindows(d, 3);
    auto editor = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*editor, Rect(100, 100, 500, 400));
    d.focus(w);
    d.press(WindowShortcut::snap(Key::left));
    d.runScans();
    SnapAssist& assist = d.snapper.assist();
    ASSERT_TRUE(panelShown(assist));
    ASSERT_EQ(assist.view()->cards().size(), 3u);

    // Front-most first: the third card is the first application's window.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(assist.view()->cards()[2], &enter);
    EXPECT_EQ(assist.model.selection.value(), 2);
    EXPECT_TRUE(assist.view()->cards()[2]->selected());
    sendKey(*assist.panel, Qt::Key_Return);

    EXPECT_FALSE(panelShown(assist));
    EXPECT_EQ(d.frame(windows[0]), freeRightHalf);
    EXPECT_EQ(d.sim->host().windowServer().onScreenWindows().front().number, d.number(windows[0]));
    EXPECT_EQ(d.sim->desktop().frontApplication()->pid, windows[0].processID());
    EXPECT_EQ(d.snapper.history().at({windows[0].processID(), d.number(windows[0])}).position, WindowLayout::Position::rightHalf);
}

TEST(SnapAssist, LosingTheKeyboardOrEscapeClosesWithoutChoosing)
{
    SnapDesk d;
    const auto windows = applicationsWithWindows(d, 2);
    SnapAssist& assist = d.snapper.assist();
    for (const bool escape : {false, true}) {
        assist.show(freeRightHalf, std::nullopt);
        d.runScans();
        ASSERT_TRUE(panelShown(assist));
        if (escape) {
            sendKey(*assist.panel, Qt::Key_Escape);
        } else {
            QEvent deactivate(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(assist.panel.get(), &deactivate);
        }
        EXPECT_FALSE(panelShown(assist)) << escape;
        EXPECT_TRUE(assist.model.candidates.value().empty());
        EXPECT_FALSE(FrontAppTracker::shared().snapAssistActive.read());
        for (const auto& w : windows) EXPECT_EQ(d.frame(w).width(), 400);
    }
}

TEST(SnapAssist, Screenshots)
{
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/snapping");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString longTitle = QStringLiteral("季度报告草稿（第三版）— 财务部与市场部联合审阅意见汇总及修改记录.docx");
    for (const int count : {2, 3, 12}) {
        SnapDesk desk;
        const auto windows = applicationsWithWindows(desk, count, QStringLiteral("应用"));
        desk.sim->simAccessibility().setAttribute(windows.back(), QStringLiteral("AXTitle"), longTitle);
        SnapAssist& assist = desk.snapper.assist();
        assist.show(freeRightHalf, std::nullopt);
        desk.runScans();
        ASSERT_TRUE(panelShown(assist));
        if (count == 3) assist.model.selection = 1;
        desk.sim->clock().advance(0.2);
        assist.panel->layout()->activate();
        QCoreApplication::processEvents();

        const auto& cards = assist.view()->cards();
        ASSERT_EQ(int(cards.size()), count);
        // The long title is cut to two lines with an ellipsis; the others are whole.
        EXPECT_EQ(cards.front()->shownTitle().count(QLatin1Char('\n')), 1);
        EXPECT_TRUE(cards.front()->shownTitle().endsWith(QChar(0x2026)));
        EXPECT_EQ(cards.back()->shownTitle(), QStringLiteral("Window 0"));
        // Every card lies inside the panel.
        for (auto* card : cards) {
            const QRect r(card->mapTo(assist.panel.get(), QPoint(0, 0)), card->size());
            EXPECT_TRUE(assist.panel->rect().contains(r)) << count;
        }
        const QImage shot = assist.panel->grab().toImage();
        EXPECT_EQ(shot.width(), 704);
        ASSERT_TRUE(shot.save(folder + QStringLiteral("/assist-%1.png").arg(count)));
    }
}

// On a desktop that gives the keyboard to the front application only, the program comes forward
// with the panel; the application that was in front gets the front back when the panel closes,
// and a window shortcut pressed while it shows acts on that application's window.
TEST(SnapAssist, ThePanelHoldsTheFrontOnlyWhileItShows)
{
    SnapDesk d;
    auto notes = d.launch(QStringLiteral("Notes"));
    d.addWindow(*notes, Rect(800, 200, 500, 400), QStringLiteral("Shopping"));
    auto editor = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*editor, Rect(100, 100, 500, 400));
    const int own = d.sim->desktop().ownApplication().pid;
    SnapAssist& assist = d.snapper.assist();

    d.focus(w);
    d.press(WindowShortcut::snap(Key::left));
    d.runScans();
    ASSERT_TRUE(panelShown(assist));
    EXPECT_EQ(d.sim->desktop().frontApplication()->pid, own);
    sendKey(*assist.panel, Qt::Key_Escape);
    EXPECT_FALSE(panelShown(assist));
    EXPECT_EQ(d.sim->desktop().frontApplication()->pid, editor->pid());

    d.press(WindowShortcut::snap(Key::right));  // restores
    d.press(WindowShortcut::snap(Key::left));
    d.runScans();
    ASSERT_TRUE(panelShown(assist));
    d.press(WindowShortcut::snap(Key::up));
    EXPECT_FALSE(panelShown(assist));
    EXPECT_EQ(d.sim->desktop().frontApplication()->pid, editor->pid());
    EXPECT_EQ(d.frame(w), Rect(0, 25, 720, 437));
}

TEST(SnapAssist, AShortcutActsOnTheWindowBehindWhenTheProgramCameForwardOnlyLater)
{
    SnapDesk d;
    auto notes = d.launch(QStringLiteral("Notes"));
    d.addWindow(*notes, Rect(800, 200, 500, 400), QStringLiteral("Shopping"));
    auto editor = d.launch(QStringLiteral("Editor"));
    const auto w = d.addWindow(*editor, Rect(100, 100, 500, 400));
    const int own = d.sim->desktop().ownApplication().pid;
    SnapAssist& assist = d.snapper.assist();
    // As an X11 window manager does: the program comes forward a while after it asked.
    d.sim->simApplication().setActivation({false, std::chrono::milliseconds(50)});

    d.focus(w);
    d.press(WindowShortcut::snap(Key::left));
    d.runScans();
    ASSERT_TRUE(panelShown(assist));
    EXPECT_EQ(d.sim->desktop().frontApplication()->pid, editor->pid());
    d.sim->clock().advance(0.1);
    QCoreApplication::processEvents();
    ASSERT_EQ(d.sim->desktop().frontApplication()->pid, own);

    d.press(WindowShortcut::snap(Key::up));
    EXPECT_FALSE(panelShown(assist));
    EXPECT_EQ(d.frame(w), Rect(0, 25, 720, 437));
    EXPECT_EQ(d.sim->desktop().frontApplication()->pid, editor->pid()) << "the front goes back";
}
