#include "Platform/ScreenCapture.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimDocumentViewer.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimMouse.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimScreenCapture.h"

#include <gtest/gtest.h>

// The viewer scrolls by the wheel's point deltas, within the page, and shows what it scrolled to.
TEST(SimDocumentViewer, WheelTurnsScrollThePageWithinItsEndsAndTheScreenShowsIt)
{
    SimHost::Scope sim;
    Displays::Display display = SimDisplays::make(1, Rect(0, 0, 1000, 700), true);
    display.backingScale = 1;
    sim->simDisplays().setDisplays({display});
    sim->simMouse().setNaturalScrolling(false);
    auto viewer = sim->launch<SimDocumentViewer>();
    viewer->setPage(3, 800);
    EXPECT_EQ(viewer->page().size(), QSize(int(viewer->frame().width()), 800));
    EXPECT_EQ(viewer->page(), SimDocumentViewer::makePage(3, int(viewer->frame().width()), 800));
    sim->simPointer().moveTo(Point{400, 400});
    struct Step {
        SimWheelTurn turn;
        int offset;
    };
    const int limit = 800 - viewer->viewHeight();
    for (const Step& step : {Step{SimWheelTurn(-3), 30}, Step{SimWheelTurn(-1, -1, -25), 55}, Step{SimWheelTurn(2), 35},
                             Step{SimWheelTurn(10), 0}, Step{SimWheelTurn(-100), limit}}) {
        sim->simMouse().wheel(std::nullopt, step.turn);
        ASSERT_TRUE(sim->events().settle());
        EXPECT_EQ(viewer->offset(), step.offset);
    }
    // The screen shows the page's last rows under the toolbar.
    ScreenCapture::StillRequest request;
    request.displayID = 1;
    request.pixelSize = QSize(1000, 700);
    const std::optional<QImage> screen = sim->simScreenCapture().compose(request);
    ASSERT_TRUE(screen);
    const Rect view = viewer->viewFrame();
    const QImage page = viewer->page();
    int differ = 0;
    for (int y = 0; y < int(view.height()); y += 7)
        for (int x = 0; x < int(view.width()); x += 5)
            differ += (screen->pixel(int(view.minX()) + x, int(view.minY()) + y) & 0xffffff)
                      != (page.pixel(x, limit + y) & 0xffffff);
    EXPECT_EQ(differ, 0);
}
