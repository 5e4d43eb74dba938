#include "Shared/UI/VisualEffect.h"

#include "Shared/UI/Theme.h"

#include <QGuiApplication>
#include <QPainter>

VisualEffect::VisualEffect(Material material, QWidget* parent) : QWidget(parent), m_material(material)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void VisualEffect::setMaterial(Material material)
{
    if (material == m_material) return;
    m_material = material;
    update();
}

QColor VisualEffect::fill(Material material, const QPalette& palette, bool translucent)
{
    const bool dark = Theme::isDark(palette);
    QColor base = palette.color(QPalette::Window);
    switch (material) {
    case Material::hudWindow:
    case Material::fullScreenUI: base = dark ? QColor(30, 30, 32) : QColor(236, 236, 238); break;
    case Material::selection: base = palette.color(QPalette::Highlight); break;
    case Material::menu:
    case Material::popover:
    case Material::toolTip: base = dark ? base.lighter(115) : base.lighter(103); break;
    case Material::sidebar:
    case Material::titlebar:
    case Material::headerView: base = dark ? base.lighter(108) : base.darker(103); break;
    case Material::contentBackground:
    case Material::underPageBackground: base = palette.color(QPalette::Base); break;
    default: break;
    }
    base.setAlphaF(translucent ? 0.86f : 1.0f);
    return base;
}

bool VisualEffect::compositing()
{
    // A translucent fill needs the blur behind it that the Mac draws; no Linux compositor blurs
    // for a program, so a see-through fill would show the window beneath through it (under
    // Wayland, which always composites). Every material is opaque here.
    return false;
}

void VisualEffect::showEvent(QShowEvent* event)
{
    if (compositing() && window()) window()->setAttribute(Qt::WA_TranslucentBackground);
    QWidget::showEvent(event);
}

void VisualEffect::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), fill(m_material, palette(), compositing()));
}
