#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

class QPainter;

// One SVG drawing (the symbols, the works' glyphs), drawn by Qt's SVG library. The library lives
// in a module of the program's own (libtovrane_svg_drawing.so), loaded the first time a drawing is
// opened, so that a start that draws none never maps it. One drawing is used by one thread at a
// time.
class SvgDrawing {
public:
    // The module's file name and the entry point it exports (`SvgDrawing::Opener`).
    static constexpr const char* moduleFileName = "libtovrane_svg_drawing.so";
    static constexpr const char* openerSymbol = "tovrane_open_svg_drawing";
    using Opener = SvgDrawing* (*)(const QString& path);

    // The drawing in the file at `path`; none when it cannot be read or is no valid SVG, or the
    // module cannot be loaded (logged once per process).
    static std::unique_ptr<SvgDrawing> open(const QString& path);

    virtual ~SvgDrawing() = default;
    SvgDrawing(const SvgDrawing&) = delete;
    SvgDrawing& operator=(const SvgDrawing&) = delete;

    // The size the file gives; empty when it gives none.
    virtual QSize defaultSize() const = 0;
    // Draws the whole drawing fitted into `target`; a null rectangle is the painter's whole device.
    virtual void render(QPainter& painter, const QRectF& target = QRectF()) = 0;

protected:
    SvgDrawing() = default;
};
