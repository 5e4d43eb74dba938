#pragma once

#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureLoupe.h"
#include "Capture/CaptureOverlayViews.h"
#include "Capture/CaptureSizePopoverView.h"
#include "Platform/Sim/SimHost.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

// A canvas over a generated photo on the simulated host, shown on the offscreen platform.
class CaptureCanvasFixture : public ::testing::Test {
protected:
    // A photo of `points` at `scale` pixels per point: grey with a red pixel block at the centre.
    static CaptureImage photoOf(Size points, double scale = 1)
    {
        QImage image(int(points.width * scale), int(points.height * scale), QImage::Format_RGB32);
        image.fill(QColor(120, 130, 140));
        return CaptureImage{image, points};
    }

    CaptureCanvas& make(Size points = {1440, 900}, double scale = 1, CaptureMode mode = CaptureMode::image,
                        std::optional<CaptureAnnotations> document = std::nullopt, std::vector<Rect> rects = {},
                        bool canRestore = false, std::optional<double> cursorScale = 1.0)
    {
        // The pointer lies off the canvas, wherever an earlier test left it. Qt still moves a
        // window it shows to the last position it saw the pointer at, so the canvas is told the
        // pointer left: it hovers nothing until a test moves the pointer.
        QCursor::setPos(-500, -500);
        canvas = std::make_unique<CaptureCanvas>(photoOf(points, scale), mode, rects, std::vector<CaptureWindowTarget>{},
                                                 document, canRestore, cursorScale);
        canvas->show();
        QApplication::processEvents();
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(canvas.get(), &left);
        return *canvas;
    }

    // Selects a rectangle as the pointer input would, and refreshes.
    void select(const Rect& r)
    {
        canvas->setSelection(r);
        canvas->refresh();
    }

    Rect toolbarFrame() const { return canvas->fromWidget(QRectF(canvas->loadedToolbar->geometry())); }
    Rect frameOf(const QWidget* w) const { return canvas->fromWidget(QRectF(w->geometry())); }

    static CaptureMark mark(CaptureMark::Kind kind, Point start, Point end)
    {
        CaptureMark m;
        m.kind = kind;
        m.start = start;
        m.end = end;
        return m;
    }

    // The overlay as the overlay view paints it, onto a transparent image of the canvas's size.
    QImage renderOverlay(std::optional<Rect> dirty = std::nullopt) const
    {
        QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setTransform(canvas->canvasTransform());
        canvas->drawOverlay(p, dirty.value_or(canvas->bounds()));
        return image;
    }
    // The pixel at a canvas point of an image made by renderOverlay (or a grab).
    QColor pixelAt(const QImage& image, Point at) const
    {
        const QPointF w = canvas->toWidget(at);
        return image.pixelColor(int(w.x()), int(w.y()));
    }

    SimHost::Scope sim;
    std::unique_ptr<CaptureCanvas> canvas;
};
