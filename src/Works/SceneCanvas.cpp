#include "Works/SceneCanvas.h"

#include "Base/Scheduler.h"
#include "Platform/DisplayLink.h"
#include "Platform/CurrentScheduler.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <chrono>
#include <cmath>

namespace {

constexpr double kSceneRate = 58;
// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double kSceneEpoch = 978307200.0;
// Widths beyond this are not a canvas anyone draws: nothing but the sky.
constexpr double kSceneMaxWidth = 1.0e6;

struct WheatRow {
    double spacing;
    double heightLimit;
    int k1, k2, k3;
};

std::vector<SceneCanvas::Stalk> wheatRow(const WheatRow& row, double W, double t, double leadingInset)
{
    std::vector<SceneCanvas::Stalk> stalks;
    const double cx = SceneCanvas::clearCentre(W, leadingInset);
    const double c = SceneCanvas::clearHalfWidth(W, leadingInset);
    const int n = int(W / row.spacing) + 2;
    for (int i = 0; i < n; ++i) {
        const double x = (i - 0.5 + 1.3 * SceneCanvas::noise(i, row.k1)) * row.spacing;
        const double d = std::abs(x - cx) - c;
        if (!(d > 0)) continue;
        SceneCanvas::Stalk s;
        s.index = i;
        s.x = x;
        s.height = row.heightLimit * (0.5 + 0.5 * SceneCanvas::noise(i, row.k2)) * (0.45 + 0.55 * std::min(1.0, d / 90));
        s.lean = 0.04 + 0.08 * std::sin((0.7 + 0.4 * SceneCanvas::noise(i, row.k3)) * t + 0.012 * x);
        stalks.push_back(s);
    }
    return stalks;
}

void finishStalks(std::vector<SceneCanvas::Stalk>& stalks, double y0)
{
    constexpr double grainTurn = 0.4886921905584123;  // 28°
    for (auto& s : stalks) {
        const double a = s.lean, h = s.height;
        s.tip = QPointF(s.x + h * std::sin(a), y0 - h * std::cos(a));
        const double a2 = 1.4 * a;
        const double L = std::min(44.0, 0.24 * h);
        for (int j = 0; j < 8; ++j) {
            const double f = 1 - j / 7.0;
            s.grains[j] = QPointF(s.tip.x() - L * std::sin(a2) * f, s.tip.y() + L * std::cos(a2) * f);
            s.grainAngles[j] = a2 + (j == 7 ? 0.0 : (j % 2 == 0 ? grainTurn : -grainTurn));
        }
    }
}

bool ordinaryWidth(QSizeF size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() >= 0 && size.width() <= kSceneMaxWidth
           && size.height() >= 0 && size.height() <= kSceneMaxWidth;
}

void drawRow(QPainter& painter, const std::vector<SceneCanvas::Stalk>& stalks, double y0, const QColor& color, double stalkWidth,
             double grainScale, bool awns)
{
    QPen stalkPen(color, stalkWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    QColor awnColor = color;
    awnColor.setAlphaF(color.alphaF() * 0.6f);
    const QPen awnPen(awnColor, 0.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (const auto& s : stalks) {
        QPainterPath stem(QPointF(s.x, y0));
        stem.quadTo(QPointF(s.x, y0 - 0.55 * s.height), s.tip);
        painter.strokePath(stem, stalkPen);
        for (int j = 0; j < 8; ++j) {
            painter.save();
            painter.translate(s.grains[j]);
            painter.rotate(qRadiansToDegrees(s.grainAngles[j]));
            painter.scale(grainScale, grainScale);
            painter.fillPath(SceneCanvas::grain(), color);
            if (awns && j != 7) {
                const double sigma = j % 2 == 0 ? 1 : -1;
                painter.setPen(awnPen);
                painter.drawLine(QPointF(0, -5.5), QPointF(2.5 * sigma, -16));
            }
            painter.restore();
        }
    }
}

}  // namespace

double SceneCanvas::noise(int i, int k)
{
    const double v = std::sin(double(127 * i + 311 * k)) * 43758.5453;
    return v - std::floor(v);
}

double SceneCanvas::clearCentre(double width, double leadingInset) { return leadingInset + 0.5 * (width - leadingInset); }

double SceneCanvas::clearHalfWidth(double width, double leadingInset) { return std::min(170.0, 0.32 * (width - leadingInset)); }

SceneCanvas::Scene SceneCanvas::scene(QSizeF size, double t, double leadingInset)
{
    Scene scene;
    if (!ordinaryWidth(size)) return scene;
    const double W = size.width(), H = size.height();
    const double y0 = H + 8;
    scene.back = wheatRow({60, std::min(150.0, 0.2 * H), 1, 2, 3}, W, t, leadingInset);
    scene.front = wheatRow({84, std::min(190.0, 0.25 * H), 101, 102, 103}, W, t, leadingInset);
    finishStalks(scene.back, y0);
    finishStalks(scene.front, y0);

    const double span = W + 120;
    for (int b = 0; b < 3; ++b) {
        const double v = 14 + 8 * noise(b, 21);
        const double p = noise(b, 22);
        const double x = std::fmod(p * span + v * t, span) - 60;
        const double alpha = std::min(1.0, std::max(0.0, (x - 0.4 * W) / (0.15 * W)));
        if (!(alpha > 0)) continue;
        const double y = 0.1 * H + 22 * b + 8 * std::sin(0.6 * t + 2 * b);
        scene.birds.push_back({b, QPointF(x, y), alpha, std::sin(5 * t + 1.7 * b)});
    }

    const int n = int(W / 30);
    const double R = 0.75 * H;
    for (int i = 0; i < n && R > 0; ++i) {
        const double x = W * noise(i, 9) + 12 * std::sin(0.5 * t + i);
        const double r = 0.8 + 1.4 * noise(i, 10);
        const double u = std::fmod(R * noise(i, 8) + (6 + 10 * noise(i, 7)) * t, R);
        const double alpha = (0.35 + 0.65 * (0.5 + 0.5 * std::sin((1.2 + noise(i, 11)) * t + i))) * (1 - u / R);
        scene.motes.push_back({i, QPointF(x, H - u), r, alpha});
    }
    return scene;
}

const QPainterPath& SceneCanvas::grain()
{
    static const QPainterPath path = [] {
        QPainterPath p;
        p.addEllipse(QRectF(-2.6, -5.5, 5.2, 11));
        return p;
    }();
    return path;
}

void SceneCanvas::drawBirds(QPainter& painter, QSizeF size, double t, const QColor& color)
{
    for (const auto& bird : scene(size, t, 0).birds) {
        const double x = bird.body.x(), y = bird.body.y(), f = bird.beat;
        const double w = 7 - bird.index, q = 0.4 * w;
        QPainterPath path(QPointF(x - w, y - 4 * f));
        path.quadTo(QPointF(x - q, y - 3 - 2 * f), QPointF(x, y));
        path.quadTo(QPointF(x + q, y - 3 - 2 * f), QPointF(x + w, y - 4 * f));
        QColor c = color;
        c.setAlphaF(float(color.alphaF() * bird.alpha));
        QPen pen(c, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.strokePath(path, pen);
    }
}

void SceneCanvas::drawMotes(QPainter& painter, QSizeF size, double t, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    for (const auto& mote : scene(size, t, 0).motes) {
        QColor c = color;
        c.setAlphaF(float(color.alphaF() * mote.alpha));
        painter.setBrush(c);
        painter.drawEllipse(mote.centre, mote.radius, mote.radius);
    }
}

void SceneCanvas::draw(QPainter& painter, QSizeF size, double t, const WarmPalette& palette, double leadingInset)
{
    if (!ordinaryWidth(size)) return;
    const Scene s = scene(size, t, leadingInset);
    const double y0 = size.height() + 8;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawBirds(painter, size, t, palette.bird);
    drawRow(painter, s.back, y0, palette.wheatBack, 1.2, 0.85, false);
    drawMotes(painter, size, t, palette.mote);
    drawRow(painter, s.front, y0, palette.wheatFront, 1.7, 1.1, true);
    painter.restore();
}

double SceneCanvas::sceneTimeNow()
{
    const auto now = currentScheduler().wallNow();
    return std::chrono::duration<double>(now.time_since_epoch()).count() - kSceneEpoch;
}

SceneCanvas::SceneCanvas(const WarmPalette* palette, bool paused, double leadingInset, QWidget* parent)
    : QWidget(parent), m_palette(palette), m_paused(paused), m_leadingInset(leadingInset)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_link = std::make_unique<DisplayLink>([this](Duration) {
        m_time = sceneTimeNow();
        update();
    });
    if (!m_paused) m_time = sceneTimeNow();
    updateTimer();
}

SceneCanvas::~SceneCanvas() = default;

void SceneCanvas::setPalette(const WarmPalette* palette)
{
    m_palette = palette;
    update();
}

void SceneCanvas::setPaused(bool paused)
{
    if (paused == m_paused) return;
    m_paused = paused;
    if (!m_paused) m_time = sceneTimeNow();
    updateTimer();
    update();
}

void SceneCanvas::setLeadingInset(double inset)
{
    m_leadingInset = inset;
    update();
}

bool SceneCanvas::frameTimerRunning() const { return m_link->isRunning(); }

void SceneCanvas::updateTimer()
{
    if (m_paused)
        m_link->stop();
    else if (!m_link->isRunning())
        m_link->start(kSceneRate);
}

void SceneCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const WarmPalette& palette = m_palette ? *m_palette : WarmPalette::forPalette(QWidget::palette());
    draw(painter, QSizeF(size()), sceneTime(), palette, m_leadingInset);
}
