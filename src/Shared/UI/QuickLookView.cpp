#include "Shared/UI/QuickLookView.h"

#include "Shared/BoundedImageDecoder.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/FileHead.h"
#include "Shared/Localization.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <poppler-qt6.h>

#include <cmath>

namespace {

// A rectangle of `size` fitted inside `bounds` and centred, never enlarged past `limit` times.
QRectF fittedRect(const QSizeF& size, const QRectF& bounds, double limit)
{
    if (size.isEmpty() || bounds.isEmpty()) return {};
    const double scale = std::min({bounds.width() / size.width(), bounds.height() / size.height(), limit});
    const QSizeF shown = size * scale;
    return {bounds.center() - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

// The first page of a PDF rendered to fit `target` device pixels; null when it cannot be read.
QImage renderFirstPdfPage(const QString& path, const QSize& target)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1) return {};
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) return {};
    const QSizeF points = page->pageSizeF();
    if (!(points.width() > 0 && points.height() > 0) || target.isEmpty()) return {};
    // Points are 1/72 inch: a resolution of 72 × scale draws the page at `scale` pixels per point.
    const double scale = std::min(target.width() / points.width(), target.height() / points.height());
    if (!(scale > 0) || !std::isfinite(scale)) return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return page->renderToImage(72 * scale, 72 * scale);
}

QString utf8Head(const QByteArray& bytes, bool cut)
{
    QString text = QString::fromUtf8(bytes);
    // A character cut at the end of the head is left out rather than shown as a replacement mark.
    if (cut) {
        for (int i = 0; i < 3 && text.endsWith(QChar::ReplacementCharacter); ++i) text.chop(1);
    }
    return text;
}

} // namespace

QuickLookView::QuickLookView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QuickLookView::~QuickLookView() { clear(); }

void QuickLookView::setPreviewItem(const std::optional<QUrl>& url)
{
    if (url == m_url && m_kind != Kind::none) return;
    m_url = url;
    load();
}

void QuickLookView::close()
{
    clear();
    m_url.reset();
    update();
}

QString QuickLookView::shownText() const { return m_text ? m_text->toPlainText() : QString(); }

void QuickLookView::clear()
{
    if (m_movie) {
        m_movie->stop();
        delete m_movie;
        m_movie = nullptr;
    }
    if (m_text) {
        delete m_text;
        m_text = nullptr;
    }
    m_kind = Kind::none;
    m_path.clear();
    m_image = QImage();
    m_name.clear();
    m_sizeText.clear();
    m_icon = QIcon();
}

void QuickLookView::load()
{
    clear();
    if (!m_url) {
        update();
        return;
    }
    ++m_loadCount;
    if (!m_url->isLocalFile()) {
        m_name = m_url->toString();
        m_kind = Kind::unavailable;
        update();
        return;
    }
    m_path = m_url->toLocalFile();
    const QFileInfo info(m_path);
    m_name = info.fileName().isEmpty() ? m_path : info.fileName();

    const auto showIcon = [&] {
        m_kind = Kind::icon;
        m_icon = QFileIconProvider().icon(info);
        if (m_icon.isNull())
            m_icon = style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    };

    if (info.isDir()) {
        showIcon();
        const qsizetype count = QDir(m_path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size();
        m_sizeText = L("%ld 项", static_cast<qint64>(count));
    } else if (!info.exists()) {
        m_kind = Kind::unavailable;
    } else if (!info.isFile()) {
        // A FIFO, a socket or a device: named, never opened.
        showIcon();
    } else {
        m_sizeText = ByteCountFormat::file(info.size());
        // What the file holds decides, not its name.
        const QMimeDatabase mimes;
        const QMimeType mime = mimes.mimeTypeForFile(info, QMimeDatabase::MatchContent);
        const QByteArray format = mime.name().startsWith(QLatin1String("image/")) ? QImageReader::imageFormat(m_path)
                                                                                   : QByteArray();
        const bool text = mime.inherits(QStringLiteral("text/plain"))
                          || mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension).inherits(QStringLiteral("text/plain"));
        if (mime.inherits(QStringLiteral("application/pdf"))) {
            m_kind = Kind::pdf;
            render();
        } else if (format == "gif") {
            // The player decodes every frame at full size: the declared size is checked first.
            if (BoundedImageDecoder::imageSize(m_path)) {
                m_kind = Kind::animation;
                m_movie = new QMovie(m_path, QByteArray(), this);
                connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
                m_movie->start();
            } else {
                m_kind = Kind::unavailable;
            }
        } else if (!format.isEmpty()) {
            m_kind = Kind::image;
            render();
        } else if (text) {
            const std::optional<QByteArray> head = FileHead::read(m_path, textHeadBytes);
            if (head) {
                m_kind = Kind::text;
                m_text = new QPlainTextEdit(this);
                m_text->setReadOnly(true);
                m_text->setFrameShape(QFrame::NoFrame);
                m_text->viewport()->setAutoFillBackground(false);
                m_text->setPlainText(utf8Head(*head, head->size() == textHeadBytes));
                m_text->setGeometry(rect());
                m_text->show();
            } else {
                m_kind = Kind::unavailable;
            }
        } else {
            showIcon();
        }
    }
    update();
}

