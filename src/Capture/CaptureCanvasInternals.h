#pragma once

#include "Base/Locked.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureLineTool.h"
#include "Capture/CaptureLoupe.h"
#include "Capture/CaptureTool.h"
#include "Platform/DisplayLink.h"

#include <QPixmap>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// What the canvas keeps for its own code only: its tools, the caches of its painting, the state of
// a press, a key repeat, a notice's time-out and a redaction scan. The canvas's source files include
// this; no one else does.
struct CaptureCanvas::Internals {
    // The styles the tools draw with; declared before the tools that hold it.
    CaptureToolStyles styles;
    std::array<std::unique_ptr<CaptureTool>, CaptureMark::Kind::allCases.size()> tools;
    // The line tool, which places polylines.
    CaptureLineTool* polylineTool = nullptr;

    // The photo as drawn in document mode, and the image it was made from.
    QPixmap photoPixmap;
    qint64 photoPixmapKey = 0;
    int documentDraws = 0;
    // The size label's size for its text, and the card of the selection hint.
    Size dimensionLabelSize;
    QWidget* hint = nullptr;

    // The press went to the canvas (a release without one changes nothing).
    bool pressed = false;
    // The keyboard pointer moved the pointer while a selection was being made.
    bool nudgedWhileSelecting = false;
    // Option is held: a drag from the selection's edge resizes it about its centre.
    bool optionHeld = false;
    Qt::CursorShape cursorShape = Qt::ArrowCursor;
    // The key code that a shortcut override already handled; its key press is swallowed.
    std::optional<std::uint16_t> keyUsedByOverride;
    // The frames of a held direction key, and the shape of the keyboard pointer's cursor.
    std::unique_ptr<DisplayLink> directionLink;
    std::optional<Qt::CursorShape> keyboardCursorStyle;

    std::optional<Scheduler::TimerId> noticeHideWork;
    std::shared_ptr<bool> redactionScan;  // set while a scan is queued or running; cleared on cancel
    std::shared_ptr<Locked<bool>> redactionCancelled;
};
