#pragma once

#include "Capture/CaptureMark.h"
#include "Capture/CapturePolygon.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

// The marks of one capture (or of one image being edited) with their undo and redo history, which
// also records changes of the selection polygon, so that one undo sequence steps back through
// drawing and reshaping alike. A value: a copy keeps its own stacks. A new value is empty. Main
// thread only, as its owners are.
struct CaptureAnnotations {
    // One step of the history.
    class Edit {
    public:
        // The whole mark list as it was on the other side of the step.
        struct Marks {
            std::vector<CaptureMark> marks;
            bool operator==(const Marks&) const = default;
        };
        // A change of the selection polygon.
        struct Polygon {
            CapturePolygon before;
            CapturePolygon after;
            bool operator==(const Polygon&) const = default;
        };
        using Value = std::variant<Marks, Polygon>;

        static Edit marks(std::vector<CaptureMark> list) { return Edit(Marks{std::move(list)}); }
        static Edit polygon(CapturePolygon before, CapturePolygon after)
        {
            return Edit(Polygon{std::move(before), std::move(after)});
        }

        const Value& value() const { return m_value; }
        bool operator==(const Edit&) const = default;

    private:
        explicit Edit(Value value) : m_value(std::move(value)) { }
        Value m_value;
    };

    // The most steps that can be undone after any recorded edit.
    static constexpr std::size_t historyLimit = 100;

    // In drawing order: later marks are drawn over earlier ones.
    std::vector<CaptureMark> marks;
    // The undo stack, oldest first.
    std::vector<Edit> past;
    // The redo stack, the next step to redo last.
    std::vector<Edit> future;

    bool operator==(const CaptureAnnotations&) const = default;

    // The number for a new number mark: one more than the largest number of the number marks, 1
    // when there is none.
    int nextNumber() const;

    // Lets `edit` change the mark list in place; records one step when the list changed.
    void change(const std::function<void(std::vector<CaptureMark>&)>& edit);

    // Removes the mark at `index` and records one step. Removing a number mark whose number no
    // other mark carries closes the gap: every higher number goes down by one. An index outside
    // the list changes and records nothing.
    void removeMark(int index);

    // Records that the selection polygon went from `before` to `after` (already applied by the
    // caller); nothing when their vertices are equal.
    void recordPolygonChange(const CapturePolygon& before, const CapturePolygon& after);

    // One step back (or forward). Gives the polygon the caller must apply as its selection when
    // the step was a polygon change, otherwise none; none with an empty stack. Neither trims nor
    // empties the other stack.
    std::optional<CapturePolygon> undo();
    std::optional<CapturePolygon> redo();

private:
    void record(Edit edit);
};
