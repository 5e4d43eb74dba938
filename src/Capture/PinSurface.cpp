#include "Capture/PinSurface.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Capture/ScreenPins.h"
#include "Platform/DesktopKeys.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActionMenuItem.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

// ---- PinCloseButton

PinCloseButton::PinCloseButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(24, 24);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(L("关闭贴图"));
    setAccessibleName(L("关闭贴图"));
}

QColor PinCloseButton::fillColor(bool hovered, bool pressed)
{
    if (!hovered && !pressed) return QColor::fromRgbF(0, 0, 0, 0.76);
    // The system red darkened towards black by the shadow blend level.
    const double level = pressed ? 0.35 : 0.14;
    const QColor red = QColor::fromRgbF(1.0, 0.231, 0.188);
    return QColor::fromRgbF(red.redF() * (1 - level), red.greenF() * (1 - level), red.blueF() * (1 - level), 1);
}

void PinCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fillColor(m_hovered, isDown()));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.28), 1));
    painter.drawEllipse(circle);
    const QImage cross = Symbol::image(QStringLiteral("xmark"), 12, QFont::Bold, Qt::white, devicePixelRatioF());
    if (!cross.isNull()) {
        const QSizeF size = QSizeF(cross.size()) / cross.devicePixelRatio();
        painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), cross);
    }
}

void PinCloseButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PinCloseButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- PinSurface

PinSurface::PinSurface(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    // The Control key fades the pin (Qt's Meta, see wheelEvent).
    setToolTip(DesktopKeys::current().controlKeyText(L("拖动贴图；滚轮缩放，Ctrl 加滚轮调透明度。右键查看更多操作。")));
    setFocusPolicy(Qt::ClickFocus);

    m_badge = new QLabel(this);
    m_badge->setFont(Theme::systemFont(12, QFont::Medium));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 204); border-radius: 5px; }"));
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();

    m_dismiss = new PinCloseButton(this);
    m_dismiss->hide();
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] {
        if (ScreenPinPanel* p = pin()) p->close();
    });
}

ScreenPinPanel* PinSurface::pin() const { return qobject_cast<ScreenPinPanel*>(parentWidget()); }

void PinSurface::setPicture(const QImage& image)
{
    m_image = image;
    m_tiled = std::max(image.width(), image.height()) > tileThreshold;
    update();
}

PinSurface::Layout PinSurface::layoutFor(Size bounds, bool pointerInside, std::optional<QSize> badgeNatural)
{
    Layout layout;
    const double w = bounds.width;
    const double h = bounds.height;
    layout.close = Rect(std::max(w - 34, 0.0), std::max(h - 34, 0.0), 24, 24);
    layout.closeVisible = pointerInside && w >= 70 && h >= 52;
    if (badgeNatural) {
        const double bw = std::min(badgeNatural->width() + 10.0, std::max(w, 0.0) - 12);
        const double bh = std::min(badgeNatural->height() + 2.0, std::max(h, 0.0) - 6);
        const double x = 6;
        const bool bottom = layout.closeVisible && layout.close.minX() < 12 + bw;
        const double y = bottom ? 4 : std::max(h - bh - 8, 0.0);
        layout.badge = Rect(x, y, bw, bh);
    }
    return layout;
}

double PinSurface::cornerMargin(Size bounds) { return std::min(0.25 * std::min(bounds.width, bounds.height), 8.0); }

std::optional<Point> PinSurface::resizeAnchorFor(Point local, const Rect& frame)
{
    const double w = frame.width();
    const double h = frame.height();
    const double m = cornerMargin(Size{w, h});
    const bool left = local.x < m;
    const bool right = local.x > w - m;
    const bool bottom = local.y < m;
    const bool top = local.y > h - m;
    if (!(left || right) || !(bottom || top)) return std::nullopt;
    return Point{left ? frame.maxX() : frame.minX(), bottom ? frame.maxY() : frame.minY()};
}

void PinSurface::relayout()
{
    const Size bounds{double(width()), double(height())};
    std::optional<QSize> natural;
    // The label's own size for its text (its font with any fallback faces it draws with).
    if (!m_badge->isHidden()) natural = m_badge->sizeHint();
    const Layout layout = layoutFor(bounds, m_pointerInside, natural);
    // Layout rectangles run upwards; widgets downwards.
    m_dismiss->move(int(layout.close.minX()), int(bounds.height - layout.close.maxY()));
    m_dismiss->setVisible(layout.closeVisible);
    if (natural) {
        m_badge->setGeometry(
            QRectF(layout.badge.minX(), bounds.height - layout.badge.maxY(), layout.badge.width(), layout.badge.height())
                .toRect());
        m_badge->raise();
    }
}

