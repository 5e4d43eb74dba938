#include "support/ScrollDocument.h"

#include <QRgb>

#include <algorithm>
#include <cstring>
#include <random>

namespace scroll_fixtures {

namespace {

using ScrollDocRandom = std::mt19937;

int scrollDocBetween(ScrollDocRandom& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

QRgb scrollDocGrey(int level)
{
    level = std::clamp(level, 0, 255);
    return qRgb(level, level, level);
}

void scrollDocFill(QImage& image, int top, int bottom, QRgb colour)
{
    for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + image.width(), colour);
    }
}

// Lines of words: each glyph a dark block of its own width and height on the line's ground.
void scrollDocText(QImage& image, int top, int bottom, ScrollDocRandom& random)
{
    const int width = image.width();
    const QRgb ground = qRgb(scrollDocBetween(random, 238, 252), scrollDocBetween(random, 238, 252),
                             scrollDocBetween(random, 236, 250));
    scrollDocFill(image, top, bottom, ground);
    int y = top + scrollDocBetween(random, 2, 6);
    while (y + 12 < bottom) {
        const int lineHeight = scrollDocBetween(random, 13, 19);
        const int baseline = y + lineHeight - 4;
        int x = scrollDocBetween(random, 4, std::max(5, width / 12));
        const int end = width - scrollDocBetween(random, 4, std::max(5, width / 3));
        const QRgb ink = qRgb(scrollDocBetween(random, 10, 80), scrollDocBetween(random, 10, 80),
                              scrollDocBetween(random, 10, 90));
        while (x < end) {
            const int letters = scrollDocBetween(random, 1, 9);
            for (int i = 0; i < letters && x < end; ++i) {
                const int glyphWidth = scrollDocBetween(random, 2, 7);
                const int glyphTop = baseline - scrollDocBetween(random, 5, 10);
                const int glyphBottom = baseline + (scrollDocBetween(random, 0, 5) == 0 ? 3 : 0);
                for (int gy = std::max(glyphTop, top); gy < std::min(glyphBottom, bottom); ++gy) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(gy));
                    for (int gx = x; gx < std::min(x + glyphWidth, end); ++gx) line[gx] = ink;
                }
                x += glyphWidth + scrollDocBetween(random, 1, 2);
            }
            x += scrollDocBetween(random, 4, 9);
        }
        y += lineHeight + (scrollDocBetween(random, 0, 6) == 0 ? scrollDocBetween(random, 6, 14) : 0);
    }
}

// A gradient with noise over part of the width.
void scrollDocPicture(QImage& image, int top, int bottom, ScrollDocRandom& random)
{
    const int width = image.width();
    scrollDocFill(image, top, bottom, scrollDocGrey(scrollDocBetween(random, 240, 252)));
    const int left = scrollDocBetween(random, 0, width / 4);
    const int right = width - scrollDocBetween(random, 0, width / 4);
    const int r0 = scrollDocBetween(random, 20, 230), g0 = scrollDocBetween(random, 20, 230),
              b0 = scrollDocBetween(random, 20, 230);
    const int r1 = scrollDocBetween(random, 20, 230), g1 = scrollDocBetween(random, 20, 230),
              b1 = scrollDocBetween(random, 20, 230);
    const int noise = scrollDocBetween(random, 6, 30);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    const int rows = std::max(1, bottom - top);
    for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = left; x < right; ++x) {
            const int t = (x - left) * 256 / std::max(1, right - left);
            const int u = (y - top) * 256 / rows;
            const int n = jitter(random);
            line[x] = qRgb(std::clamp(r0 + (r1 - r0) * t / 256 + n, 0, 255), std::clamp(g0 + (g1 - g0) * u / 256 + n, 0, 255),
                           std::clamp(b0 + (b1 - b0) * (t + u) / 512 + n, 0, 255));
        }
    }
}

// Stripes that repeat exactly every `period` rows and in no shorter period: each row of the period
// has stripes of its own width, and its last third is blank (vertically uniform when 0).
void scrollDocPattern(QImage& image, int top, int bottom, int period)
{
    for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int phase = period > 0 ? (y - top) % period : 0;
        for (int x = 0; x < image.width(); ++x) {
            const bool dark = (x / (4 + phase)) % 2 == 0 && (period == 0 || phase < period * 2 / 3);
            line[x] = dark ? qRgb(60, 90, 140) : qRgb(225, 230, 238);
        }
    }
}

}  // namespace

