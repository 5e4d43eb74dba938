#include "Window/SnapPreview.h"

#include "Platform/ApplicationControl.h"
#include "Platform/EventSystem.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowServer.h"
#include "Shared/Window/ScreenGeometry.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

// The preview on the simulated desktop, read back as the window server lists it (top-left
// coordinates), over a window of another application.
namespace SnapPreviewFixtures {

std::optional<WindowServer::WindowInfo> ownListed(SimHost& sim)
{
    const auto numbers = sim.host().windowServer().ownWindowNumbers();
    for (const auto& w : sim.host().windowServer().onScreenWindows())
        if (!numbers.empty() && w.number == numbers.front()) return w;
    return std::nullopt;
}

void click(SimHost& sim, Point at)
{
    for (const auto type : {EventType::leftMouseDown, EventType::leftMouseUp})
        sim.events().post(EventTapLocation::hid, *sim.events().createMouseEvent(nullptr, type, at, 0));
    ASSERT_TRUE(sim.events().settle());
}

int mouseDownsReceived(SimHost& sim, int pid)
{
    int n = 0;
    for (const auto& e : sim.events().received(pid)) n += e.type() == EventType::leftMouseDown;
    return n;
}

}  // namespace SnapPreviewFixtures

using namespace SnapPreviewFixtures;

TEST(SnapPreview, FirstShowFadesInAtTheInsetFrameOverWindowsItLetsClicksThrough)
{
    SimHost::Scope sim;
    auto other = sim->launch<SimApplication>(QStringLiteral("com.example.clock"), QStringLiteral("Clock"));
    const std::uint32_t below = sim->simWindows().addWindow(other->pid(), Rect(100, 100, 400, 300), QStringLiteral("clock"));
    sim->desktop().activate(other->pid());

    SnapPreview preview;
    EXPECT_FALSE(preview.panelLoaded());
    preview.show(ScreenGeometry::appKitRect(Rect(100, 100, 400, 300)));
    ASSERT_TRUE(preview.panelLoaded());

    auto listed = ownListed(sim.host());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->bounds, Rect(106, 106, 388, 288));
    EXPECT_EQ(listed->layer, 3);
    EXPECT_DOUBLE_EQ(listed->alpha, 0);
    EXPECT_EQ(sim->host().windowServer().onScreenWindows().front().number, listed->number);  // above the clock
    EXPECT_FALSE(ApplicationControl::current().isActive());
    EXPECT_EQ(sim->simApplication().allDesktopsRequests().size(), 1u);

    sim->clock().advance(0.05);
    const double halfway = ownListed(sim.host())->alpha;
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1);
    sim->clock().advance(0.06);
    EXPECT_DOUBLE_EQ(ownListed(sim.host())->alpha, 1);

    // A click in the middle of the preview reaches the clock, and the program stays inactive.
    click(sim.host(), {300, 250});
    EXPECT_EQ(mouseDownsReceived(sim.host(), other->pid()), 1);
    EXPECT_EQ(sim->desktop().frontApplication()->pid, other->pid());
    EXPECT_FALSE(ApplicationControl::current().isActive());
    EXPECT_TRUE(sim->simWindows().window(below));
}

TEST(SnapPreview, ASecondShowSlidesToTheNewFrameAndKeepsAlpha)
{
    SimHost::Scope sim;
    SnapPreview preview;
    preview.show(ScreenGeometry::appKitRect(Rect(0, 25, 756, 945)));
    sim->clock().advance(0.2);
    ASSERT_DOUBLE_EQ(ownListed(sim.host())->alpha, 1);

    preview.show(ScreenGeometry::appKitRect(Rect(756, 25, 756, 945)));
    EXPECT_EQ(ownListed(sim.host())->bounds, Rect(6, 31, 744, 933));  // not there yet
    sim->clock().advance(0.06);
    const Rect midway = ownListed(sim.host())->bounds;
    EXPECT_GT(midway.minX(), 6);
    EXPECT_LT(midway.minX(), 762);
    EXPECT_DOUBLE_EQ(ownListed(sim.host())->alpha, 1);
    sim->clock().advance(0.07);
    EXPECT_EQ(ownListed(sim.host())->bounds, Rect(762, 31, 744, 933));
    EXPECT_DOUBLE_EQ(ownListed(sim.host())->alpha, 1);

    // A show while the slide runs takes over from where the panel is.
    preview.show(ScreenGeometry::appKitRect(Rect(0, 25, 1512, 945)));
    sim->clock().advance(0.2);
    EXPECT_EQ(ownListed(sim.host())->bounds, Rect(6, 31, 1500, 933));
}

TEST(SnapPreview, WithoutACompositorItAppearsAndMovesAtOnceAsARing)
{
    SimHost::Scope sim;
    sim->simApplication().setComposited(false);
    SnapPreview preview;
    preview.show(ScreenGeometry::appKitRect(Rect(100, 100, 400, 300)));
    EXPECT_DOUBLE_EQ(ownListed(sim.host())->alpha, 1);
    const QRegion mask = preview.panel().mask();
    EXPECT_TRUE(mask.contains(QPoint(1, 150)));  // the ring
    EXPECT_FALSE(mask.contains(QPoint(194, 144)));  // the middle shows what lies below
    preview.show(ScreenGeometry::appKitRect(Rect(200, 100, 400, 300)));
    EXPECT_EQ(ownListed(sim.host())->bounds, Rect(206, 106, 388, 288));
}

TEST(SnapPreview, Screenshot)
{
    SimHost::Scope sim;
    for (const bool composited : {true, false}) {
        sim->simApplication().setComposited(composited);
        SnapPreview preview;
        preview.show(ScreenGeometry::appKitRect(Rect(20, 20, 412, 292)));
        sim->clock().advance(0.2);
        QWidget& panel = preview.panel();
        // Over a striped backdrop, so that what shows through is visible.
        QImage shot(440, 320, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&shot);
        for (int y = 0; y < shot.height(); y += 20)
            painter.fillRect(0, y, shot.width(), 10, (y / 20) % 2 ? QColor(235, 235, 235) : QColor(120, 140, 160));
        painter.fillRect(0, 0, shot.width(), shot.height() / 2, QColor(250, 250, 250, 120));
        const QImage grabbed = panel.grab().toImage();
        if (composited) {
            painter.drawImage(QPoint(26, 26), grabbed);
        } else {
            painter.setClipRegion(panel.mask().translated(26, 26));
            painter.drawImage(QPoint(26, 26), grabbed);
        }
        painter.end();
        // The accent reaches the middle of the stroke and, composited, the middle of the fill.
        const QColor ring = shot.pixelColor(26 + 1, 26 + 150);
        EXPECT_GT(ring.blue(), ring.red()) << composited;
        const QString name = composited ? QStringLiteral("preview-composited.png") : QStringLiteral("preview-plain.png");
        const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/snapping");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(shot.save(folder + QLatin1Char('/') + QStringLiteral("sim-") + name));
    }
}
