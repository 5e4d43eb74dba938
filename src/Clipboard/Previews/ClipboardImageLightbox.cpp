#include "Clipboard/Previews/ClipboardImageLightbox.h"

#include "Clipboard/Previews/ClipboardChildWindow.h"
#include "Clipboard/Previews/ClipboardPreviewButtons.h"
#include "Shared/BoundedImageDecoder.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"
#include "Shared/Window/QtWindowFrame.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// ---- LightboxModel

int LightboxModel::maxDecodedSide(double backingScale)
{
    // The lightbox is at most 920 × 760 points; its image shows at most 8 times that.
    const double scale = backingScale > 0 ? backingScale : 2;
    return int(std::ceil(920 * ZoomableImageContainer::maxZoom * scale));
}

void LightboxModel::load(const QString& filePath, const QString& newTitle, double backingScale)
{
    title = newTitle;
    path = filePath;
    zoom = 1;
    isAnimated = QFileInfo(filePath).suffix().toLower() == QStringLiteral("gif");
    image.reset();
    naturalSize = {400, 300};
    // The header first: a file that claims too many pixels is never decoded.
    if (const std::optional<QSize> pixels = BoundedImageDecoder::imageSize(filePath)) {
        if (std::optional<QImage> decoded = BoundedImageDecoder::decodeFile(filePath, maxDecodedSide(backingScale))) {
            image = std::make_shared<const QImage>(std::move(*decoded));
            const double divisor = backingScale > 0 ? backingScale : 2;
            naturalSize = {std::max(200.0, pixels->width() / divisor), std::max(160.0, pixels->height() / divisor)};
        }
    }
    Q_EMIT changed();
    Q_EMIT zoomChanged();
}

void LightboxModel::setZoom(double newZoom)
{
    if (zoom == newZoom) return;
    zoom = newZoom;
    Q_EMIT zoomChanged();
}

// ---- ZoomableImageContainer

ZoomableImageContainer::ZoomableImageContainer(QWidget* parent) : QWidget(parent) { }

void ZoomableImageContainer::configure(std::shared_ptr<const QImage> image, const QString& path, bool isAnimated, double zoom)
{
    if (image && image == m_lastImage) {
        if (std::abs(zoom - m_zoom) > 0.01) {
            m_zoom = zoom;
            if (m_zoom <= 1) m_pan = {};
        }
    } else {
        m_lastImage = std::move(image);
        m_movie.reset();
        if (isAnimated && m_lastImage) {
            m_movie = std::make_unique<QMovie>(path);
            if (m_movie->isValid()) {
                connect(m_movie.get(), &QMovie::frameChanged, this, [this] { QWidget::update(); });
                m_movie->start();
            } else {
                m_movie.reset();
            }
        }
        m_zoom = 1;
        m_pan = {};
    }
    layoutImage();
}

void ZoomableImageContainer::layoutImage()
{
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    const QSizeF scaled(std::max(area.width(), 0.0) * m_zoom, std::max(area.height(), 0.0) * m_zoom);
    const double limitX = m_zoom <= 1 ? 0 : std::max((scaled.width() - area.width()) / 2, 0.0);
    const double limitY = m_zoom <= 1 ? 0 : std::max((scaled.height() - area.height()) / 2, 0.0);
    m_pan = {std::clamp(m_pan.x(), -limitX, limitX), std::clamp(m_pan.y(), -limitY, limitY)};
    const QSizeF size(std::max(scaled.width(), 1.0), std::max(scaled.height(), 1.0));
    const QPointF centre = QRectF(rect()).center() + m_pan;
    m_imageFrame = QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    QWidget::update();
}

void ZoomableImageContainer::zoomTo(double zoom)
{
    m_zoom = zoom;
    if (m_zoom <= 1) m_pan = {};
    if (onZoomChange) onZoomChange(m_zoom);
    layoutImage();
}

void ZoomableImageContainer::wheelEvent(QWheelEvent* event)
{
    // A trackpad reports points; a wheel reports notches of 120.
    const bool precise = !event->pixelDelta().isNull();
    const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    event->accept();
    if (std::abs(delta) <= 0.01) return;
    const double step = precise ? 0.008 : 0.12;
    zoomTo(std::min(maxZoom, std::max(minZoom, m_zoom * (1 + delta * step))));
}

