#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureMark.h"
#include "Capture/CapturePolygon.h"
#include "Capture/CaptureSelectionHandle.h"

#include <optional>
#include <variant>

// The pointer gesture in progress on the capture canvas, with what its press found: a selection
// about to be made, a move or resize of the selection, a mark being drawn, a vertex, a mark or a
// text box's edge being dragged, or a plain selecting drag. Each step of the gesture is recomputed
// from this press state.
struct CaptureGesture {
    struct PendingSelect {
        Rect rect;
        std::optional<CapturePolygon> polygon;
        bool operator==(const PendingSelect&) const = default;
    };
    struct Move {
        Rect rect;
        std::optional<CapturePolygon> polygon;
        bool operator==(const Move&) const = default;
    };
    struct Resize {
        Rect rect;
        CaptureSelectionHandle handle;
        bool operator==(const Resize&) const = default;
    };
    struct Mark {
        CaptureMark::Kind kind;
        std::optional<int> overMark;
        bool operator==(const Mark&) const = default;
    };
    struct MoveSelectionVertex {
        int index = 0;
        CapturePolygon polygon;
        bool operator==(const MoveSelectionVertex&) const = default;
    };
    struct MoveMark {
        int index = 0;
        CaptureMark mark;
        std::optional<int> vertex;
        bool operator==(const MoveMark&) const = default;
    };
    enum class TextEdgeCase { left, right };
    struct ResizeTextBox {
        int index = 0;
        CaptureMark mark;
        TextEdgeCase edge = TextEdgeCase::left;
        bool operator==(const ResizeTextBox&) const = default;
    };
    struct Select {
        bool operator==(const Select&) const = default;
    };
    using Value = std::variant<PendingSelect, Move, Resize, Mark, MoveSelectionVertex, MoveMark, ResizeTextBox, Select>;
    Value value;
    bool operator==(const CaptureGesture&) const = default;
    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&value);
    }
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }
};