QSize QuickLookView::pixelSize() const
{
    const QSize logical = size().isEmpty() ? sizeHint() : size();
    return logical * devicePixelRatioF();
}

int QuickLookView::pixelTarget() const
{
    const QSize pixels = pixelSize();
    return std::max(pixels.width(), pixels.height());
}

void QuickLookView::render()
{
    m_renderPending = false;
    if (m_kind == Kind::image) {
        std::optional<QImage> image = BoundedImageDecoder::decodeFile(m_path, pixelTarget());
        if (image) {
            m_image = std::move(*image);
            m_image.setDevicePixelRatio(devicePixelRatioF());
        } else {
            m_image = QImage();
            m_kind = Kind::unavailable;
        }
    } else if (m_kind == Kind::pdf) {
        m_image = renderFirstPdfPage(m_path, pixelSize());
        if (m_image.isNull()) m_kind = Kind::unavailable;
        else m_image.setDevicePixelRatio(devicePixelRatioF());
    }
    update();
}

void QuickLookView::scheduleRender()
{
    if (m_renderPending) return;
    m_renderPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_renderPending) render();
    });
}

void QuickLookView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_text) m_text->setGeometry(rect());
    if (m_kind == Kind::pdf) {
        if (m_image.size() != pixelSize()) scheduleRender();
    } else if (m_kind == Kind::image) {
        // A picture decoded smaller than it is stored is decoded again when the view outgrows it.
        const int decoded = std::max(m_image.width(), m_image.height());
        const std::optional<QSize> stored = decoded < pixelTarget() ? BoundedImageDecoder::imageSize(m_path) : std::nullopt;
        if (stored && std::max(stored->width(), stored->height()) > decoded) scheduleRender();
    }
}

void QuickLookView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    switch (m_kind) {
    case Kind::none:
    case Kind::text:
        break;
    case Kind::image:
    case Kind::pdf:
        if (!m_image.isNull()) painter.drawImage(fittedRect(m_image.deviceIndependentSize(), bounds, 1.0), m_image);
        break;
    case Kind::animation:
        if (m_movie) {
            const QImage frame = m_movie->currentImage();
            if (!frame.isNull()) painter.drawImage(fittedRect(QSizeF(frame.size()), bounds, 4.0), frame);
        }
        break;
    case Kind::icon: {
        const double side = std::min(64.0, std::max(16.0, bounds.height() - 56));
        const QFontMetrics metrics(font());
        const double block = side + 8 + metrics.height() * (m_sizeText.isEmpty() ? 1 : 2);
        const double top = bounds.center().y() - block / 2;
        const QRectF iconRect(bounds.center().x() - side / 2, top, side, side);
        m_icon.paint(&painter, iconRect.toRect());
        const QRectF nameRect(bounds.left() + 8, iconRect.bottom() + 8, bounds.width() - 16, metrics.height());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(m_name, Qt::ElideMiddle, int(nameRect.width())));
        if (!m_sizeText.isEmpty()) {
            painter.setPen(secondary);
            painter.drawText(nameRect.translated(0, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, m_sizeText);
        }
        break;
    }
    case Kind::unavailable:
        painter.setPen(secondary);
        painter.drawText(bounds.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, L("无法预览此文件"));
        break;
    }
}
