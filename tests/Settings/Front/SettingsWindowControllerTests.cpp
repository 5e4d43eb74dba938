// The settings window's controller on the simulated desktop: placement, the remembered frame,
// closing, Command-F, the return after system prompts and visibility.

#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/UserDefaults.h"
#include "Settings/SettingsSearchField.h"
#include "Settings/SettingsWindowController.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Window/QtWindowFrame.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <QSize>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const auto primaryDisplay = SimDisplays::make(1, {0, 0, 1440, 900}, true);
const auto secondDisplay = SimDisplays::make(2, {1440, 0, 1920, 1080});

Rect centred(Size size, const Rect& in)
{
    // Windows sit on whole pixels.
    return {std::floor(in.origin.x + (in.size.width - size.width) / 2),
            std::floor(in.origin.y + (in.size.height - size.height) / 2), size.width, size.height};
}

}  // namespace

class SettingsWindowControllerTest : public ::testing::Test {
protected:
    SettingsWindowControllerTest()
    {
        sim->simDisplays().setDisplays({primaryDisplay, secondDisplay});
        controller = std::make_unique<SettingsWindowController>(config, *state, nullptr);
        controller->onVisibilityChanged = [this](bool visible) { visibility.push_back(visible); };
    }
    ~SettingsWindowControllerTest() override { controller.reset(); }

    void settle()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    Rect frame() const { return QtWindowFrame::frame(*controller->window()); }
    SettingsSelection& selection() { return controller->selection(); }
    // Sends a key press to the page, which holds the focus, as the user would type it.
    bool pressF(Qt::KeyboardModifiers modifiers, quint32 nativeModifiers = 0)
    {
        QWidget* target = controller->window()->view()->page();
        target->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F, modifiers, 0, 0, nativeModifiers, QStringLiteral("f"));
        QApplication::sendEvent(target, &press);
        return controller->window()->focusWidget() == SettingsSearchField::current();
    }

    SimHost::Scope sim;
    ConfigStore config{sim->defaults()};
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    std::unique_ptr<SettingsWindowController> controller;
    std::vector<bool> visibility;
};

TEST_F(SettingsWindowControllerTest, FirstShowOpensTheKeyboardPageCentredOnTheDisplayUnderThePointer)
{
    controller->show(std::nullopt, {2000, 500});
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_EQ(controller->window()->objectName(), QStringLiteral("TovraneSettings"));
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Tovrane 设置"));
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(selection().tab.value(), SettingsTab::keyboard);
    EXPECT_TRUE(selection().windowVisible.value());
    EXPECT_EQ(visibility, std::vector<bool>{true});
    EXPECT_EQ(controller->window()->size(), QSize(720, 580));
    EXPECT_EQ(frame(), centred(frame().size, secondDisplay.visibleFrame));

    selection().tab.set(SettingsTab::display);
    controller->show(std::nullopt, {2000, 500});
    EXPECT_EQ(selection().tab.value(), SettingsTab::display) << "a later show keeps the last page";
    controller->show(SettingsTab::performance, {2000, 500});
    EXPECT_EQ(selection().tab.value(), SettingsTab::performance);
}

TEST_F(SettingsWindowControllerTest, ShowMovesToTheDisplayUnderThePointerOrKeepsThePlacePulledInside)
{
    controller->show(std::nullopt, {2000, 500});
    controller->show(std::nullopt, {100, 100});
    EXPECT_EQ(frame(), centred(frame().size, primaryDisplay.visibleFrame)) << "centred on the other display";

    QtWindowFrame::setFrame(*controller->window(), {900, 10, 720, 580});  // sticks out on the right
    controller->show(std::nullopt, {100, 100});
    EXPECT_EQ(frame(), Rect(720, 10, 720, 580));

    QtWindowFrame::setFrame(*controller->window(), {200, 100, 720, 580});
    controller->show(std::nullopt, {100, 100});
    EXPECT_EQ(frame(), Rect(200, 100, 720, 580)) << "inside: kept";
}

TEST_F(SettingsWindowControllerTest, AMinimisedWindowIsRestoredAndBroughtForward)
{
    controller->show(std::nullopt, {100, 100});
    controller->window()->showMinimized();
    settle();
    ASSERT_TRUE(controller->window()->isMinimized());
    const int requests = sim->simApplication().activationRequests();
    controller->show(std::nullopt, {100, 100});
    EXPECT_FALSE(controller->window()->isMinimized());
    EXPECT_GT(sim->simApplication().activationRequests(), requests);
}

