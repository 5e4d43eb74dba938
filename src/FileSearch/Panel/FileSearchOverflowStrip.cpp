#include "FileSearch/Panel/FileSearchOverflowStrip.h"

#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr double overflowFadeWidth = 20;
constexpr double overflowHoverFadeWidth = 32;
constexpr int overflowArrowSide = 23;
constexpr int overflowHoverMs = 120;

bool overflowReducesMotion() { return Workspace::current().accessibilityDisplayShouldReduceMotion(); }

}  // namespace

// MARK: Scroller

std::optional<FileSearchOverflowStrip::Range> FileSearchOverflowStrip::Scroller::scrollRange() const
{
    if (!scrollView || !scrollView->viewport() || !scrollView->widget()) return std::nullopt;
    const double viewport = scrollView->viewport()->width();
    if (viewport <= 0) return std::nullopt;
    const double lower = 0;
    const double end = scrollView->widget()->width();
    return Range{lower, std::max(lower, end - viewport)};
}

double FileSearchOverflowStrip::Scroller::offset() const
{
    return scrollView ? double(scrollView->horizontalScrollBar()->value()) : 0;
}

void FileSearchOverflowStrip::Scroller::updateEdges()
{
    Edges next;
    if (const std::optional<Range> range = scrollRange()) {
        const double x = offset();
        next.leading = x - range->lower > edgeTolerance;
        next.trailing = range->upper - x > edgeTolerance;
    }
    if (!(next == edges.value())) edges = next;
}

void FileSearchOverflowStrip::Scroller::scroll(double distance)
{
    const std::optional<Range> range = scrollRange();
    if (!scrollView || !range) return;
    const double x = std::clamp(offset() + distance, range->lower, range->upper);
    scrollView->horizontalScrollBar()->setValue(int(std::lround(x)));
    updateEdges();
}

void FileSearchOverflowStrip::Scroller::page(bool left)
{
    if (!scrollView || !scrollView->viewport()) return;
    const double step = std::max(double(scrollView->viewport()->width()) - 48, 24.0);
    scroll(left ? -step : step);
}

void FileSearchOverflowStrip::Scroller::updateHover()
{
    QWidget* viewport = scrollView ? scrollView->viewport() : nullptr;
    if (viewport && viewport->window() && viewport->isVisible() && viewport->window()->isActiveWindow()) {
        const bool inside = viewport->rect().contains(viewport->mapFromGlobal(QCursor::pos()));
        if (hovering.value() != inside) hovering = inside;
        return;
    }
    if (hovering.value()) hovering = false;
}

bool FileSearchOverflowStrip::Scroller::handlePointer(QObject* receiver, QEvent* event)
{
    QWidget* viewport = scrollView ? scrollView->viewport() : nullptr;
    if (!viewport || !viewport->window()) return false;
    // The event's window: a widget's, or the window itself (which sees every move first, also
    // those no widget tracks). Other receivers are no pointer targets.
    QWidget* top = viewport->window();
    bool sameWindow = false;
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        sameWindow = widget->window() == top;
    else if (auto* window = qobject_cast<QWindow*>(receiver))
        sameWindow = top->windowHandle() == window;
    else
        return false;
    QPointF global;
    if (event->type() == QEvent::Wheel)
        global = static_cast<QWheelEvent*>(event)->globalPosition();
    else
        global = static_cast<QMouseEvent*>(event)->globalPosition();
    // Only then any geometry: the event belongs to the strip's window.
    const bool inside = sameWindow && viewport->rect().contains(viewport->mapFromGlobal(global.toPoint()));
    if (!inside) {
        if (hovering.value()) hovering = false;
        return false;
    }
    const bool active = viewport->window()->isActiveWindow();
    if (hovering.value() != active) hovering = active;
    if (event->type() != QEvent::Wheel) return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint pixels = wheel->pixelDelta();
    const QPoint angle = wheel->angleDelta();
    const bool precise = !pixels.isNull();
    const double dx = precise ? pixels.x() : angle.x() / 120.0;
    const double dy = precise ? pixels.y() : angle.y() / 120.0;
    const std::optional<Range> range = scrollRange();
    if (dx != 0 || dy == 0 || !range || range->upper - range->lower <= edgeTolerance) return false;
    scroll(-dy * (precise ? 1 : lineStep));
    return true;
}

