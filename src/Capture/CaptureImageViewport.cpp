#include "Capture/CaptureImageViewport.h"

#include "Capture/CaptureCanvas.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int viewportMargin = 12;

// The colour behind the page: a shade darker than the window's.
QColor underPageColor(const QPalette& palette) { return palette.color(QPalette::Window).darker(112); }

}  // namespace

// --- FlatImageView ----------------------------------------------------------------------------------

FlatImageView::FlatImageView(CaptureImage photo, QWidget* parent) : QWidget(parent), m_photo(std::move(photo))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(QSizeF(m_photo.size.width, m_photo.size.height).toSize());
}

void FlatImageView::setDisplayScale(double scale)
{
    if (!(scale > 0) || scale == m_scale) return;
    m_scale = scale;
    update();
}

void FlatImageView::paintEvent(QPaintEvent* event)
{
    const double pointHeight = m_photo.size.height;
    if (!(m_photo.size.width > 0) || !(pointHeight > 0) || m_photo.image.isNull()) return;
    // The dirty rectangle in the photo's points (origin bottom left), then in its pixels.
    const QRectF dirty = QRectF(event->rect());
    const Rect points(dirty.x() / m_scale, pointHeight - (dirty.y() + dirty.height()) / m_scale, dirty.width() / m_scale,
                      dirty.height() / m_scale);
    const Rect pixels = m_photo.pixelRect(points);
    if (pixels.isEmpty()) return;
    const QRect cut(int(pixels.minX()), int(pixels.minY()), int(pixels.width()), int(pixels.height()));
    // Only the cut rows are copied: never the whole image.
    const QImage part = m_photo.image.copy(cut);
    if (part.isNull()) return;
    m_drawnRows += part.height();
    const double sx = m_photo.size.width / m_photo.image.width() * m_scale;
    const double sy = pointHeight / m_photo.image.height() * m_scale;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(sx - 1) > 1e-9 || std::abs(sy - 1) > 1e-9);
    painter.drawImage(QRectF(cut.x() * sx, cut.y() * sy, cut.width() * sx, cut.height() * sy), part);
}

// --- CaptureImageViewport ---------------------------------------------------------------------------

CaptureImageViewport::CaptureImageViewport(CaptureImage photo, QWidget* showing, double position, QWidget* parent)
    : QScrollArea(parent), m_container(new TopDownDocument), m_imageView(showing), m_photo(std::move(photo)),
      m_initialPosition(position)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar floats over the content's right edge, so that it never narrows the content, and
    // shows only while the document is taller than the view. The area's own bar keeps the
    // scrolling state and takes the wheel; the floating one follows it both ways.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlayBar = new QScrollBar(Qt::Vertical, this);
    m_overlayBar->hide();
    QScrollBar* own = verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        m_overlayBar->setRange(minimum, maximum);
        placeOverlayBar();
    });
    connect(own, &QScrollBar::valueChanged, m_overlayBar, &QScrollBar::setValue);
    connect(m_overlayBar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    connect(own, &QScrollBar::rangeChanged, this, [this, own] { m_overlayBar->setPageStep(own->pageStep()); });
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, underPageColor(pal));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    m_container->setAutoFillBackground(false);
    if (showing) showing->setParent(m_container);
    setWidget(m_container);
}

void CaptureImageViewport::setShownScale(double scale)
{
    if (auto* canvas = qobject_cast<CaptureCanvas*>(m_imageView.data()))
        canvas->setDisplayScale(scale);
    else if (auto* flat = qobject_cast<FlatImageView*>(m_imageView.data()))
        flat->setDisplayScale(scale);
}

void CaptureImageViewport::layoutViewport()
{
    const int W = viewport()->width();
    const int H = viewport()->height();
    if (!(W > 2 * viewportMargin && H > 0)) return;
    if (!(m_photo.size.width > 0) || m_photo.image.isNull()) return;
    // Fitted to the width less the margins, never wider than the pixels.
    const int w = std::min(m_photo.image.width(), W - 2 * viewportMargin);
    const double scale = w / m_photo.size.width;
    const int h = int(std::lround(m_photo.size.height * scale));
    const int D = std::max(H, h + 2 * viewportMargin);
    if (m_container->size() != QSize(W, D)) m_container->resize(W, D);
    if (m_imageView) {
        setShownScale(scale);
        const QRect shown(int(std::floor((W - w) * 0.5)), viewportMargin, w, h);
        if (m_imageView->geometry() != shown) m_imageView->setGeometry(shown);
    }
    if (m_initialPosition) {
        const double p = std::clamp(*m_initialPosition, 0.0, 1.0);
        m_initialPosition.reset();
        QScrollBar* bar = verticalScrollBar();
        bar->setRange(0, std::max(0, D - H));
        bar->setValue(int(std::lround((D - H) * p)));
    }
}

void CaptureImageViewport::placeOverlayBar()
{
    const QRect area = viewport()->geometry();
    const int barWidth = m_overlayBar->sizeHint().width();
    m_overlayBar->setGeometry(area.right() + 1 - barWidth, area.top(), barWidth, area.height());
    m_overlayBar->setPageStep(verticalScrollBar()->pageStep());
    m_overlayBar->setVisible(verticalScrollBar()->maximum() > verticalScrollBar()->minimum());
    m_overlayBar->raise();
}

void CaptureImageViewport::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutViewport();
    placeOverlayBar();
}

void CaptureImageViewport::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    layoutViewport();
    placeOverlayBar();
}

double relativeScrollPosition(const QScrollArea& area)
{
    const QWidget* document = area.widget();
    if (!document) return 0;
    const int overflow = document->height() - area.viewport()->height();
    if (overflow <= 0) return 0;
    return std::clamp(double(-document->y()) / overflow, 0.0, 1.0);
}

// --- ScrollPreviewImage -----------------------------------------------------------------------------

CaptureImageViewport* ScrollPreviewImage::makeView(QWidget* parent) const
{
    const CaptureImage photo{image, Size(image.width(), image.height())};
    auto* flat = new FlatImageView(photo);
    flat->setGeometry(0, 0, image.width(), image.height());
    auto* viewport = new CaptureImageViewport(photo, flat, position, parent);
    if (attach) attach(viewport);
    return viewport;
}