void ZoomableImageContainer::mousePressEvent(QMouseEvent* event)
{
    m_dragStart = event->position();
    m_panStart = m_pan;
}

void ZoomableImageContainer::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    m_dragStart.reset();
    if (std::abs(m_zoom - 1) < 0.05) {
        zoomTo(2);
    } else {
        m_pan = {};
        zoomTo(1);
    }
}

void ZoomableImageContainer::mouseMoveEvent(QMouseEvent* event)
{
    if (m_zoom <= 1 || !m_dragStart) return;
    m_pan = m_panStart + (event->position() - *m_dragStart);
    layoutImage();
}

void ZoomableImageContainer::mouseReleaseEvent(QMouseEvent*) { m_dragStart.reset(); }

void ZoomableImageContainer::resizeEvent(QResizeEvent*) { layoutImage(); }

void ZoomableImageContainer::paintEvent(QPaintEvent*)
{
    if (!m_lastImage) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage frame = m_movie ? m_movie->currentImage() : QImage();
    const QImage& shown = frame.isNull() ? *m_lastImage : frame;
    if (shown.isNull()) return;
    // Fitted inside the frame, keeping the aspect ratio.
    QSizeF fitted = QSizeF(shown.size()).scaled(m_imageFrame.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(m_imageFrame.center());
    painter.drawImage(target, shown);
}

// ---- ZoomableImageSurface

ZoomableImageSurface::ZoomableImageSurface(LightboxModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_container(new ZoomableImageContainer(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    m_container->onZoomChange = [this](double zoom) { m_model.setZoom(zoom); };
    connect(&m_model, &LightboxModel::changed, this, &ZoomableImageSurface::update);
    connect(&m_model, &LightboxModel::zoomChanged, this, &ZoomableImageSurface::update);
    update();
}

void ZoomableImageSurface::update() { m_container->configure(m_model.image, m_model.path, m_model.isAnimated, m_model.zoom); }

// ---- LightboxView

LightboxView::LightboxView(LightboxModel& model, std::function<void()> onClose, QWidget* parent) : QWidget(parent), m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* background = new VisualEffect(VisualEffect::Material::popover, this);
    background->lower();
    background->setObjectName(QStringLiteral("lightboxBackground"));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_surface = new ZoomableImageSurface(model, this);
    m_unavailable = new QLabel(L("图片不可用"), this);
    m_unavailable->setAlignment(Qt::AlignCenter);
    QPalette secondary = m_unavailable->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    m_unavailable->setPalette(secondary);
    stack->addWidget(m_surface, 1);
    stack->addWidget(m_unavailable, 1);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    QColor lineColour = Theme::primaryLabel(palette());
    lineColour.setAlphaF(0.6 * 0.15);
    line.setColor(QPalette::Window, lineColour);
    divider->setPalette(line);
    stack->addWidget(divider);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 7, 12, 7);
    footer->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setFont(Theme::caption());
    m_title->setPalette(secondary);
    m_title->setTextFormat(Qt::PlainText);
    m_zoom = new QLabel(this);
    m_zoom->setFont(Theme::monospacedDigits(Theme::caption()));
    m_zoom->setPalette(secondary);
    m_close = ClipboardPreviewButtons::symbolChip(QStringLiteral("xmark"), 11, QFont::DemiBold, 22, L("关闭大图"), L("关闭大图"),
                                                  this);
    connect(static_cast<QAbstractButton*>(m_close), &QAbstractButton::clicked, this, [onClose] {
        if (onClose) onClose();
    });
    footer->addWidget(m_title, 1);
    footer->addSpacing(8);
    footer->addWidget(m_zoom);
    footer->addWidget(m_close);
    stack->addLayout(footer);

    connect(&m_model, &LightboxModel::changed, this, &LightboxView::refresh);
    connect(&m_model, &LightboxModel::zoomChanged, this, &LightboxView::refresh);
    refresh();
}

void LightboxView::refresh()
{
    m_surface->setVisible(m_model.image != nullptr);
    m_unavailable->setVisible(m_model.image == nullptr);
    m_title->setText(m_model.title);
    m_zoom->setText(QString::number(std::lround(m_model.zoom * 100)) + QLatin1Char('%'));
}

void LightboxView::resizeEvent(QResizeEvent*)
{
    if (auto* background = findChild<VisualEffect*>(QStringLiteral("lightboxBackground"))) background->setGeometry(rect());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void LightboxView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = Theme::primaryLabel(palette());
    border.setAlphaF(0.16);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- ClipboardImageLightbox

ClipboardImageLightbox::ClipboardImageLightbox() = default;

ClipboardImageLightbox::~ClipboardImageLightbox() { close(); }

LightboxView* ClipboardImageLightbox::view() const { return m_panel ? m_panel->findChild<LightboxView*>() : nullptr; }

double ClipboardImageLightbox::backingScale() const
{
    if (backingScaleOverride) return *backingScaleOverride;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 0;
}

QString ClipboardImageLightbox::title(const ClipboardItem& item)
{
    if (item.imageWidth && item.imageHeight)
        return L("图片 %@", QString::number(*item.imageWidth) + QChar(0x00D7) + QString::number(*item.imageHeight));
    return L("图片");
}

QString ClipboardImageLightbox::title(const QString& imageFilePath) { return QFileInfo(imageFilePath).fileName(); }

Rect ClipboardImageLightbox::frame(Size natural, const Rect& anchor, const Rect& area)
{
    const double ratio = std::max(natural.width, 1.0) / std::max(natural.height, 1.0);
    const double target = std::min({0.72 * area.width(), 920.0, std::max(natural.width + 24, 340.0)});
    const double cap = std::min(area.height(), 760.0);
    const double right = area.maxX() - anchor.maxX() - 10;
    const double left = anchor.minX() - area.minX() - 10;
    if (right >= 340 || left >= 340) {
        double w = std::min(right >= 340 ? right : left, target);
        double h = std::min(cap, std::max(w / ratio + 46, 260.0));
        double x = right >= 340 ? anchor.maxX() + 10 : anchor.minX() - 10 - w;
        double y = anchor.midY() - h / 2;
        w = std::min(w, area.width());
        h = std::min(h, area.height());
        x = std::min(std::max(x, area.minX()), area.maxX() - w);
        y = std::min(std::max(y, area.minY()), area.maxY() - h);
        return {x, y, w, h};
    }
    const double w = std::min(target, area.width());
    const double h = std::min({cap, std::max(target / ratio + 46, 260.0), area.height()});
    return Rect(area.midX() - w / 2, area.midY() - h / 2, w, h).integral();
}

Rect ClipboardImageLightbox::place(QWidget* panel)
{
    QScreen* screen = panel ? panel->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    Rect visible = screen ? Rect::from(QRectF(screen->availableGeometry())) : Rect(0, 0, 1440, 900);
    visible = visible.insetBy(16, 16);
    const Rect anchor = panel ? Rect::from(QRectF(QtWindowFrame::qtFrame(*panel))) : Rect(visible.midX(), visible.midY(), 0, 0);
    return frame(m_model.naturalSize, anchor, visible);
}

void ClipboardImageLightbox::show(const QString& path, const QString& title, QWidget* panel)
{
    if (isVisible() && m_currentPath == path) {
        close();
        return;
    }
    m_currentPath = path;
    m_model.load(path, title, backingScale());
    const QRect geometry = place(panel).toQRectF().toRect();
    if (m_panel) {
        m_panel->setGeometry(geometry);
        m_panel->show();
        m_panel->raise();
        return;
    }
    auto* window = ClipboardChildWindow::create(panel, 1);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LightboxView(
        m_model, [this] { close(); }, window));
    window->setGeometry(geometry);
    window->show();
    window->raise();
    m_panel = window;
}

void ClipboardImageLightbox::update(const std::optional<QString>& path, const std::optional<QString>& title, QWidget* panel)
{
    if (!isVisible()) return;
    if (!path || !title) {
        close();
        return;
    }
    if (path == m_currentPath) return;
    m_currentPath = path;
    m_model.load(*path, *title, backingScale());
    m_panel->setGeometry(place(panel).toQRectF().toRect());
}

void ClipboardImageLightbox::close()
{
    m_currentPath.reset();
    if (m_panel) {
        QWidget* window = m_panel;
        m_panel.clear();
        window->hide();
        window->deleteLater();
    }
}
