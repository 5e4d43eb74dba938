#include "Capture/FrozenScreen.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/Sim/SimWindowServer.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

// A simulated desktop of two displays, frozen: both photos where the displays lie, each target
// outlined and numbered front to back.
TEST(FrozenScreenScreenshot, TwoDisplaysWithTheirTargets)
{
    SimHost::Scope host;
    auto left = SimDisplays::make(1, Rect(0, 0, 1440, 900), true);
    left.backingScale = 1;
    auto right = SimDisplays::make(2, Rect(1440, 0, 1280, 800));
    right.backingScale = 1;
    host->simDisplays().setDisplays({left, right});
    host->simSystem().showSystemWindows();
    auto& windows = host->simWindows();
    const auto editor = host->desktop().launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const auto browser = host->desktop().launch(QStringLiteral("org.chromium.Chromium"), QStringLiteral("Chromium"));
    windows.addWindow(editor.pid, Rect(80, 90, 640, 420), QStringLiteral("文稿 — Editor"));
    windows.addWindow(browser.pid, Rect(1200, 160, 700, 480), QStringLiteral("Chromium"));
    windows.addWindow(editor.pid, Rect(400, 300, 420, 300), QStringLiteral("查找"), 3);
    windows.addWindow(editor.pid, Rect(1700, 500, 600, 300), QStringLiteral("Second display"));

    std::optional<FrozenScreen::Result> result;
    FrozenScreen::captureAll({}, nullptr, [&](FrozenScreen::Result r) { result = std::move(r); });
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(result && std::holds_alternative<std::vector<FrozenScreen>>(*result));
    const auto& screens = std::get<std::vector<FrozenScreen>>(*result);
    ASSERT_EQ(screens.size(), 2u);

    QImage sheet(2720, 900, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    for (const FrozenScreen& s : screens) {
        EXPECT_FALSE(s.windowTargets.empty());
        const QPoint at(int(s.axFrame.minX()), int(s.axFrame.minY()));
        p.drawImage(at, s.photo.image);
        for (std::size_t i = 0; i < s.windowRects.size(); ++i) {
            const QRect r = s.photo.pixelRect(s.windowRects[i]).toQRectF().toRect().translated(at);
            const QColor colour = s.windowTargets[i].isDock ? QColor(255, 140, 0) : QColor(255, 40, 40);
            p.setPen(QPen(colour, 3));
            p.drawRect(r.adjusted(1, 1, -2, -2));
            const QRect label(r.left() + 4, r.top() + 4, 26, 22);
            p.fillRect(label, colour);
            p.setPen(Qt::white);
            p.drawText(label, Qt::AlignCenter, QString::number(i + 1));
        }
    }
    p.end();
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/frozen-sim.png")));
}