// MARK: Arrow

// One paging arrow: the chevron on a small material square. While it is not shown it is hidden,
// so clicks reach the chips beneath and assistive technology skips it.
class FileSearchOverflowStrip::Arrow : public QAbstractButton {
public:
    Arrow(bool left, QWidget* parent) : QAbstractButton(parent), m_left(left)
    {
        const QString title = left ? L("向左滚动") : L("向右滚动");
        setAccessibleName(title);
        setToolTip(title);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(overflowArrowSide, overflowArrowSide);
        setEnabled(false);
        hide();
    }
    bool isLeft() const { return m_left; }
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (opacity <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        p.fillPath(shape, VisualEffect::fill(VisualEffect::Material::popover, palette(), false));
        QColor border = Theme::primaryLabel(palette());
        border.setAlphaF(0.15f);
        p.setPen(QPen(border, 0.5));
        p.drawPath(shape);
        const QPixmap chevron = Symbol::pixmap(m_left ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"), 10,
                                               QFont::DemiBold, Theme::primaryLabel(palette()), devicePixelRatioF());
        const QSizeF size = QSizeF(chevron.size()) / chevron.devicePixelRatio();
        p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), chevron);
    }

private:
    bool m_left;
};

// MARK: Fades

// The fades over the clipped edges: the surface's colour over the content, clear a fade's width in
// and full at the edge, so the chips vanish towards it. Takes no clicks.
class FileSearchOverflowStrip::Fades : public QWidget {
public:
    explicit Fades(FileSearchOverflowStrip* strip) : QWidget(strip), m_strip(strip)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool leading = m_strip->fadesLeading();
        const bool trailing = m_strip->fadesTrailing();
        if (!leading && !trailing) return;
        QPainter p(this);
        const QColor solid = m_strip->fadeColor();
        QColor clear = solid;
        clear.setAlpha(0);
        const double w = std::min(m_strip->fadeWidth(), width() / 2.0);
        if (leading) {
            QLinearGradient g(0, 0, w, 0);
            g.setColorAt(0, solid);
            g.setColorAt(1, clear);
            p.fillRect(QRectF(0, 0, w, height()), g);
        }
        if (trailing) {
            QLinearGradient g(width(), 0, width() - w, 0);
            g.setColorAt(0, solid);
            g.setColorAt(1, clear);
            p.fillRect(QRectF(width() - w, 0, w, height()), g);
        }
    }

private:
    FileSearchOverflowStrip* m_strip;
};

// MARK: Strip

