#include "App/Foreground.h"

#include "Platform/Accessibility.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHost.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes of "AXFrontmost" that the program's own application element received.
int frontmostWrites(SimHost& host)
{
    int n = 0;
    for (const auto& r : host.simAccessibility().requests(host.desktop().ownApplication().pid))
        n += (r.kind == SimAccessibility::Request::Kind::write && r.attribute == QStringLiteral("AXFrontmost")) ? 1 : 0;
    return n;
}

}  // namespace

TEST(Foreground, FallsBackToTheAccessibilityAttributeOnlyWhenTheActivationWasNotHonoured)
{
    struct Case {
        const char* name;
        SimApplicationControl::Activation activation;
        std::optional<AXError> refusal;
        bool closeWithin;
        int writes;
        bool ownInFrontAfter;
        int logLines;
    };
    const Case cases[] = {
        {"honoured at once", {}, std::nullopt, false, 0, true, 0},
        {"honoured after the check", {false, seconds(0.5)}, std::nullopt, false, 1, true, 0},
        {"refused: the attribute brings it", {true, {}}, std::nullopt, false, 1, true, 0},
        {"refused and the write fails", {true, {}}, AXError::cannotComplete, false, 1, false, 1},
        {"closed within 0.2 s", {true, {}}, std::nullopt, true, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimHost::Scope sim;
        auto other = sim->launch<SimApplication>(QStringLiteral("com.example.Other"), QStringLiteral("Other"));
        sim->desktop().activate(other->pid());
        sim->simApplication().setActivation(c.activation);
        sim->simAccessibility().refuseOwnFrontmost(c.refusal);
        LogCapture log;

        auto window = std::make_unique<QWidget>();
        Foreground::bring(window.get());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(sim->simApplication().activationRequests(), 1);
        if (c.closeWithin) window->close();
        sim->clock().advance(0.19);
        EXPECT_EQ(frontmostWrites(sim.host()), 0);
        sim->clock().advance(0.02);
        EXPECT_EQ(frontmostWrites(sim.host()), c.writes);
        EXPECT_EQ(sim->desktop().frontApplication()->isOwn, c.ownInFrontAfter);
        EXPECT_EQ(window->isVisible(), !c.closeWithin);
        EXPECT_EQ(log.count(QStringLiteral("无法把窗口切到前台：%1").arg(axErrorCode(AXError::cannotComplete))), c.logLines);
    }
}
