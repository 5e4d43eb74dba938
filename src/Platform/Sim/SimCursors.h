#pragma once

#include "Platform/Cursors.h"

#include <map>
#include <optional>

// The simulated desktop's pointers: pictures it draws itself at 1×, 2× and 3× of 16 × 16 points,
// with fixed hot spots (the arrow at its tip in the top-left corner, the crosshair and the resize
// arrows at their centre, the I-beam at its middle, the hands at the finger tip or the palm). A
// test can take a shape's picture away and read how often the pointer is hidden.
class SimCursors final : public Cursors {
public:
    std::optional<Image> image(Shape shape) const override;
    void hide() override { ++m_hidden; }
    void unhide() override
    {
        if (m_hidden > 0) --m_hidden;
    }
    bool isHidden() const override { return m_hidden > 0; }
    int hiddenCount() const { return m_hidden; }

    // Whether the desktop has a picture of `shape` (all have one at the start).
    void setMissing(Shape shape, bool missing = true);

private:
    std::map<Shape, bool> m_missing;
    int m_hidden = 0;
};
