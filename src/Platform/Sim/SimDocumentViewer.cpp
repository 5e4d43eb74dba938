#include "Platform/Sim/SimDocumentViewer.h"

#include "Platform/Sim/SimWorld.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <mutex>

namespace {

// A small generator of its own, so that the page is the same for a seed on every machine.
struct SimPageRandom {
    std::uint32_t state;
    explicit SimPageRandom(std::uint32_t seed) : state(seed * 2654435761u + 0x9e3779b9u) { }
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int between(int low, int high) { return low + int(next() % std::uint32_t(high - low + 1)); }
};

}  // namespace

SimDocumentViewer::SimDocumentViewer(SimWorld& world, SimDesktop::Application record)
    : SimApplication(world, std::move(record)), m_frame(120, 60, 560, 620)
{
    m_window = addWindow(m_frame, QStringLiteral("Long Document"));
    setPage(1, 4000);
}

QImage SimDocumentViewer::makePage(std::uint32_t seed, int width, int height)
{
    QImage page(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    page.fill(QColor(0xfb, 0xfa, 0xf7));
    SimPageRandom random(seed);
    const int margin = 16;
    int y = 12;
    while (y < height) {
        const int kind = random.between(0, 9);
        if (kind < 6) {
            // A paragraph: lines of dark word blocks of varying widths.
            const int lines = random.between(2, 6);
            for (int l = 0; l < lines && y < height; ++l) {
                int x = margin;
                const int end = width - margin - random.between(0, width / 3);
                while (x < end) {
                    const int word = random.between(8, 46);
                    const int shade = random.between(0x18, 0x60);
                    for (int r = y + 3; r < std::min(height, y + 14); ++r) {
                        auto* row = reinterpret_cast<QRgb*>(page.scanLine(r));
                        for (int c = x; c < std::min(end, x + word); ++c)
                            row[c] = qRgb(shade, shade + ((c * 7 + r * 3) % 23), shade + ((c + r) % 17));
                    }
                    x += word + random.between(4, 9);
                }
                y += 20;
            }
            y += random.between(6, 18);
        } else if (kind < 9) {
            // A picture: a gradient with grain.
            const int tall = random.between(60, 180);
            const int left = margin + random.between(0, width / 4);
            const int right = width - margin - random.between(0, width / 4);
            const int hue = random.between(0, 359);
            for (int r = y; r < std::min(height, y + tall); ++r) {
                auto* row = reinterpret_cast<QRgb*>(page.scanLine(r));
                for (int c = left; c < right; ++c) {
                    const int grain = int(random.next() % 24);
                    const QColor colour = QColor::fromHsv((hue + (c - left) / 4) % 360, 120 + (r - y) % 100, 140 + grain);
                    row[c] = colour.rgb();
                }
            }
            y += tall + random.between(10, 24);
        } else {
            // A blank band.
            y += random.between(30, 90);
        }
    }
    return page;
}

void SimDocumentViewer::setPage(std::uint32_t seed, int height)
{
    {
        std::lock_guard guard(m_mutex);
        m_page = makePage(seed, int(m_frame.width()), height);
        m_offset = 0;
    }
    show();
}

QImage SimDocumentViewer::page() const
{
    std::lock_guard guard(m_mutex);
    return m_page;
}

int SimDocumentViewer::offset() const
{
    std::lock_guard guard(m_mutex);
    return m_offset;
}

int SimDocumentViewer::viewHeight() const { return int(m_frame.height()) - titleBarHeight - toolbarHeight; }

Rect SimDocumentViewer::frame() const { return m_frame; }

Rect SimDocumentViewer::viewFrame() const
{
    return Rect(m_frame.minX(), m_frame.minY() + titleBarHeight + toolbarHeight, m_frame.width(), viewHeight());
}

QImage SimDocumentViewer::picture() const
{
    std::lock_guard guard(m_mutex);
    QImage image(int(m_frame.width()), int(m_frame.height()), QImage::Format_RGB32);
    image.fill(QColor(0xec, 0xec, 0xec));
    QPainter painter(&image);
    painter.fillRect(QRect(0, titleBarHeight, image.width(), toolbarHeight), QColor(0xf4, 0xf4, 0xf6));
    painter.fillRect(QRect(0, titleBarHeight + toolbarHeight - 1, image.width(), 1), QColor(0xc8, 0xc8, 0xcc));
    for (int i = 0; i < 4; ++i) painter.fillRect(QRect(12 + i * 34, titleBarHeight + 8, 24, 20), QColor(0x8a, 0x8f, 0x99));
    painter.drawImage(QPoint(0, titleBarHeight + toolbarHeight), m_page,
                      QRect(0, m_offset, m_page.width(), std::min(viewHeight(), m_page.height() - m_offset)));
    return image;
}

void SimDocumentViewer::show() { m_world.screenCapture.setContent(windowNumber(), picture()); }

void SimDocumentViewer::handle(const Event& event)
{
    if (event.type() != EventType::scrollWheel) return;
    const std::int64_t delta = event.integerValueField(EventField::scrollWheelEventPointDeltaAxis1);
    {
        std::lock_guard guard(m_mutex);
        const int limit = std::max(0, m_page.height() - viewHeight());
        const int next = int(std::clamp<std::int64_t>(m_offset - delta, 0, limit));
        if (next == m_offset) return;
        m_offset = next;
    }
    show();
}
