// The module libtovrane_svg_drawing.so: SvgDrawing over Qt's SVG renderer. It links Qt only (no
// library of the program, whose process-wide state would be duplicated).
#include "Shared/SvgDrawing.h"

#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

class QtSvgDrawing final : public SvgDrawing {
public:
    explicit QtSvgDrawing(std::unique_ptr<QSvgRenderer> renderer) : m_renderer(std::move(renderer)) { }

    QSize defaultSize() const override { return m_renderer->defaultSize(); }

    void render(QPainter& painter, const QRectF& target) override
    {
        if (target.isNull())
            m_renderer->render(&painter);
        else
            m_renderer->render(&painter, target);
    }

private:
    std::unique_ptr<QSvgRenderer> m_renderer;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) SvgDrawing* tovrane_open_svg_drawing(const QString& path)
{
    auto renderer = std::make_unique<QSvgRenderer>();
    if (!renderer->load(path) || !renderer->isValid()) return nullptr;
    return new QtSvgDrawing(std::move(renderer));
}
