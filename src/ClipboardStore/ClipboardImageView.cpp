#include "ClipboardStore/ClipboardImageView.h"

#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QPainter>

#include <algorithm>

void ClipboardImageState::setImage(std::optional<QImage> image)
{
    m_image = std::move(image);
    Q_EMIT changed();
}

void ClipboardImageState::setFailed(bool failed)
{
    if (m_failed == failed) return;
    m_failed = failed;
    Q_EMIT changed();
}

ClipboardImageView::ClipboardImageView(std::optional<QUrl> url, ClipboardImageCache& cache, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_cache(cache)
{
    connect(&m_state, &ClipboardImageState::changed, this, [this] {
        updateAccessibility();
        update();
    });
    updateAccessibility();
}

ClipboardImageView::~ClipboardImageView() { cancel(); }

void ClipboardImageView::setUrl(std::optional<QUrl> url)
{
    if (url == m_url) return;
    m_url = std::move(url);
    if (!isVisible()) return;
    cancel();
    start();
}

std::optional<QImage> ClipboardImageView::shownImage() const
{
    if (m_state.image()) return m_state.image();
    if (m_url) return m_cache.cached(*m_url);
    return std::nullopt;
}

void ClipboardImageView::start()
{
    m_state.setFailed(false);
    if (!m_url) {
        m_state.setImage(std::nullopt);
        m_state.setFailed(true);
        return;
    }
    if (auto hit = m_cache.cached(*m_url)) {
        m_state.setImage(std::move(hit));
        return;
    }
    // The load is cancelled before this widget goes, so its completion never outlives it.
    auto load = m_cache.load(*m_url, [this](std::optional<QImage> image) {
        m_load.reset();
        const bool failed = !image;
        m_state.setImage(std::move(image));
        m_state.setFailed(failed);
    });
    if (!load.isCancelled() && m_state.image() == std::nullopt && !m_state.failed()) m_load = load;
    updateAccessibility();
    update();
}

void ClipboardImageView::cancel()
{
    if (m_load) m_load->cancel();
    m_load.reset();
}

void ClipboardImageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    cancel();
    start();
}

void ClipboardImageView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    cancel();
    m_state.setImage(std::nullopt);
}

void ClipboardImageView::updateAccessibility()
{
    if (shownImage())
        setAccessibleName(L("图片"));
    else if (m_state.failed())
        setAccessibleName(m_cache.size() == ClipboardImageCache::Size::preview ? L("图片不可用") : L("图片"));
    else
        setAccessibleName(QString());  // the loading symbol is decoration
}

void ClipboardImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect();
    if (const auto image = shownImage()) {
        const bool fill = m_cache.size() == ClipboardImageCache::Size::row;
        const QSize drawn = image->size().scaled(frame.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        QRect target(QPoint(), drawn);
        target.moveCenter(frame.center());
        painter.setClipRect(frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image);
        return;
    }
    const QColor secondary = Theme::secondaryLabel(palette());
    if (m_state.failed()) {
        painter.setPen(secondary);
        painter.setFont(Theme::callout());
        painter.drawText(frame, Qt::AlignCenter,
                         m_cache.size() == ClipboardImageCache::Size::preview ? L("图片不可用") : L("图片"));
        return;
    }
    const double side = std::clamp(std::min(frame.width(), frame.height()) * 0.4, 12.0, 48.0);
    const QImage symbol = Symbol::image(QStringLiteral("photo"), side, QFont::Normal, secondary, devicePixelRatioF());
    if (symbol.isNull()) return;
    QRectF target(QPointF(), QSizeF(side, side));
    target.moveCenter(QRectF(frame).center());
    painter.drawImage(target, symbol);
}
