#pragma once

#include "Base/Geometry.h"

#include <QByteArray>

#include <optional>

// The remembered place of the search panel, in the window system's coordinates (origin at the
// bottom-left corner of the primary display, y upwards). A position is the middle of the panel's top
// edge: the compact panel's anchor and the expanded panel's position.
struct FileSearchWindowPosition {
    Point point;
    bool operator==(const FileSearchWindowPosition&) const = default;

    // Both coordinates are finite numbers.
    bool isFinite() const;
    // The frame of `size` hanging from the point, pushed inside `area` (never larger than it).
    Rect frame(Size size, const Rect& area) const;

    // The stored form: {"point":[x,y]}.
    QByteArray encoded() const;
    // None for anything that is not that shape with two numbers.
    static std::optional<FileSearchWindowPosition> decoded(const QByteArray& data);
};

// The position and size of the expanded panel.
struct FileSearchExpandedGeometry {
    FileSearchWindowPosition position;
    Size size;
    bool operator==(const FileSearchExpandedGeometry&) const = default;

    // A remembered size beyond this is ignored: no window that large can be made.
    static constexpr double largestSize = 100'000;
    static constexpr double minimumWidth = 420;
    static constexpr double minimumHeight = 310;

    // Width and height finite, above 0 and not beyond largestSize.
    bool hasUsableSize() const;
    // `frame` resized from its bottom-right corner by `distance` (x right, y up), its top-left corner
    // kept: at least 420 × 310 unless the room to `area`'s right or bottom edge is smaller, at most
    // that room.
    static Rect resizedFrame(const Rect& frame, Size distance, const Rect& area);

    // The stored form: {"position":{"point":[x,y]},"size":[w,h]}.
    QByteArray encoded() const;
    // None for anything that is not that shape with numbers.
    static std::optional<FileSearchExpandedGeometry> decoded(const QByteArray& data);
};