QImage document(const DocumentShape& shape)
{
    QImage image(shape.width, shape.height, QImage::Format_RGB32);
    ScrollDocRandom random(shape.seed);
    int y = 0;
    while (y < shape.height) {
        const int kind = scrollDocBetween(random, 0, 9);
        int rows = 0;
        if (kind < 6) {
            rows = scrollDocBetween(random, 60, 400);
            scrollDocText(image, y, std::min(y + rows, shape.height), random);
        } else if (kind < 9) {
            rows = scrollDocBetween(random, 40, 220);
            scrollDocPicture(image, y, std::min(y + rows, shape.height), random);
        } else {
            rows = scrollDocBetween(random, 8, 40);
            scrollDocFill(image, y, std::min(y + rows, shape.height), scrollDocGrey(250));
        }
        y += rows;
    }
    if (shape.patternBottom > shape.patternTop)
        scrollDocPattern(image, std::max(0, shape.patternTop), std::min(shape.patternBottom, shape.height), shape.patternPeriod);
    return image;
}

QImage header(int width, int rows)
{
    QImage image(width, rows, QImage::Format_RGB32);
    ScrollDocRandom random(0x4eade7);
    scrollDocFill(image, 0, rows, qRgb(214, 218, 226));
    for (int x = 8; x + 16 < width; x += scrollDocBetween(random, 22, 40)) {
        const QRgb icon = qRgb(scrollDocBetween(random, 40, 160), scrollDocBetween(random, 40, 160), 200);
        for (int y = rows / 4; y < rows - rows / 4; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int i = 0; i < 14; ++i) line[x + i] = icon;
        }
    }
    if (rows > 0) scrollDocFill(image, rows - 1, rows, qRgb(150, 150, 160));
    return image;
}

QImage footer(int width, int rows)
{
    QImage image(width, rows, QImage::Format_RGB32);
    scrollDocFill(image, 0, rows, qRgb(36, 40, 48));
    for (int y = rows / 3; y < rows - rows / 3; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 10; x < width / 2; x += 9)
            for (int i = 0; i < 5 && x + i < width; ++i) line[x + i] = qRgb(200, 200, 190);
    }
    return image;
}

Decorations decorations(int width, const FrameLayout& layout)
{
    Decorations d;
    const int content = layout.height - layout.header - layout.footer;
    d.caretColumn = width / 3;
    d.caret = QRect(d.caretColumn, layout.header + content / 2 - 8, 2, 16);
    d.thumbColumn = width - 6;
    d.square = QRect(width - 40, layout.header + 8, 24, 24);
    return d;
}

void frameInto(QImage& target, const QImage& document, int offset, const FrameLayout& layout)
{
    const int width = document.width();
    const int height = layout.height;
    if (target.width() != width || target.height() != height || target.format() != QImage::Format_RGB32)
        target = QImage(width, height, QImage::Format_RGB32);
    const auto rowBytes = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y) std::memcpy(target.scanLine(y), document.constScanLine(offset + y), rowBytes);
    if (layout.header > 0) {
        const QImage top = header(width, layout.header);
        for (int y = 0; y < layout.header; ++y) std::memcpy(target.scanLine(y), top.constScanLine(y), rowBytes);
    }
    if (layout.footer > 0) {
        const QImage bottom = footer(width, layout.footer);
        for (int y = 0; y < layout.footer; ++y)
            std::memcpy(target.scanLine(height - layout.footer + y), bottom.constScanLine(y), rowBytes);
    }
    const Decorations d = decorations(width, layout);
    if (layout.caret && layout.caretOn) {
        for (int y = d.caret.top(); y <= d.caret.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
            line[d.caretColumn] = line[d.caretColumn + 1] = qRgb(0, 0, 0);
        }
    }
    if (layout.thumb) {
        const int track = height - layout.header - layout.footer;
        const int length = std::max(16, track * height / std::max(height, document.height()));
        const int travel = std::max(1, document.height() - height);
        const int thumbTop = layout.header + (track - length) * std::clamp(offset, 0, travel) / travel;
        for (int y = layout.header; y < height - layout.footer; ++y) {
            auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
            const bool inThumb = y >= thumbTop && y < thumbTop + length;
            for (int x = d.thumbColumn; x < width; ++x) line[x] = inThumb ? qRgb(110, 110, 118) : qRgb(236, 236, 240);
        }
    }
    if (layout.animation) {
        const QRgb colour = qRgb((layout.phase * 53) % 256, (layout.phase * 97 + 80) % 256, (layout.phase * 31 + 160) % 256);
        for (int y = d.square.top(); y <= d.square.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
            for (int x = d.square.left(); x <= d.square.right(); ++x) line[x] = colour;
        }
    }
}

QImage frame(const QImage& document, int offset, const FrameLayout& layout)
{
    QImage target;
    frameInto(target, document, offset, layout);
    return target;
}

}  // namespace scroll_fixtures
