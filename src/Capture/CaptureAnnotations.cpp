#include "Capture/CaptureAnnotations.h"

#include <algorithm>
#include <utility>

int CaptureAnnotations::nextNumber() const
{
    int largest = 0;
    bool any = false;
    for (const CaptureMark& mark : marks) {
        if (mark.kind != CaptureMark::Kind::number) continue;
        largest = any ? std::max(largest, mark.number) : mark.number;
        any = true;
    }
    return any ? largest + 1 : 1;
}

void CaptureAnnotations::record(Edit edit)
{
    if (past.size() >= historyLimit) past.erase(past.begin());
    past.push_back(std::move(edit));
    future.clear();
}

void CaptureAnnotations::change(const std::function<void(std::vector<CaptureMark>&)>& edit)
{
    std::vector<CaptureMark> before = marks;
    edit(marks);
    if (marks == before) return;
    record(Edit::marks(std::move(before)));
}

void CaptureAnnotations::removeMark(int index)
{
    if (index < 0 || std::size_t(index) >= marks.size()) return;
    std::vector<CaptureMark> before = marks;
    const CaptureMark removed = marks[index];
    marks.erase(marks.begin() + index);
    const auto isNumber = [](const CaptureMark& mark) { return mark.kind == CaptureMark::Kind::number; };
    if (isNumber(removed) && !marks.empty() && std::none_of(marks.begin(), marks.end(), [&](const CaptureMark& mark) {
            return isNumber(mark) && mark.number == removed.number;
        })) {
        for (CaptureMark& mark : marks)
            if (isNumber(mark) && mark.number > removed.number) --mark.number;
    }
    record(Edit::marks(std::move(before)));
}

void CaptureAnnotations::recordPolygonChange(const CapturePolygon& before, const CapturePolygon& after)
{
    if (before == after) return;
    record(Edit::polygon(before, after));
}

std::optional<CapturePolygon> CaptureAnnotations::undo()
{
    if (past.empty()) return std::nullopt;
    Edit edit = std::move(past.back());
    past.pop_back();
    if (const auto* polygon = std::get_if<Edit::Polygon>(&edit.value())) {
        CapturePolygon before = polygon->before;
        future.push_back(std::move(edit));
        return before;
    }
    future.push_back(Edit::marks(std::exchange(marks, std::get<Edit::Marks>(edit.value()).marks)));
    return std::nullopt;
}

std::optional<CapturePolygon> CaptureAnnotations::redo()
{
    if (future.empty()) return std::nullopt;
    Edit edit = std::move(future.back());
    future.pop_back();
    if (const auto* polygon = std::get_if<Edit::Polygon>(&edit.value())) {
        CapturePolygon after = polygon->after;
        past.push_back(std::move(edit));
        return after;
    }
    past.push_back(Edit::marks(std::exchange(marks, std::get<Edit::Marks>(edit.value()).marks)));
    return std::nullopt;
}
