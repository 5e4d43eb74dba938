#include "Clipboard/Previews/ClipboardHoverCard.h"

#include "ClipboardStore/ClipboardColorSwatch.h"
#include "ClipboardStore/ClipboardImageView.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* hoverCardLabel(const QString& text, const QFont& font, QColor colour, QWidget* parent, bool oneLine = true)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setWordWrap(!oneLine);
    if (oneLine) {
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    label->setText(text);
    return label;
}

QColor hoverCardTertiary(const QPalette& palette)
{
    QColor colour = Theme::primaryLabel(palette);
    colour.setAlphaF(0.3);
    return colour;
}

// One line, cut at the end when it does not fit.
QString hoverCardOneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

}  // namespace

HoverSelectableText::HoverSelectableText(std::function<void(const std::optional<QString>&)> onSelection, QWidget* parent)
    : ClipboardPreviewText(std::move(onSelection), parent)
{
    textView()->setFont(Theme::systemFont(12.5));
    textView()->setFrameShape(QFrame::NoFrame);
    textView()->viewport()->setAutoFillBackground(false);
    textView()->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    textView()->document()->setDocumentMargin(1);
    textView()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textView()->setFocusPolicy(Qt::ClickFocus);
}

ClipboardHoverCard::ClipboardHoverCard(ClipboardHoverPayload payload,
                                       std::function<void(const std::optional<QString>&)> onSelectionChange, QWidget* parent)
    : QWidget(parent), m_payload(std::move(payload)), m_onSelectionChange(std::move(onSelectionChange))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* background = new VisualEffect(VisualEffect::Material::popover, this);
    background->setObjectName(QStringLiteral("hoverCardBackground"));
    background->lower();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    build();
}

ClipboardHoverCard::Layout ClipboardHoverCard::layoutFor(const ClipboardHoverPayload& payload)
{
    const ClipboardItem& item = payload.item;
    if (item.masked.value_or(false)) return Layout::masked;
    if (item.colorInfo()) return Layout::colour;
    switch (item.kind) {
    case ClipboardItem::Kind::text: return Layout::text;
    case ClipboardItem::Kind::image: return Layout::image;
    case ClipboardItem::Kind::files: break;
    }
    if (payload.fileTextSnippet) return Layout::fileSnippet;
    if (item.isImageFilesOnly() && item.fileURLs && !item.fileURLs->isEmpty()) return Layout::imageFiles;
    return Layout::fileList;
}

void ClipboardHoverCard::setPayload(ClipboardHoverPayload payload)
{
    m_payload = std::move(payload);
    build();
}

