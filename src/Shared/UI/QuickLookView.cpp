#include "Shared/UI/QuickLookView.h"

#include "Base/Locked.h"
#include "Base/SerialQueue.h"
#include "Shared/BoundedImageDecoder.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/FileHead.h"
#include "Shared/Localization.h"
#include "Shared/PdfPages.h"
#include "Shared/Text.h"
#include "Shared/UI/MediaPlayback.h"

#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QMimeDatabase>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {

Locked<QuickLookView::DocumentText>& documentText()
{
    static Locked<QuickLookView::DocumentText> reader;
    return reader;
}

// Where a document's text and a folder's items are read: one queue for every view, kept for the
// life of the process (work still queued at exit finds its view gone and does nothing).
SerialQueue& readingQueue()
{
    static SerialQueue* queue = new SerialQueue(QStringLiteral("Tovrane.QuickLook"));
    return *queue;
}

// The height of the player's controls below a video or an audio file's icon.
constexpr int mediaControlsHeight = 32;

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
    const std::unique_ptr<PdfPages> document = PdfPages::open(path);
    if (!document || document->pageCount() < 1) return {};
    const QSizeF points = document->pageSize(0);
    if (!(points.width() > 0 && points.height() > 0) || target.isEmpty()) return {};
    // Points are 1/72 inch: a resolution of 72 × scale draws the page at `scale` pixels per point.
    const double scale = std::min(target.width() / points.width(), target.height() / points.height());
    if (!(scale > 0) || !std::isfinite(scale)) return {};
    return document->render(0, 72 * scale);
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

}  // namespace

QuickLookView::QuickLookView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

QuickLookView::~QuickLookView() { clear(); }

void QuickLookView::setDocumentText(DocumentText reader) { documentText().write(std::move(reader)); }

QWidget* QuickLookView::videoWidget() const { return m_player ? m_player->videoWidget() : nullptr; }

QStringList QuickLookView::listedItems() const
{
    QStringList items;
    if (m_list)
        for (int i = 0; i < m_list->count(); ++i) items << m_list->item(i)->text();
    return items;
}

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
    m_player.reset();
    delete m_play;
    m_play = nullptr;
    delete m_position;
    m_position = nullptr;
    delete m_list;
    m_list = nullptr;
    m_reading = false;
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
        if (m_icon.isNull()) m_icon = style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    };

    if (info.isDir()) {
        showIcon();
        showFolder();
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
        const QMimeType byName = mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        const bool text = mime.inherits(QStringLiteral("text/plain")) || byName.inherits(QStringLiteral("text/plain"));
        // Played only where the media framework can decode anything at all: without its decoders
        // (or its module) a player is never made and the file keeps its icon.
        const auto isMedia = [&](const char* family) {
            const QString prefix = QString::fromLatin1(family);
            return mime.name().startsWith(prefix) || (mime.isDefault() && byName.name().startsWith(prefix));
        };
        const DocumentText reader = documentText().read();
        const bool document = reader.handles && reader.read && reader.handles(m_path);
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
        } else if (document) {
            // What the document reader takes is read as the content index reads it.
            showIcon();
            showDocument();
        } else if (text) {
            const std::optional<QByteArray> head = FileHead::read(m_path, textHeadBytes);
            if (head) {
                m_kind = Kind::text;
                showText(utf8Head(*head, head->size() == textHeadBytes));
            } else {
                m_kind = Kind::unavailable;
            }
        } else if (isMedia("video/")) {
            showIcon();
            showMedia(true);
        } else if (isMedia("audio/")) {
            showIcon();
            showMedia(false);
        } else {
            showIcon();
        }
    }
    update();
}

void QuickLookView::showText(const QString& text)
{
    if (!m_text) {
        m_text = new QPlainTextEdit(this);
        m_text->setReadOnly(true);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->viewport()->setAutoFillBackground(false);
    }
    m_text->setPlainText(text);
    m_text->setGeometry(rect());
    m_text->show();
}

void QuickLookView::showMedia(bool video)
{
    // Played only when the user asks: the file is loaded, not started.
    m_player = MediaPlayback::open(QUrl::fromLocalFile(m_path), video, this);
    if (!m_player) return;
    m_kind = Kind::media;
    m_play = new QToolButton(this);
    m_play->setAutoRaise(true);
    m_play->setIconSize({18, 18});
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setRange(0, 0);
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (!m_player) return;
        if (m_player->state() == MediaPlayback::State::playing)
            m_player->pause();
        else
            m_player->play();
    });
    // The player and the controls go together (clear()), so the player's calls find them.
    m_player->setChanged([this] {
        if (!m_player || !m_position) return;
        updatePlayButton();
        m_position->setRange(0, int(std::min<qint64>(m_player->duration(), INT_MAX)));
        if (!m_position->isSliderDown()) m_position->setValue(int(std::min<qint64>(m_player->position(), INT_MAX)));
    });
    connect(m_position, &QSlider::sliderMoved, this, [this](int position) {
        if (m_player) m_player->setPosition(position);
    });
    updatePlayButton();
    m_play->show();
    m_position->show();
    layoutChildren();
}

