#include "Works/CorvelBackdrop.h"

#include "Platform/Workspace.h"
#include "Works/SceneCanvas.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

WarmScene::WarmScene(const WarmPalette* palette, bool paused, double leadingInset, QWidget* parent)
    : QWidget(parent), m_palette(palette), m_canvas(new SceneCanvas(palette, paused, leadingInset, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WarmScene::setPalette(const WarmPalette* palette)
{
    m_palette = palette;
    m_canvas->setPalette(palette);
    update();
}

void WarmScene::setPaused(bool paused) { m_canvas->setPaused(paused); }

void WarmScene::setLeadingInset(double inset) { m_canvas->setLeadingInset(inset); }

void WarmScene::resizeEvent(QResizeEvent*) { m_canvas->setGeometry(rect()); }

void WarmScene::paintEvent(QPaintEvent*)
{
    const WarmPalette& palette = m_palette ? *m_palette : WarmPalette::forPalette(QWidget::palette());
    QPainter painter(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, palette.sky[0]);
    sky.setColorAt(0.5, palette.sky[1]);
    sky.setColorAt(1, palette.sky[2]);
    painter.fillRect(rect(), sky);
}

CorvelBackdrop::CorvelBackdrop(bool animating, double leadingInset, QWidget* parent)
    : QWidget(parent), m_animating(animating), m_scene(new WarmScene(nullptr, true, leadingInset, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_reduceMotion = Workspace::current().addAccessibilityDisplayObserver([this] { evaluate(); });
    evaluate();
}

void CorvelBackdrop::setAnimating(bool animating)
{
    m_animating = animating;
    evaluate();
}

bool CorvelBackdrop::paused() const { return m_scene->canvas()->paused(); }

void CorvelBackdrop::evaluate()
{
    m_scene->setPaused(!m_animating || Workspace::current().accessibilityDisplayShouldReduceMotion());
}

void CorvelBackdrop::resizeEvent(QResizeEvent*) { m_scene->setGeometry(rect()); }
