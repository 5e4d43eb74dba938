#include "Clipboard/Panel/ClipboardHistoryViews.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

ClipboardHistoryDocumentView::ClipboardHistoryDocumentView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

bool ClipboardHistoryDocumentView::isTrackingEvents()
{
    return QApplication::activePopupWidget() != nullptr || QGuiApplication::mouseButtons() != Qt::NoButton;
}

void ClipboardHistoryDocumentView::enterEvent(QEnterEvent* event)
{
    if (onHoverPoint) onHoverPoint(event->position());
}

void ClipboardHistoryDocumentView::mouseMoveEvent(QMouseEvent* event)
{
    if (onHoverPoint) onHoverPoint(event->position());
    QWidget::mouseMoveEvent(event);
}

void ClipboardHistoryDocumentView::leaveEvent(QEvent*)
{
    if (isTrackingEvents()) return;
    if (onHoverPoint) onHoverPoint(std::nullopt);
}

ClipboardHistoryScrollView::ClipboardHistoryScrollView(QWidget* parent)
    : QAbstractScrollArea(parent), m_document(new ClipboardHistoryDocumentView(viewport()))
{
    setFrameShape(QFrame::NoFrame);
    // A click on a row or its buttons leaves the keyboard with the search field, whose keys move
    // the selection: the list itself never takes it.
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_document->setGeometry(0, 0, 0, 0);
}

void ClipboardHistoryScrollView::setInteractionDisabled(bool disabled)
{
    m_interactionDisabled = disabled;
    // A click then falls through to whatever lies behind the list.
    m_document->setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
    viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
}

QRectF ClipboardHistoryScrollView::clipBounds() const { return QRectF(0, m_y, viewport()->width(), viewport()->height()); }

void ClipboardHistoryScrollView::scrollClipTo(double y)
{
    if (y == m_y) return;
    m_y = y;
    m_document->move(0, -int(std::lround(y)));
    if (onBoundsChanged) onBoundsChanged();
}

void ClipboardHistoryScrollView::setDocumentSize(double width, double height)
{
    m_document->resize(int(std::lround(width)), int(std::ceil(height)));
}

void ClipboardHistoryScrollView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (m_interactionDisabled) return;
    if (onScrollWheel) onScrollWheel();
    double delta = 0;
    if (!event->pixelDelta().isNull())
        delta = event->pixelDelta().y();
    else
        delta = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * lineScroll;
    const double bottom = std::max(double(m_document->height()) - viewport()->height(), 0.0);
    scrollClipTo(std::clamp(m_y - delta, 0.0, bottom));
}

bool ClipboardHistoryScrollView::viewportEvent(QEvent* event)
{
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize && onLayout) onLayout();
    return handled;
}

void ClipboardHistoryScrollView::scrollContentsBy(int, int)
{
    // The scroll bars are never used: the position lives in `clipBounds`.
}
