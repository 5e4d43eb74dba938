#include "Clipboard/Previews/AnimatedGIFPreviewView.h"

#include "Shared/BoundedImageDecoder.h"

#include <QFileInfo>
#include <QMovie>
#include <QPainter>

AnimatedGIFPreviewView::AnimatedGIFPreviewView(const QUrl& url, bool paused, QWidget* parent)
    : QWidget(parent), m_lastURL(url), m_paused(paused)
{
    load();
}

bool AnimatedGIFPreviewView::animates() const { return m_movie && m_movie->state() == QMovie::Running; }

void AnimatedGIFPreviewView::update(const QUrl& url, bool paused)
{
    m_paused = paused;
    if (url != m_lastURL) {
        m_lastURL = url;
        load();
    } else if (m_movie) {
        if (paused)
            m_movie->setPaused(true);
        else if (m_movie->state() == QMovie::Paused)
            m_movie->setPaused(false);
        else if (m_movie->state() == QMovie::NotRunning)
            m_movie->start();
    }
    QWidget::update();
}

void AnimatedGIFPreviewView::load()
{
    delete m_movie;
    m_movie = nullptr;
    ++m_loadCount;
    const QString path = m_lastURL.isLocalFile() ? m_lastURL.toLocalFile() : QString();
    // Regular files only (a FIFO would block the reader), and nothing over the pixel bound.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !BoundedImageDecoder::imageSize(path)) return;
    m_movie = new QMovie(path, QByteArray(), this);
    if (!m_movie->isValid()) {
        delete m_movie;
        m_movie = nullptr;
        return;
    }
    connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
    m_movie->start();
    if (m_paused) m_movie->setPaused(true);
}

void AnimatedGIFPreviewView::paintEvent(QPaintEvent*)
{
    if (!m_movie) return;
    const QImage frame = m_movie->currentImage();
    if (frame.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF shown = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), frame);
}
