#include "Platform/Linux/LinuxFacilities.h"

#include "Platform/Displays.h"
#include "Platform/Pointer.h"

#include <QCursor>

#include <cmath>

namespace {

class LinuxPointer final : public Pointer {
public:
    explicit LinuxPointer(const Displays& displays) : m_displays(displays) { }

    // Qt's global coordinates also run downwards; only their origin differs (the primary screen's
    // top-left corner may lie anywhere in them).
    Point location() const override
    {
        const QPoint p = QCursor::pos();
        const Point origin = m_displays.qtOrigin();
        return {p.x() - origin.x, p.y() - origin.y};
    }

    int warp(Point to) override
    {
        const Point origin = m_displays.qtOrigin();
        QCursor::setPos(int(std::floor(to.x + origin.x)), int(std::floor(to.y + origin.y)));
        return 0;
    }

private:
    const Displays& m_displays;
};

}  // namespace

std::unique_ptr<Pointer> makeLinuxPointer(const Displays& displays) { return std::make_unique<LinuxPointer>(displays); }