TEST_F(SettingsWindowControllerTest, CloseReleasesTheWindowAndTheNextShowRestoresFrameAndPage)
{
    controller->show(std::nullopt, {100, 100});
    controller->window()->setGeometry(ScreenGeometry::toQt({300, 120, 760, 600}));
    settle();
    const Rect saved = frame();
    selection().tab.set(SettingsTab::general);
    selection().query.set(QStringLiteral("ctrl"));
    QPointer<QWidget> first = controller->window();
    first->close();
    settle();
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_TRUE(first.isNull()) << "the view tree is released";
    EXPECT_FALSE(selection().windowVisible.value());
    EXPECT_EQ(selection().query.value(), QString());
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));

    controller->show(std::nullopt, {100, 100});
    EXPECT_EQ(frame(), saved);
    EXPECT_EQ(selection().tab.value(), SettingsTab::general);
    settle();
    EXPECT_EQ(SettingsSearchField::current()->text(), QString());
    EXPECT_EQ(SettingsSearchField::current()->window(), controller->window());
}

TEST_F(SettingsWindowControllerTest, SavedFramesThatDoNotParseOrLieOffScreenAreNeverUsedAsTheyStand)
{
    const struct {
        const char* name;
        QString saved;
        std::optional<Rect> expected;  // none: the ideal size, centred
    } cases[] = {
        {"garbage", QStringLiteral("a b c d"), std::nullopt},
        {"three numbers", QStringLiteral("1 2 3"), std::nullopt},
        {"off every display", QStringLiteral("-5000 -5000 720 580"), std::nullopt},
        {"larger than the display", QStringLiteral("0 0 3000 2000"), primaryDisplay.visibleFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->defaults().setString(SettingsWindowController::frameKey, c.saved);
        controller->show(std::nullopt, {100, 100});
        EXPECT_EQ(frame(), c.expected ? *c.expected : centred(frame().size, primaryDisplay.visibleFrame));
        if (!c.expected) {
            EXPECT_EQ(controller->window()->size(), QSize(720, 580));
        }
        controller->window()->close();
        settle();
    }
}

TEST_F(SettingsWindowControllerTest, CommandFFocusesTheSearchFieldOnlyWithExactlyCommand)
{
    controller->show(std::nullopt, {100, 100});
    settle();
    EXPECT_FALSE(pressF(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(pressF(Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(pressF(Qt::ControlModifier, 0x2)) << "Caps Lock on";
    FrontAppTracker::shared().recordingShortcut.write(true);
    EXPECT_FALSE(pressF(Qt::ControlModifier)) << "a recorder is recording";
    FrontAppTracker::shared().recordingShortcut.write(false);
    EXPECT_TRUE(pressF(Qt::ControlModifier));
}

TEST_F(SettingsWindowControllerTest, TheWindowComesBackAfterASystemPrompt)
{
    auto& clock = sim->clock();
    const int agent = sim->desktop().launch(QStringLiteral("com.apple.SecurityAgent"), QStringLiteral("SecurityAgent")).pid;
    const int finder = sim->desktop().launch(QStringLiteral("com.apple.finder"), QStringLiteral("Finder")).pid;
    controller->show(std::nullopt, {100, 100});
    settle();
    auto broughtBackAfter = [&](double keyLostSecondsBefore, bool minimised) {
        QApplication::setActiveWindow(controller->window());
        settle();
        if (keyLostSecondsBefore >= 0) {
            QApplication::setActiveWindow(nullptr);
            settle();
            clock.advance(keyLostSecondsBefore);
        }
        if (minimised) {
            controller->window()->showMinimized();
            settle();
        }
        sim->desktop().activate(agent);
        const bool waiting = controller->waitingForSystemPrompt();
        sim->desktop().activate(finder);
        const int before = sim->simApplication().activationRequests();
        clock.advance(SettingsWindowController::promptReturnSeconds);
        const bool back = sim->simApplication().activationRequests() > before;
        if (minimised) controller->show(std::nullopt, {100, 100});
        EXPECT_EQ(back, waiting);
        return back;
    };
    EXPECT_TRUE(broughtBackAfter(-1, false)) << "the window was key";
    EXPECT_TRUE(broughtBackAfter(1.5, false));
    EXPECT_FALSE(broughtBackAfter(2.5, false));
    EXPECT_FALSE(broughtBackAfter(-1, true)) << "minimised: nothing remembered";
}

TEST_F(SettingsWindowControllerTest, CoveringTheWholeWindowMakesItInvisible)
{
    controller->show(std::nullopt, {100, 100});
    settle();
    sim->clock().advance(0.3);
    ASSERT_TRUE(selection().windowVisible.value());
    const int other = sim->desktop().launch(QStringLiteral("com.apple.Terminal"), QStringLiteral("Terminal")).pid;
    sim->desktop().activate(other);
    const std::uint32_t half = sim->simWindows().addWindow(other, {0, 0, 1440, 450});
    sim->clock().advance(0.3);
    EXPECT_TRUE(selection().windowVisible.value()) << "partly covered";
    const std::uint32_t rest = sim->simWindows().addWindow(other, {0, 440, 1440, 460});
    sim->clock().advance(0.3);
    EXPECT_FALSE(selection().windowVisible.value());
    sim->simWindows().removeWindow(rest);
    sim->clock().advance(0.3);
    EXPECT_TRUE(selection().windowVisible.value());
    sim->simWindows().removeWindow(half);
}
