#pragma once

#include "Shared/Window/SnappableWindow.h"

#include <QPointer>
#include <QWidget>

// One of the program's own windows, moved and read through Qt on the main thread. Its frames are
// converted between accessibility coordinates and the window system's with ScreenGeometry. A
// window that has been destroyed has no frame and ignores every change.
class OwnWindow final : public SnappableWindow {
public:
    explicit OwnWindow(QWidget* window) : m_window(window) { }

    QWidget* window() const { return m_window; }

    std::optional<std::uint32_t> windowID() const override;
    std::optional<Rect> frame() const override;
    bool isResizable() const override;
    bool isFullScreen() const override;
    // Without `resize` the window keeps its size and its top-left corner goes to the rectangle's.
    std::optional<Rect> setFrame(const Rect& rect, bool resize) override;
    using SnappableWindow::setFrame;
    void minimize() override;

private:
    QPointer<QWidget> m_window;
};