FileSearchOverflowStrip::FileSearchOverflowStrip(QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content), m_scrollArea(new QScrollArea(this)), m_animation(new QVariantAnimation(this))
{
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_content->setAutoFillBackground(false);
    m_scrollArea->setWidget(m_content);
    m_scroller.scrollView = m_scrollArea;

    m_fades = new Fades(this);
    m_left = new Arrow(true, this);
    m_right = new Arrow(false, this);
    connect(m_left, &QAbstractButton::clicked, this, [this] { m_scroller.page(true); });
    connect(m_right, &QAbstractButton::clicked, this, [this] { m_scroller.page(false); });

    // The facts the edges follow: scrolls, the viewport's size and the content's width.
    QScrollBar* bar = m_scrollArea->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { m_scroller.updateEdges(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { m_scroller.updateEdges(); });
    m_scrollArea->viewport()->installEventFilter(this);
    m_content->installEventFilter(this);

    m_animation->setDuration(overflowHoverMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setHoverAmount(v.toDouble()); });
    // Published values fire before they are stored: the strip keeps what it was told.
    m_edgesSubscription = m_scroller.edges.subscribe([this](const Edges& edges) {
        m_edges = edges;
        edgesChanged();
    });
    m_hoverSubscription = m_scroller.hovering.subscribe([this](bool hovering) { hoveringChanged(hovering); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

FileSearchOverflowStrip::~FileSearchOverflowStrip()
{
    disconnectWindow();
    m_edgesSubscription = {};
    m_hoverSubscription = {};
}

QAbstractButton* FileSearchOverflowStrip::leftArrow() const { return m_left; }
QAbstractButton* FileSearchOverflowStrip::rightArrow() const { return m_right; }

double FileSearchOverflowStrip::fadeWidth() const
{
    return overflowFadeWidth + (overflowHoverFadeWidth - overflowFadeWidth) * m_hoverAmount;
}

void FileSearchOverflowStrip::finishAnimation()
{
    if (m_animation->state() != QAbstractAnimation::Running) return;
    const double end = m_animation->endValue().toDouble();
    m_animation->stop();
    setHoverAmount(end);
}

QSize FileSearchOverflowStrip::sizeHint() const { return m_content->sizeHint(); }

QSize FileSearchOverflowStrip::minimumSizeHint() const { return {0, m_content->sizeHint().height()}; }

void FileSearchOverflowStrip::edgesChanged()
{
    // Arrows follow the edges at once; only hover changes animate.
    setHoverAmount(m_hoverAmount);
}

void FileSearchOverflowStrip::hoveringChanged(bool hovering)
{
    m_hovering = hovering;
    const double target = hovering ? 1.0 : 0.0;
    m_animation->stop();
    if (overflowReducesMotion() || !isVisible()) {
        setHoverAmount(target);
        return;
    }
    m_animation->setStartValue(m_hoverAmount);
    m_animation->setEndValue(target);
    m_animation->start();
}

void FileSearchOverflowStrip::setHoverAmount(double amount)
{
    m_hoverAmount = amount;
    for (Arrow* arrow : {m_left, m_right}) {
        const bool available = arrow->isLeft() ? m_edges.leading : m_edges.trailing;
        const bool visible = available && m_hovering;
        arrow->opacity = available ? amount : 0;
        arrow->setEnabled(visible);
        arrow->setVisible(available && amount > 0);
        arrow->update();
    }
    placeArrows();
    applyMask();
}

void FileSearchOverflowStrip::applyMask()
{
    m_fades->setGeometry(m_scrollArea->geometry());
    m_fades->update();
}

QColor FileSearchOverflowStrip::fadeColor() const
{
    // The surface the strip lies on: the panel's material, with the host's tint over it.
    QColor base = VisualEffect::fill(VisualEffect::Material::popover, palette(), VisualEffect::compositing());
    if (m_fadeTint.alpha() > 0) {
        const double a = m_fadeTint.alphaF();
        base = QColor::fromRgbF(float(base.redF() * (1 - a) + m_fadeTint.redF() * a),
                                float(base.greenF() * (1 - a) + m_fadeTint.greenF() * a),
                                float(base.blueF() * (1 - a) + m_fadeTint.blueF() * a), base.alphaF());
    }
    return base;
}

void FileSearchOverflowStrip::setFadeTint(const QColor& tint)
{
    m_fadeTint = tint;
    m_fades->update();
}

void FileSearchOverflowStrip::placeArrows()
{
    const int y = (height() - overflowArrowSide) / 2;
    m_left->move(0, y);
    m_right->move(width() - overflowArrowSide, y);
    m_left->raise();
    m_right->raise();
}

void FileSearchOverflowStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scrollArea->setGeometry(rect());
    placeArrows();
    applyMask();
}

bool FileSearchOverflowStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)) {
        m_scroller.updateHover();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_scrollArea->viewport() || watched == m_content) {
        if (event->type() == QEvent::Resize) m_scroller.updateEdges();
        return QWidget::eventFilter(watched, event);
    }
    // The application's pointer events while the strip is in a window.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (m_scroller.handlePointer(watched, event)) return true;
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void FileSearchOverflowStrip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (!m_scroller.hovering.value()) m_scroller.hovering = true;
}

void FileSearchOverflowStrip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_scroller.updateHover();
}

void FileSearchOverflowStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    connectWindow();
}

void FileSearchOverflowStrip::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    disconnectWindow();
}

void FileSearchOverflowStrip::connectWindow()
{
    disconnectWindow();
    m_window = window();
    m_window->installEventFilter(this);
    qApp->installEventFilter(this);
    m_filtering = true;
    m_scroller.updateEdges();
    m_scroller.updateHover();
    setHoverAmount(m_hovering ? 1.0 : 0.0);
}

void FileSearchOverflowStrip::disconnectWindow()
{
    if (m_filtering) qApp->removeEventFilter(this);
    m_filtering = false;
    if (m_window) m_window->removeEventFilter(this);
    m_window = nullptr;
}
