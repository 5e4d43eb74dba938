#pragma once

#include "Platform/Sim/SimApplication.h"

#include <QImage>
#include <QString>

#include <cstdint>

// A document viewer: one window showing a tall page below a fixed toolbar strip, as a reader or a
// browser does. The page is generated from a seed (lines of text-like glyph blocks, pictures and
// blank bands) at the window's width. A wheel event delivered to the application scrolls the page
// by the event's point delta, as a scroll view does: a positive delta moves toward the top, and the
// offset stays within [0, page height − view height]. Each time the picture changes it is given to
// the simulated screen capture as the window's content (one pixel a point).
class SimDocumentViewer final : public SimApplication {
public:
    static QString defaultBundleID() { return QStringLiteral("com.example.DocumentViewer"); }
    static QString defaultName() { return QStringLiteral("Document Viewer"); }

    // The window's own parts, in points from its top edge.
    static constexpr int titleBarHeight = 28;
    static constexpr int toolbarHeight = 36;

    SimDocumentViewer(SimWorld& world, SimDesktop::Application record);

    // Shows a page of that height made from `seed` (the window's width wide), scrolled to the top.
    void setPage(std::uint32_t seed, int height);
    // The page in full, and how far it is scrolled (rows above the view).
    QImage page() const;
    int offset() const;
    // The view's size in rows; the window's frame and its page view (top-left coordinates).
    int viewHeight() const;
    Rect frame() const;
    Rect viewFrame() const;
    std::uint32_t windowNumber() const { return SimApplication::windowNumber(m_window); }
    AXUIElement window() const { return m_window; }

    // What the window shows now, as the screen capture gets it.
    QImage picture() const;
    // The page the viewer makes for a seed and a size.
    static QImage makePage(std::uint32_t seed, int width, int height);

    void handle(const Event& event) override;

private:
    void show();

    AXUIElement m_window;
    Rect m_frame;
    QImage m_page;
    int m_offset = 0;
};
