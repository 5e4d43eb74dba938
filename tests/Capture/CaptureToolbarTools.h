#pragma once

#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureTool.h"
#include "Capture/CaptureToolbar.h"

#include <QImage>

// The tools of a small canvas that is never shown, for a toolbar made on its own: its buttons'
// symbols and keys are the tools'. Made while a simulated host is installed.
class CaptureToolbarTools {
public:
    CaptureToolbarTools() : m_canvas(blankPhoto(), CaptureMode::image, {}, {}, std::nullopt, false, 1.0) { }

    CaptureToolbar::Tools tools() const
    {
        return [this](CaptureMark::Kind kind) -> const CaptureTool& { return m_canvas.toolFor(kind); };
    }

private:
    static CaptureImage blankPhoto()
    {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return CaptureImage{image, {100, 100}};
    }

    CaptureCanvas m_canvas;
};