void PinSurface::showMessage(const QString& text, double seconds)
{
    m_badge->setText(text);
    m_badge->show();
    relayout();
    const std::uint64_t generation = ++m_messageGeneration;
    QPointer<PinSurface> self(this);
    MainQueue::after(
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)),
        [self, generation] {
            if (!self || self->m_messageGeneration != generation) return;
            self->m_badge->hide();
            self->relayout();
        },
        currentScheduler());
}

bool PinSurface::isBadgeVisible() const { return !m_badge->isHidden(); }

QString PinSurface::badgeText() const { return m_badge->text(); }

void PinSurface::setPointerInside(bool inside)
{
    m_pointerInside = inside;
    if (ScreenPinPanel* p = pin(); p && p->windowNumber()) {
        const std::uint32_t number = p->windowNumber();
        ScreenPins::hovered().withLock([&](std::set<std::uint32_t>& set) {
            if (inside)
                set.insert(number);
            else
                set.erase(number);
        });
    }
    relayout();
}

void PinSurface::paintEvent(QPaintEvent* event)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_tiled) {
        painter.drawImage(QRectF(rect()), m_image);
        return;
    }
    // Only the pixels under the dirty rectangle, cut at whole pixels, are drawn. The view's rows
    // run downwards here as the image's do, so no flip is needed.
    const QRectF bounds(rect());
    const QRectF dirty = QRectF(event->rect()).intersected(bounds);
    if (dirty.isEmpty()) return;
    const double sx = m_image.width() / bounds.width();
    const double sy = m_image.height() / bounds.height();
    const int x0 = int(std::floor(dirty.left() * sx));
    const int y0 = int(std::floor(dirty.top() * sy));
    const int x1 = int(std::ceil(dirty.right() * sx));
    const int y1 = int(std::ceil(dirty.bottom() * sy));
    const QRect source = QRect(x0, y0, x1 - x0, y1 - y0).intersected(m_image.rect());
    if (source.isEmpty()) return;
    m_tiledRows += source.height();
    const QRectF target(source.x() / sx, source.y() / sy, source.width() / sx, source.height() / sy);
    painter.drawImage(target, m_image, QRectF(source));
}

void PinSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
    if (m_tiled) update();
}

void PinSurface::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setPointerInside(true);
}

void PinSurface::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setPointerInside(false);
}

void PinSurface::mousePressEvent(QMouseEvent* event)
{
    ScreenPinPanel* p = pin();
    if (!p || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    p->raise();
    p->activateWindow();
    setFocus(Qt::MouseFocusReason);
    m_dragOffset.reset();
    m_pressOffset.reset();
    const Point local{event->position().x(), height() - event->position().y()};
    m_resizeAnchor = resizeAnchorFor(local, p->frame());
    if (m_resizeAnchor) {
        const Point at = ScreenPins::screenPoint(event->globalPosition());
        m_startZoom = p->zoom();
        m_startDistance = std::max(std::hypot(at.x - m_resizeAnchor->x, at.y - m_resizeAnchor->y), 1.0);
        return;
    }
    // The window manager moves the window once the mouse moves with the button down (a plain
    // click starts no move, which would hold the keyboard on some window managers); where it
    // cannot, the pin follows the drag itself.
    m_pressOffset = event->globalPosition().toPoint() - p->pos();
}

void PinSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    ScreenPinPanel* p = pin();
    if (!p || event->button() != Qt::LeftButton) return;
    m_resizeAnchor.reset();
    m_dragOffset.reset();
    m_pressOffset.reset();
    p->scale(1, ScreenPins::screenPoint(event->globalPosition()));
}

