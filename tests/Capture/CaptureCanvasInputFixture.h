#pragma once

// A capture canvas in its panel on the simulated host, over a generated photo with three window
// targets, driven by Qt's mouse and key events as a user would drive it.
#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/SystemSound.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class CaptureCanvasInputFixture : public ::testing::Test {
public:
    // 800 × 600 points, one pixel per point: a grey desktop with three windows.
    static CaptureImage desktopPhoto(Size points = {800, 600}, double scale = 1)
    {
        QImage image(int(points.width * scale), int(points.height * scale), QImage::Format_RGB32);
        image.fill(QColor(90, 100, 110));
        QPainter p(&image);
        p.scale(scale, scale);
        // Window rectangles in top-left coordinates of the photo.
        p.fillRect(QRectF(100, 600 - 400, 300, 250), QColor(26, 43, 60));
        p.fillRect(QRectF(450, 600 - 500, 250, 200), QColor(200, 200, 210));
        p.fillRect(QRectF(500, 600 - 200, 200, 150), QColor(230, 180, 90));
        return CaptureImage{image, points};
    }

    // Window targets in canvas points (y up), front to back.
    static std::vector<CaptureWindowTarget> targets()
    {
        std::vector<CaptureWindowTarget> out;
        const std::vector<Rect> rects{Rect(100, 200, 300, 250), Rect(450, 300, 250, 200), Rect(500, 50, 200, 150)};
        for (std::size_t i = 0; i < rects.size(); ++i) {
            CaptureWindowTarget t;
            t.windowID = std::uint32_t(11 + i);
            t.localRect = rects[i];
            t.axFrame = rects[i];
            out.push_back(t);
        }
        return out;
    }

    CaptureCanvas& make(CaptureMode mode = CaptureMode::image, Size points = {800, 600}, double scale = 1)
    {
        panel.reset();
        auto* c = new CaptureCanvas(desktopPhoto(points, scale), mode, {}, targets(), std::nullopt, false, 1.0);
        canvas = c;
        panel = std::make_unique<CapturePanel>(nullptr, c);
        panel->resize(QSizeF(points.width, points.height).toSize());
        panel->show();
        panel->activateWindow();
        c->setFocus();
        QApplication::processEvents();
        return *c;
    }

    QPoint at(Point p) const { return canvas->toWidget(p).toPoint(); }

    void move(Point p, Qt::MouseButtons buttons = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(at(p)), canvas->mapToGlobal(QPointF(at(p))), Qt::NoButton, buttons, mods);
        QApplication::sendEvent(canvas, &e);
    }
    void press(Point p, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::mousePress(canvas, Qt::LeftButton, mods, at(p)); }
    void release(Point p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseRelease(canvas, Qt::LeftButton, mods, at(p));
    }
    void click(Point p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(p, mods);
        release(p, mods);
    }
    void doubleClick(Point p) { QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, at(p)); }
    void rightClick(Point p) { QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, at(p)); }
    // A drag from `from` to `to` through `steps` intermediate moves.
    void dragFrom(Point from, Point to, int steps = 4, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(from, mods);
        for (int i = 1; i <= steps; ++i)
            move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, Qt::LeftButton, mods);
        release(to, mods);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(canvas, k, mods); }

    void select(const Rect& r)
    {
        canvas->setSelection(r);
        canvas->refresh();
    }
    static CaptureMark mark(CaptureMark::Kind kind, Point start, Point end)
    {
        CaptureMark m;
        m.kind = kind;
        m.start = start;
        m.end = end;
        return m;
    }
    int beeps() const { return HostServices::current().service<SystemSound>()->beepCount(); }

    SimHost::Scope sim;
    CaptureCanvas* canvas = nullptr;
    std::unique_ptr<CapturePanel> panel;
};
