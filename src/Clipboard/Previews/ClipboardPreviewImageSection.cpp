#include "Clipboard/Previews/ClipboardPreviewImageSection.h"

#include "Clipboard/Previews/AnimatedGIFPreviewView.h"
#include "Clipboard/Previews/ClipboardPreviewButtons.h"
#include "Clipboard/Previews/ClipboardPreviewImageLayout.h"
#include "Clipboard/Previews/ClipboardPreviewState.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"
#include "ClipboardStore/ClipboardImageView.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The picture's frame: a click anywhere in it opens the lightbox; the picture keeps its aspect
// ratio, centred, and the enlarge button sits in the top-trailing corner.
class PictureFrame : public QWidget {
public:
    PictureFrame(double ratio, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), m_ratio(ratio), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }
    void setPicture(QWidget* picture) { m_picture = picture; }
    void setCornerButton(QWidget* button) { m_button = button; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_picture) {
            QSizeF fitted(m_ratio, 1.0);
            fitted.scale(QSizeF(size()), Qt::KeepAspectRatio);
            m_picture->setGeometry(
                QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted).toRect());
        }
        if (m_button) m_button->move(width() - 6 - m_button->width(), 6);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick) m_onClick();
    }

private:
    double m_ratio;
    std::function<void()> m_onClick;
    QWidget* m_picture = nullptr;
    QWidget* m_button = nullptr;
};

// The recognised-text header: a chevron and "图中文字" in the secondary colour; a click folds.
class RecognisedTextToggle : public QAbstractButton {
public:
    explicit RecognisedTextToggle(QWidget* parent) : QAbstractButton(parent)
    {
        setText(L("图中文字"));
        setFont(Theme::semibold(Theme::caption()));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setCollapsed(bool collapsed)
    {
        m_collapsed = collapsed;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {9 + 4 + metrics.horizontalAdvance(text()) + 2, std::max(metrics.height(), 12)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor secondary = Theme::secondaryLabel(palette());
        const QPixmap chevron = Symbol::pixmap(m_collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"), 9,
                                               QFont::DemiBold, secondary, devicePixelRatioF());
        painter.drawPixmap(QPointF(0, (height() - 9) / 2.0), chevron);
        painter.setPen(secondary);
        painter.drawText(rect().adjusted(13, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool m_collapsed = false;
};

}  // namespace

ClipboardPreviewImageSection::ClipboardPreviewImageSection(const ClipboardItem& item, std::optional<QUrl> imageURL,
                                                           ClipboardImageCache& previews, ClipboardPreviewState& state,
                                                           Actions actions, QWidget* parent)
    : ClipboardPreviewContentBox(parent), m_item(item), m_state(state), m_actions(std::move(actions))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    const auto open = [this] {
        if (m_actions.openLightbox) m_actions.openLightbox();
    };
    auto* frame = new PictureFrame(ClipboardPreviewImageLayout::aspectRatio(item), open, this);
    m_frame = frame;
    const bool gif = ClipboardPreviewImageLayout::isGIF(item);
    if (gif && imageURL) {
        m_gif = new AnimatedGIFPreviewView(*imageURL, state.animationPaused(), frame);
        m_gif->setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->setPicture(m_gif);
    } else {
        m_image = new ClipboardImageView(imageURL, previews, frame);
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->setPicture(m_image);
    }
    m_enlarge = ClipboardPreviewButtons::symbolChip(QStringLiteral("arrow.up.left.and.arrow.down.right"), 10, QFont::DemiBold, 24,
                                                    L("看大图（空格）"), L("看大图"), frame);
    connect(m_enlarge, &QAbstractButton::clicked, this, open);
    frame->setCornerButton(m_enlarge);
    stack->addWidget(frame);

    auto* info = new QHBoxLayout;
    info->setSpacing(8);
    if (const std::optional<QString> line = ClipboardPreviewImageLayout::sizeLine(item)) {
        m_sizeLabel = clipboardPreviewCaption(*line, this);
        m_sizeLabel->setWordWrap(false);
        info->addWidget(m_sizeLabel);
    }
    if (gif) {
        m_animationChip = ClipboardPreviewButtons::textChip(QString(), QString(), this);
        connect(m_animationChip, &QAbstractButton::clicked, this,
                [this] { m_state.setAnimationPaused(!m_state.animationPaused()); });
        info->addWidget(m_animationChip);
    }
    info->addStretch(1);
    stack->addLayout(info);

    if (ClipboardPreviewImageLayout::hasRecognisedText(item)) {
        m_ocrHeader = new QWidget(this);
        auto* header = new QHBoxLayout(m_ocrHeader);
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(6);
        auto* toggle = new RecognisedTextToggle(m_ocrHeader);
        connect(toggle, &QAbstractButton::clicked, this, [this] { m_state.setOcrCollapsed(!m_state.ocrCollapsed()); });
        header->addWidget(toggle);
        header->addStretch(1);
        m_copyText = ClipboardPreviewButtons::textChip(L("复制文字"), QString(), m_ocrHeader);
        connect(m_copyText, &QAbstractButton::clicked, this, [this] {
            if (m_actions.copyImageText) m_actions.copyImageText();
        });
        header->addWidget(m_copyText);
        stack->addWidget(m_ocrHeader);
        m_ocrText = new ClipboardPreviewExcerpt(*item.imageText, m_actions.selectText, this);
        stack->addWidget(m_ocrText, 1);
    }
    stack->addStretch(0);

    connect(&state, &ClipboardPreviewState::changed, this, &ClipboardPreviewImageSection::refresh);
    refresh();
}

double ClipboardPreviewImageSection::maxPictureHeight() const
{
    return ClipboardPreviewImageLayout::maxPictureHeight(
        contentsRect().height(), ClipboardPreviewImageLayout::hasRecognisedText(m_item), m_state.ocrCollapsed());
}

void ClipboardPreviewImageSection::refresh()
{
    if (m_gif && m_gif->lastURL().isValid()) m_gif->update(m_gif->lastURL(), m_state.animationPaused());
    if (m_animationChip) {
        const bool paused = m_state.animationPaused();
        ClipboardPreviewButtons::setTextChip(m_animationChip, paused ? L("播放动图") : L("暂停动图"),
                                             paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    }
    if (m_ocrHeader) {
        static_cast<RecognisedTextToggle*>(m_ocrHeader->layout()->itemAt(0)->widget())->setCollapsed(m_state.ocrCollapsed());
        m_ocrText->setVisible(!m_state.ocrCollapsed());
    }
    layoutPicture();
}

void ClipboardPreviewImageSection::layoutPicture()
{
    const double ratio = ClipboardPreviewImageLayout::aspectRatio(m_item);
    const double width = contentsRect().width();
    const double height = std::max(0.0, std::min(maxPictureHeight(), width / ratio));
    m_frame->setFixedHeight(int(std::floor(height)));
}

void ClipboardPreviewImageSection::resizeEvent(QResizeEvent* event)
{
    ClipboardPreviewContentBox::resizeEvent(event);
    layoutPicture();
}
