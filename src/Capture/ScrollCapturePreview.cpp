#include "Capture/ScrollCapturePreview.h"

#include "Capture/CaptureActionButton.h"
#include "Capture/CaptureImageViewport.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>

namespace {

constexpr int footerPadding = 12;
constexpr int footerSpacing = 10;
constexpr int levelSpacing = 8;
constexpr int groupSpacing = 6;
constexpr int stripSpacing = 8;
constexpr int stripDividerHeight = 16;
constexpr int noticeSymbolSize = 13;
constexpr int noticeSpacing = 6;

QLabel* previewPlainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Theme::secondaryLabel(pal));
    label->setPalette(pal);
    return label;
}

}  // namespace

ScrollCapturePreview::ScrollCapturePreview(QImage image, std::optional<QString> message, double position,
                                           std::function<void(CaptureImageViewport*)> attach, Actions actions, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    const int pixelWidth = image.width();
    const int pixelHeight = image.height();
    m_imageArea = ScrollPreviewImage{std::move(image), position, std::move(attach)}.makeView(this);
    m_imageArea->setAccessibleName(L("长截图预览"));
    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setForegroundRole(QPalette::Mid);

    if (message) {
        m_noticeSymbol = new QLabel(this);
        m_noticeSymbol->setPixmap(Symbol::pixmap(QStringLiteral("info.circle"), noticeSymbolSize, QFont::Normal,
                                                 Theme::secondaryLabel(palette()), devicePixelRatioF()));
        m_noticeSymbol->setAccessibleName(QString());
        m_noticeText = previewPlainLabel(*message, Theme::callout(), this);
        m_noticeText->setWordWrap(true);
    }
    m_dimensions = previewPlainLabel(L("%lld × %lld px", pixelWidth, pixelHeight), Theme::monospacedDigits(Theme::caption()),
                                     this);

    m_buttons[0] = new CaptureActionButton(L("标注"), QStringLiteral("pencil"), false, std::move(actions.edit), this);
    m_buttons[1] = new CaptureActionButton(L("贴到屏幕"), QStringLiteral("pin"), false, std::move(actions.pin), this);
    m_buttons[2] = new CaptureActionButton(L("保存 PNG…"), QStringLiteral("square.and.arrow.down"), false,
                                           std::move(actions.save), this);
    m_buttons[3] = new CaptureActionButton(L("复制图片"), QStringLiteral("doc.on.doc"), true, std::move(actions.copy), this);
    m_stripDivider = new QFrame(this);
    m_stripDivider->setFrameShape(QFrame::VLine);
    m_stripDivider->setFrameShadow(QFrame::Plain);
    m_stripDivider->setForegroundRole(QPalette::Mid);

    setFocusPolicy(Qt::StrongFocus);
    layoutContent();
}

int ScrollCapturePreview::editGroupWidth() const
{
    return m_buttons[0]->sizeHint().width() + groupSpacing + m_buttons[1]->sizeHint().width();
}

int ScrollCapturePreview::exportGroupWidth() const
{
    return m_buttons[2]->sizeHint().width() + groupSpacing + m_buttons[3]->sizeHint().width();
}

int ScrollCapturePreview::stripWidth() const { return editGroupWidth() + stripSpacing + 1 + stripSpacing + exportGroupWidth(); }

ScrollCapturePreview::Arrangement ScrollCapturePreview::arrangementFor(int width) const
{
    const int available = width - 2 * footerPadding;
    const int dims = m_dimensions->sizeHint().width();
    if (dims + footerSpacing + stripWidth() <= available) return Arrangement::row;
    if (std::max(dims, stripWidth()) <= available) return Arrangement::twoLevels;
    return Arrangement::threeLevels;
}

int ScrollCapturePreview::noticeHeight(int width) const
{
    if (!m_noticeText) return 0;
    const int textWidth = std::max(1, width - 2 * footerPadding - noticeSymbolSize - noticeSpacing);
    return std::max(noticeSymbolSize, m_noticeText->heightForWidth(textWidth));
}

int ScrollCapturePreview::footerHeight(int width) const
{
    const int dims = m_dimensions->sizeHint().height();
    const int buttons = m_buttons[0]->sizeHint().height();
    int height = 2 * footerPadding;
    if (m_noticeText) height += noticeHeight(width) + footerSpacing;
    switch (arrangementFor(width)) {
    case Arrangement::row: height += std::max(dims, buttons); break;
    case Arrangement::twoLevels: height += dims + levelSpacing + buttons; break;
    case Arrangement::threeLevels: height += dims + 2 * levelSpacing + 2 * buttons; break;
    }
    return height;
}

QSize ScrollCapturePreview::sizeHint() const { return {660, 680}; }

void ScrollCapturePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void ScrollCapturePreview::layoutContent()
{
    const int W = width();
    const int F = footerHeight(W);
    const int imageHeight = std::max(0, height() - F - 1);
    m_imageArea->setGeometry(0, 0, W, imageHeight);
    m_divider->setGeometry(0, imageHeight, W, 1);

    int y = imageHeight + 1 + footerPadding;
    const int left = footerPadding;
    if (m_noticeText) {
        const int h = noticeHeight(W);
        m_noticeSymbol->setGeometry(left, y + 1, noticeSymbolSize, noticeSymbolSize);
        m_noticeText->setGeometry(left + noticeSymbolSize + noticeSpacing, y,
                                  std::max(1, W - 2 * footerPadding - noticeSymbolSize - noticeSpacing), h);
        y += h + footerSpacing;
    }
    const QSize dims = m_dimensions->sizeHint();
    const int buttonHeight = m_buttons[0]->sizeHint().height();
    // Places a group of two buttons from x, returns the x after it.
    const auto placeGroup = [&](int first, int x, int top) {
        for (int i = first; i < first + 2; ++i) {
            const QSize s = m_buttons[std::size_t(i)]->sizeHint();
            m_buttons[std::size_t(i)]->setGeometry(x, top, s.width(), s.height());
            x += s.width() + (i == first ? groupSpacing : 0);
        }
        return x;
    };
    const auto placeStrip = [&](int x, int top) {
        x = placeGroup(0, x, top) + stripSpacing;
        m_stripDivider->setGeometry(x, top + (buttonHeight - stripDividerHeight) / 2, 1, stripDividerHeight);
        m_stripDivider->show();
        placeGroup(2, x + 1 + stripSpacing, top);
    };
    switch (arrangementFor(W)) {
    case Arrangement::row: {
        const int rowHeight = std::max(dims.height(), buttonHeight);
        m_dimensions->setGeometry(left, y + (rowHeight - dims.height()) / 2, dims.width(), dims.height());
        placeStrip(W - footerPadding - stripWidth(), y + (rowHeight - buttonHeight) / 2);
        break;
    }
    case Arrangement::twoLevels:
        m_dimensions->setGeometry(left, y, dims.width(), dims.height());
        placeStrip(left, y + dims.height() + levelSpacing);
        break;
    case Arrangement::threeLevels:
        m_dimensions->setGeometry(left, y, dims.width(), dims.height());
        y += dims.height() + levelSpacing;
        placeGroup(0, left, y);
        placeGroup(2, left, y + buttonHeight + levelSpacing);
        m_stripDivider->hide();
        break;
    }
}

void ScrollCapturePreview::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter copy: the copy button is the default one.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_buttons[3]->isEnabled()) m_buttons[3]->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
