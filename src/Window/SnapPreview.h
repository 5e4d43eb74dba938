#pragma once

#include "Base/Geometry.h"
#include "Base/Scheduler.h"

#include <QWidget>

#include <functional>
#include <memory>

class SnapPreviewPanel;

// The accent-coloured rounded rectangle that shows, during a window drag, the frame the window
// will take when the button is released. The panel floats above normal windows on every desktop,
// takes no clicks and never the focus. Where the desktop composites, it is translucent, fades in
// on its first appearance and slides between frames; elsewhere it is a shaped ring (the windows
// below stay visible inside it) that appears and moves at once. Owned by the window snapper, which
// hides the panel itself; main thread only.
class SnapPreview {
public:
    static constexpr double inset = 6;
    static constexpr double cornerRadius = 12;
    static constexpr Duration fadeDuration = seconds(0.1);
    static constexpr Duration moveDuration = seconds(0.12);

    SnapPreview();
    ~SnapPreview();
    SnapPreview(const SnapPreview&) = delete;
    SnapPreview& operator=(const SnapPreview&) = delete;

    // Whether the panel exists; reading this never creates it.
    bool panelLoaded() const { return m_panel != nullptr; }
    // The panel, created on first access.
    QWidget& panel();

    // Shows the preview for `frame` (window-system coordinates: origin at the bottom-left corner of
    // the primary display), inset by `inset` on every side.
    void show(const Rect& frame);
    // A line of text shown at the top of the frame (what the drop there will meet, say); none
    // when empty. Kept until changed.
    void setNote(const QString& text);
    QString note() const;

private:
    // Runs `step` with the progress (0 to 1, eased) every frame for `duration` on the host's
    // scheduler; a newer animation ends an older one.
    void animate(Duration duration, std::function<void(double)> step);
    void runFrame(int generation, Duration start, Duration duration);

    std::unique_ptr<SnapPreviewPanel> m_panel;
    std::function<void(double)> m_step;
    int m_generation = 0;
    // Checked by delayed frames: gone with the preview.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
