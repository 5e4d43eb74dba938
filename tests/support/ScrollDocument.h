#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

// A tall synthetic page and the frames a fixed screen region shows of it while it scrolls, for the
// scrolling capture's tests and benchmark. Everything is deterministic for a given seed.
namespace scroll_fixtures {

struct DocumentShape {
    int width = 240;
    int height = 2000;
    std::uint32_t seed = 1;
    // Rows [patternTop, patternBottom) show one small pattern repeating every `patternPeriod` rows
    // (a uniform texture: no period at all when `patternPeriod` is 0).
    int patternTop = 0;
    int patternBottom = 0;
    int patternPeriod = 24;
};

// Text-like lines (dark glyph blocks of varying widths on a light ground), pictures (gradients with
// noise) and blank bands, in Format_RGB32.
QImage document(const DocumentShape& shape);

struct FrameLayout {
    int height = 180;
    // Fixed rows over the top and the bottom of the region that do not scroll.
    int header = 0;
    int footer = 0;
    // A 2-pixel caret column, shown when `caretOn`.
    bool caret = false;
    bool caretOn = false;
    // A scroll-bar thumb in the right-most 6 columns, placed by the offset.
    bool thumb = false;
    // A 24 × 24 square whose colour follows `phase`.
    bool animation = false;
    int phase = 0;
};

// Where the parts of a frame that change without scrolling sit, in frame (and result) columns.
struct Decorations {
    int caretColumn = 0;  // and the next one
    QRect caret;
    int thumbColumn = 0;  // to the right edge
    QRect square;
};
Decorations decorations(int width, const FrameLayout& layout);

// The region over rows [offset, offset + layout.height) of `document`, with what `layout` adds.
QImage frame(const QImage& document, int offset, const FrameLayout& layout);
// The same into `target` (reused when it has the right size and format).
void frameInto(QImage& target, const QImage& document, int offset, const FrameLayout& layout);

// The fixed rows that `frame` lays over the top and the bottom.
QImage header(int width, int rows);
QImage footer(int width, int rows);

}  // namespace scroll_fixtures