void PinSurface::mouseMoveEvent(QMouseEvent* event)
{
    ScreenPinPanel* p = pin();
    if (!p || !(event->buttons() & Qt::LeftButton)) return;
    if (m_resizeAnchor) {
        const Point at = ScreenPins::screenPoint(event->globalPosition());
        const double distance = std::hypot(at.x - m_resizeAnchor->x, at.y - m_resizeAnchor->y);
        p->scale(m_startZoom * distance / m_startDistance, *m_resizeAnchor);
    } else if (m_dragOffset) {
        p->move(event->globalPosition().toPoint() - *m_dragOffset);
    } else if (m_pressOffset) {
        const QPoint offset = *std::exchange(m_pressOffset, std::nullopt);
        QWindow* window = p->windowHandle();
        if (!window || !window->startSystemMove()) {
            m_dragOffset = offset;
            p->move(event->globalPosition().toPoint() - offset);
        }
    }
}

void PinSurface::mouseReleaseEvent(QMouseEvent*)
{
    m_resizeAnchor.reset();
    m_dragOffset.reset();
    m_pressOffset.reset();
}

void PinSurface::wheelEvent(QWheelEvent* event)
{
    ScreenPinPanel* p = pin();
    if (!p) return;
    event->accept();
    if (event->phase() == Qt::ScrollMomentum) return;
    const bool precise = !event->pixelDelta().isNull();
    double d = precise ? event->pixelDelta().y() : event->angleDelta().y();
    if (d == 0) return;
    // The device's own direction, whatever the natural-scrolling setting.
    if (event->inverted()) d = -d;
    const double step = precise ? std::clamp(d / 14, -2.0, 2.0) : (d > 0 ? 1.0 : -1.0);
    // Control is Qt's Meta in the Mac key model.
    if (event->modifiers() & Qt::MetaModifier) return p->adjustOpacity(0.05 * step);
    p->scale(p->zoom() * std::pow(1.1, step), ScreenPins::screenPoint(event->globalPosition()));
}

bool PinSurface::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (ScreenPinPanel* p = pin(); p && gesture->gestureType() == Qt::ZoomNativeGesture) {
            p->scale(p->zoom() * (1 + gesture->value()), ScreenPins::screenPoint(gesture->globalPosition()));
            return true;
        }
    }
    return QWidget::event(event);
}

QMenu* PinSurface::makeMenu()
{
    ScreenPinPanel* p = pin();
    if (!p) return nullptr;
    auto* menu = new QMenu;
    QPointer<ScreenPinPanel> target(p);
    auto act = [target](auto&& f) {
        return [target, f] {
            if (target) f(*target);
        };
    };
    auto add = [menu](const QString& title, const std::optional<QString>& symbol, std::function<void()> handler) {
        menu->addAction(new ActionMenuItem(title, symbol, std::move(handler), menu));
    };
    add(L("复制图片"), QStringLiteral("doc.on.doc"), act([](ScreenPinPanel& pin) { pin.copyPicture(); }));
    add(L("识别文字"), QStringLiteral("doc.text.viewfinder"), act([](ScreenPinPanel& pin) { pin.recognizeText(); }));
    add(L("编辑标注…"), QStringLiteral("pencil.tip.crop.circle"), act([](ScreenPinPanel& pin) { pin.editAnnotations(); }));
    add(L("保存 PNG…"), QStringLiteral("square.and.arrow.down"), act([](ScreenPinPanel& pin) { pin.savePicture(); }));
    menu->addSeparator();
    add(L("顺时针旋转 90°"), QStringLiteral("rotate.right"),
        act([](ScreenPinPanel& pin) { pin.transformPicture(PinPicture::Transform::rotateClockwise); }));
    add(L("水平翻转"), QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
        act([](ScreenPinPanel& pin) { pin.transformPicture(PinPicture::Transform::flipHorizontal); }));
    add(L("垂直翻转"), QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down"),
        act([](ScreenPinPanel& pin) { pin.transformPicture(PinPicture::Transform::flipVertical); }));
    menu->addSeparator();
    add(L("鼠标穿透（T）"), QStringLiteral("hand.tap"), act([](ScreenPinPanel& pin) { pin.setClickThrough(true); }));
    add(L("恢复原始大小"), std::nullopt, act([](ScreenPinPanel& pin) { pin.scale(1, pin.center()); }));
    add(L("恢复不透明"), std::nullopt, act([](ScreenPinPanel& pin) { pin.adjustOpacity(1); }));
    menu->addSeparator();
    add(L("关闭贴图"), QStringLiteral("xmark"), act([](ScreenPinPanel& pin) { pin.close(); }));
    return menu;
}

void PinSurface::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu();
    if (!menu) return;
    event->accept();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