void QuickLookView::updatePlayButton()
{
    if (!m_play || !m_player) return;
    const bool playing = m_player->state() == MediaPlayback::State::playing;
    m_play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    const QString label = playing ? L("暂停") : L("播放");
    m_play->setToolTip(label);
    m_play->setAccessibleName(label);
}

void QuickLookView::showDocument()
{
    m_kind = Kind::document;
    m_reading = true;
    const DocumentText reader = documentText().read();
    QPointer<QuickLookView> self(this);
    const int token = m_loadCount;
    readingQueue().async([self, token, reader, path = m_path] {
        std::optional<QString> text = reader.read(path);
        if (text) {
            if (text->size() > documentTextLimit) text->truncate(documentTextLimit);
            if (text->trimmed().isEmpty()) text.reset();
        }
        MainQueue::async([self, token, text = std::move(text)] {
            if (!self || self->m_loadCount != token || self->m_kind != Kind::document) return;
            self->m_reading = false;
            // A document without text keeps its icon.
            if (text)
                self->showText(*text);
            else
                self->m_kind = Kind::icon;
            self->update();
        });
    });
}

void QuickLookView::showFolder()
{
    m_kind = Kind::folder;
    m_reading = true;
    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->hide();
    QPointer<QuickLookView> self(this);
    const int token = m_loadCount;
    readingQueue().async([self, token, path = m_path] {
        struct Item {
            QString name;
            bool folder = false;
        };
        std::vector<Item> items;
        int count = 0;
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (count < folderCountLimit && it.hasNext()) {
            it.next();
            ++count;
            // Only the listed items are looked at; the rest are counted.
            if (int(items.size()) < folderListLimit) items.push_back({it.fileName(), it.fileInfo().isDir()});
        }
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.folder != b.folder) return a.folder;
            return Text::localizedStandardCompare(a.name, b.name) < 0;
        });
        QStringList names;
        std::vector<bool> folders;
        for (const Item& item : items) {
            names << item.name;
            folders.push_back(item.folder);
        }
        const bool more = it.hasNext();
        MainQueue::async([self, token, names, folders, count, more] {
            if (!self || self->m_loadCount != token || self->m_kind != Kind::folder || !self->m_list) return;
            self->m_reading = false;
            self->m_sizeText = more ? L("超过 %ld 项", static_cast<qint64>(count)) : L("%ld 项", static_cast<qint64>(count));
            const QIcon folderIcon = self->style()->standardIcon(QStyle::SP_DirIcon);
            const QIcon fileIcon = self->style()->standardIcon(QStyle::SP_FileIcon);
            for (qsizetype i = 0; i < names.size(); ++i)
                new QListWidgetItem(folders[std::size_t(i)] ? folderIcon : fileIcon, names[i], self->m_list);
            // An empty folder shows its icon, name and count.
            self->m_list->setVisible(!names.isEmpty());
            self->layoutChildren();
            self->update();
        });
    });
}

void QuickLookView::layoutChildren()
{
    const QRect bounds = rect();
    if (m_text) m_text->setGeometry(bounds);
    if (m_list) m_list->setGeometry(bounds.adjusted(8, 8, -8, -8));
    if (m_play && m_position) {
        const QRect controls(bounds.left() + 8, bounds.bottom() - mediaControlsHeight, bounds.width() - 16, mediaControlsHeight);
        m_play->setGeometry(controls.left(), controls.top() + 2, 28, 28);
        m_position->setGeometry(controls.left() + 36, controls.top() + 2, std::max(0, controls.width() - 36), 28);
        if (QWidget* video = m_player ? m_player->videoWidget() : nullptr)
            video->setGeometry(bounds.adjusted(0, 0, 0, -mediaControlsHeight - 4));
    }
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
        if (m_image.isNull())
            m_kind = Kind::unavailable;
        else
            m_image.setDevicePixelRatio(devicePixelRatioF());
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
    layoutChildren();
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
    case Kind::text: break;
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
    case Kind::media:
    case Kind::document:
    case Kind::folder:
    case Kind::icon: {
        // Covered by a video, a document's text or a folder's items once they are there.
        if ((m_player && m_player->videoWidget()) || (m_text && m_text->isVisible()) || (m_list && m_list->isVisible())) break;
        const QRectF area = m_play ? bounds.adjusted(0, 0, 0, -mediaControlsHeight) : bounds;
        const double side = std::min(64.0, std::max(16.0, area.height() - 56));
        const QFontMetrics metrics(font());
        const double block = side + 8 + metrics.height() * (m_sizeText.isEmpty() ? 1 : 2);
        const double top = area.center().y() - block / 2;
        const QRectF iconRect(area.center().x() - side / 2, top, side, side);
        m_icon.paint(&painter, iconRect.toRect());
        const QRectF nameRect(area.left() + 8, iconRect.bottom() + 8, area.width() - 16, metrics.height());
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
