#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Points, sizes and rectangles with the semantics of the Mac's geometry: a distinct null rectangle,
// standardised reads (a negative size flips the origin), integral rounding outward, and `contains`
// that includes the minimum edges and excludes the maximum ones. The arithmetic works in whichever
// coordinate space the caller uses (top-left for accessibility, bottom-left for windows).
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;

    QPointF toQPointF() const { return {x, y}; }
    static Point from(QPointF p) { return {p.x(), p.y()}; }
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;

    QSizeF toQSizeF() const { return {width, height}; }
    static Size from(QSizeF s) { return {s.width(), s.height()}; }
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) { }
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} { }

    static Rect null();
    static Rect zero() { return {}; }

    bool isNull() const;
    // Null, or no area.
    bool isEmpty() const;

    Rect standardized() const;
    Rect integral() const;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;
    double height() const;
    Point center() const { return {midX(), midY()}; }

    bool contains(Point p) const;
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    Rect intersection(const Rect& r) const;
    Rect united(const Rect& r) const;
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;

    // Equal as the platform compares rectangles: standardised, and all null rectangles alike.
    bool operator==(const Rect& other) const;

    QRectF toQRectF() const;
    static Rect from(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
};
