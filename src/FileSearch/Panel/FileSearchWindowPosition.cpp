#include "FileSearch/Panel/FileSearchWindowPosition.h"

#include "Base/Json.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<Point> pointFromJson(const Json& value)
{
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) return std::nullopt;
    return Point{value[0].get<double>(), value[1].get<double>()};
}

std::optional<FileSearchWindowPosition> positionFromJson(const Json& value)
{
    if (!value.is_object() || !value.contains("point")) return std::nullopt;
    const std::optional<Point> point = pointFromJson(value["point"]);
    if (!point) return std::nullopt;
    return FileSearchWindowPosition{*point};
}

Json positionToJson(const FileSearchWindowPosition& position)
{
    return Json{{"point", Json::array({position.point.x, position.point.y})}};
}

QByteArray compactText(const Json& value) { return QByteArray::fromStdString(value.dump()); }

}  // namespace

bool FileSearchWindowPosition::isFinite() const { return std::isfinite(point.x) && std::isfinite(point.y); }

Rect FileSearchWindowPosition::frame(Size size, const Rect& area) const
{
    const double w = std::min(size.width, area.width());
    const double h = std::min(size.height, area.height());
    double x = point.x - w / 2;
    x = std::max(x, area.minX());
    x = std::min(x, area.maxX() - w);
    double y = point.y - h;
    y = std::max(y, area.minY());
    y = std::min(y, area.maxY() - h);
    return {x, y, w, h};
}

QByteArray FileSearchWindowPosition::encoded() const { return compactText(positionToJson(*this)); }

std::optional<FileSearchWindowPosition> FileSearchWindowPosition::decoded(const QByteArray& data)
{
    const std::optional<Json> json = JsonIO::parse(data);
    if (!json) return std::nullopt;
    return positionFromJson(*json);
}

bool FileSearchExpandedGeometry::hasUsableSize() const
{
    const auto usable = [](double v) { return std::isfinite(v) && v > 0 && v <= largestSize; };
    return usable(size.width) && usable(size.height);
}

Rect FileSearchExpandedGeometry::resizedFrame(const Rect& frame, Size distance, const Rect& area)
{
    const double maxW = std::max(area.maxX() - frame.minX(), 1.0);
    const double maxH = std::max(frame.maxY() - area.minY(), 1.0);
    double w = frame.width() + distance.width;
    w = std::max(w, std::min(maxW, minimumWidth));
    w = std::min(w, maxW);
    // Dragging down (y falling) makes the panel taller.
    double h = frame.height() - distance.height;
    h = std::max(h, std::min(maxH, minimumHeight));
    h = std::min(h, maxH);
    return {frame.minX(), frame.maxY() - h, w, h};
}

QByteArray FileSearchExpandedGeometry::encoded() const
{
    return compactText(Json{{"position", positionToJson(position)}, {"size", Json::array({size.width, size.height})}});
}

std::optional<FileSearchExpandedGeometry> FileSearchExpandedGeometry::decoded(const QByteArray& data)
{
    const std::optional<Json> json = JsonIO::parse(data);
    if (!json || !json->is_object() || !json->contains("position") || !json->contains("size")) return std::nullopt;
    const std::optional<FileSearchWindowPosition> position = positionFromJson((*json)["position"]);
    const std::optional<Point> size = pointFromJson((*json)["size"]);
    if (!position || !size) return std::nullopt;
    return FileSearchExpandedGeometry{*position, Size{size->x, size->y}};
}
