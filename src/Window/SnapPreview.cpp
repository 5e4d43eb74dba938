#include "Window/SnapPreview.h"

#include "Base/SerialQueue.h"
#include "Platform/ApplicationControl.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/WindowLevel.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr Duration previewFrameInterval = seconds(1.0 / 60);
// Width of what a plain (uncomposited) preview shows: its ring and a thin band inside it.
constexpr int plainBandWidth = 6;

QPainterPath previewRoundedPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, SnapPreview::cornerRadius, SnapPreview::cornerRadius);
    return path;
}

QColor previewAccent(const QPalette& palette, double alpha)
{
    QColor c = Theme::tint(Theme::Tint::accent, palette);
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

// The HUD material, clipped to the rounded corners.
class SnapPreviewMaterial final : public VisualEffect {
public:
    explicit SnapPreviewMaterial(QWidget* parent) : VisualEffect(Material::hudWindow, parent) { }
    void setTranslucent(bool translucent)
    {
        m_translucent = translucent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillPath(previewRoundedPath(QRectF(rect())), fill(material(), palette(), m_translucent));
    }

private:
    bool m_translucent = true;
};

// The accent: filled at 16 %, stroked 2 points at 55 %, with the same corners.
class SnapPreviewAccent final : public QWidget {
public:
    explicit SnapPreviewAccent(QWidget* parent) : QWidget(parent) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        p.fillPath(previewRoundedPath(bounds), previewAccent(palette(), 0.16));
        // The stroke lies inside the bounds, as a layer's border does.
        QPen pen(previewAccent(palette(), 0.55), 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), SnapPreview::cornerRadius - 1, SnapPreview::cornerRadius - 1);
    }
};

class SnapPreviewPanel final : public QWidget {
public:
    SnapPreviewPanel()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                               | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QStringLiteral("Tovrane Snap Preview"));
        m_material = new SnapPreviewMaterial(this);
        auto* materialLayout = new QVBoxLayout(this);
        materialLayout->setContentsMargins(0, 0, 0, 0);
        materialLayout->addWidget(m_material);
        auto* accent = new SnapPreviewAccent(m_material);
        auto* accentLayout = new QVBoxLayout(m_material);
        accentLayout->setContentsMargins(0, 0, 0, 0);
        accentLayout->addWidget(accent);
        // A line of text across the top of the frame, over the accent.
        m_note = new QLabel(this);
        m_note->setObjectName(QStringLiteral("SnapPreviewNote"));
        m_note->setWordWrap(true);
        m_note->setAlignment(Qt::AlignCenter);
        m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
        styleNote();
        m_note->hide();
        create();
        if (QWindow* w = windowHandle()) WindowLevel::set(*w, WindowLevel::floating);
    }

    bool translucent() const { return m_translucent; }
    QString note() const { return m_noteText; }
    void setNote(const QString& text)
    {
        if (text == m_noteText) return;
        m_noteText = text;
        m_note->setText(text);
        m_note->setVisible(!text.isEmpty());
        placeNote();
        updateMask();
    }
    void setTranslucent(bool translucent)
    {
        m_translucent = translucent;
        m_material->setTranslucent(translucent);
        styleNote();
        updateMask();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeNote();
        updateMask();
    }

private:
    // Without a compositor nothing can be translucent: the window is cut down to its ring and a
    // thin band inside it, so that the windows below show through the middle.
    void updateMask()
    {
        if (m_translucent) {
            clearMask();
            return;
        }
        const QRectF outer(rect());
        const QRegion outside(previewRoundedPath(outer).toFillPolygon().toPolygon());
        const QRect inner = rect().adjusted(plainBandWidth, plainBandWidth, -plainBandWidth, -plainBandWidth);
        QRegion shape = inner.isEmpty() ? outside : outside.subtracted(QRegion(inner));
        if (!m_noteText.isEmpty()) shape += QRegion(m_note->geometry());
        setMask(shape);
    }

    // Rounded where the corners can be see-through; square where the window is cut to its shape.
    void styleNote()
    {
        m_note->setStyleSheet(QStringLiteral("QLabel { background: rgba(30, 30, 30, 235); color: white; border-radius: %1px;"
                                             " padding: 8px 12px; font-size: 13px; }")
                                  .arg(m_translucent ? 8 : 0));
    }

    // Centred near the top, at most 420 points wide and never wider than the frame's inside.
    void placeNote()
    {
        if (m_noteText.isEmpty()) return;
        const int margin = 16;
        const int width = std::max(0, std::min(420, this->width() - 2 * margin));
        const int height = std::min(m_note->heightForWidth(width), std::max(0, this->height() - 2 * margin));
        m_note->setGeometry((this->width() - width) / 2, margin, width, height);
        m_note->raise();
    }

    SnapPreviewMaterial* m_material = nullptr;
    QLabel* m_note = nullptr;
    QString m_noteText;
    bool m_translucent = true;
};

SnapPreview::SnapPreview() = default;

SnapPreview::~SnapPreview() = default;

QWidget& SnapPreview::panel()
{
    if (!m_panel) m_panel = std::make_unique<SnapPreviewPanel>();
    return *m_panel;
}

void SnapPreview::setNote(const QString& text) { static_cast<SnapPreviewPanel&>(panel()).setNote(text); }

QString SnapPreview::note() const { return m_panel ? m_panel->note() : QString(); }

void SnapPreview::show(const Rect& frame)
{
    const QRect target = ScreenGeometry::toQt(frame.insetBy(inset, inset));
    SnapPreviewPanel& p = static_cast<SnapPreviewPanel&>(panel());
    if (p.isVisible()) {
        if (!p.translucent()) {
            ++m_generation;
            p.setGeometry(target);
            return;
        }
        const QRect from = p.geometry();
        animate(moveDuration, [panel = &p, from, target](double t) {
            const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
            panel->setGeometry(QRect(QPoint(mix(from.x(), target.x()), mix(from.y(), target.y())),
                                     QSize(mix(from.width(), target.width()), mix(from.height(), target.height()))));
        });
        return;
    }
    ApplicationControl& application = ApplicationControl::current();
    p.setTranslucent(application.windowsComposited());
    p.setGeometry(target);
    p.setWindowOpacity(p.translucent() ? 0 : 1);
    p.show();
    p.raise();
    if (QWindow* w = p.windowHandle()) application.showOnAllDesktops(*w);
    if (!p.translucent()) {
        ++m_generation;
        return;
    }
    animate(fadeDuration, [panel = &p](double t) { panel->setWindowOpacity(t); });
}

void SnapPreview::animate(Duration duration, std::function<void(double)> step)
{
    m_step = std::move(step);
    const int generation = ++m_generation;
    runFrame(generation, currentScheduler().uptime(), duration);
}

void SnapPreview::runFrame(int generation, Duration start, Duration duration)
{
    if (generation != m_generation || !m_step) return;
    const Duration elapsed = currentScheduler().uptime() - start;
    if (elapsed >= duration) {
        const auto step = std::move(m_step);
        m_step = nullptr;
        step(1.0);
        return;
    }
    const double linear = std::max(0.0, toSeconds(elapsed) / toSeconds(duration));
    // Ease in and out, as window animations do.
    m_step(linear * linear * (3 - 2 * linear));
    std::weak_ptr<int> alive = m_alive;
    // The last frame falls exactly on the end.
    MainQueue::after(
        std::min(previewFrameInterval, duration - elapsed),
        [this, alive, generation, start, duration] {
            if (alive.lock()) runFrame(generation, start, duration);
        },
        currentScheduler());
}