void ClipboardHoverCard::build()
{
    const Layout next = layoutFor(m_payload);
    const ClipboardItem& item = m_payload.item;
    // The same text layout keeps its text view: the new text replaces the old, the selection resets.
    if (next == Layout::text && m_layout == Layout::text && m_text && m_content) {
        m_text->setOnSelection(m_onSelectionChange);
        m_text->setText(Text::prefix(item.text.value_or(QString()), textLimit));
        return;
    }
    m_layout = next;
    delete m_content;
    m_text = nullptr;
    m_content = new QWidget(this);
    static_cast<QVBoxLayout*>(QWidget::layout())->addWidget(m_content);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    const QPalette& palette = this->palette();
    const QColor secondary = Theme::secondaryLabel(palette);
    switch (m_layout) {
    case Layout::masked: {
        stack->setSpacing(6);
        stack->addStretch();
        auto* symbol = new QLabel(m_content);
        symbol->setPixmap(Symbol::pixmap(QStringLiteral("eye.slash"), 20, QFont::Normal, secondary, devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        stack->addWidget(symbol);
        QFont mono = Theme::systemFont(14);
        mono.setStyleHint(QFont::Monospace);
        mono.setFamily(QStringLiteral("monospace"));
        auto* dots = hoverCardLabel(QStringLiteral("••••••••"), mono, secondary, m_content);
        dots->setAlignment(Qt::AlignCenter);
        stack->addWidget(dots);
        auto* note = hoverCardLabel(L("内容已遮住"), Theme::caption(), hoverCardTertiary(palette), m_content);
        note->setAlignment(Qt::AlignCenter);
        stack->addWidget(note);
        stack->addStretch();
        break;
    }
    case Layout::colour: {
        stack->setSpacing(8);
        const ClipboardColorInfo colour = *item.colorInfo();
        auto* swatch = new ClipboardColorSwatch(colour, 7, 5, m_content);
        swatch->setFixedHeight(54);
        stack->addWidget(swatch);
        const std::vector<ClipboardColorInfo::Notation> notations = colour.notations();
        for (std::size_t i = 0; i < notations.size() && i < 3; ++i) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* label = hoverCardLabel(notations[i].label, Theme::caption(), secondary, m_content);
            label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            label->setFixedWidth(34);
            row->addWidget(label);
            QFont mono = Theme::systemFont(12);
            mono.setFamily(QStringLiteral("monospace"));
            row->addWidget(hoverCardLabel(notations[i].value, mono, Theme::primaryLabel(palette), m_content), 1);
            stack->addLayout(row);
        }
        stack->addStretch();
        break;
    }
    case Layout::text:
        m_text = new HoverSelectableText(m_onSelectionChange, m_content);
        m_text->setText(Text::prefix(item.text.value_or(QString()), textLimit));
        stack->addWidget(m_text);
        break;
    case Layout::image: {
        stack->setSpacing(6);
        if (m_payload.cache) stack->addWidget(new ClipboardImageView(m_payload.imageURL, *m_payload.cache, m_content), 1);
        if (item.imageWidth && item.imageHeight) {
            const bool gif = item.imageFile && item.imageFile->toLower().endsWith(QStringLiteral(".gif"));
            const QString width = QString::number(*item.imageWidth);
            const QString height = QString::number(*item.imageHeight);
            auto* size = hoverCardLabel(gif ? L("动图 %@×%@", width, height) : L("图片 %@×%@", width, height), Theme::caption(),
                                        secondary, m_content);
            size->setAlignment(Qt::AlignCenter);
            stack->addWidget(size);
        }
        break;
    }
    case Layout::fileSnippet: {
        stack->setSpacing(6);
        const QStringList names = item.fileNames();
        stack->addWidget(
            hoverCardLabel(hoverCardOneLine(names.value(0)), Theme::semibold(Theme::caption()), secondary, m_content));
        auto* divider = new QFrame(m_content);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette line = divider->palette();
        QColor lineColour = Theme::primaryLabel(palette);
        lineColour.setAlphaF(0.6 * 0.15);
        line.setColor(QPalette::Window, lineColour);
        divider->setPalette(line);
        stack->addWidget(divider);
        m_text = new HoverSelectableText(m_onSelectionChange, m_content);
        m_text->setText(*m_payload.fileTextSnippet);
        stack->addWidget(m_text, 1);
        break;
    }
    case Layout::imageFiles: {
        stack->setSpacing(6);
        if (m_payload.cache) stack->addWidget(new ClipboardImageView(item.fileURLs->front(), *m_payload.cache, m_content), 1);
        auto* names = hoverCardLabel(hoverCardOneLine(item.fileNames().mid(0, 3).join(QStringLiteral("、"))), Theme::caption(),
                                     secondary, m_content);
        names->setAlignment(Qt::AlignCenter);
        stack->addWidget(names);
        break;
    }
    case Layout::fileList: {
        auto* scroll = new QScrollArea(m_content);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // The scroll bar shows when the names do not fit (a bar with nothing to scroll is clutter).
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->viewport()->setAutoFillBackground(false);
        auto* list = hoverCardLabel(item.fileNames().mid(0, fileNameLimit).join(QLatin1Char('\n')), Theme::callout(),
                                    Theme::primaryLabel(palette), scroll, false);
        list->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->setWidget(list);
        // After setWidget, which makes the widget fill its background: the names stand on the card.
        list->setAutoFillBackground(false);
        stack->addWidget(scroll);
        break;
    }
    }
}

QStringList ClipboardHoverCard::labelTexts() const
{
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts.append(label->text());
    return texts;
}

void ClipboardHoverCard::resizeEvent(QResizeEvent*)
{
    if (auto* background = findChild<VisualEffect*>(QStringLiteral("hoverCardBackground"))) background->setGeometry(rect());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void ClipboardHoverCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = Theme::primaryLabel(palette());
    border.setAlphaF(0.14);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
