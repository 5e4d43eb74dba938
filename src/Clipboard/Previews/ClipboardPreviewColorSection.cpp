#include "Clipboard/Previews/ClipboardPreviewColorSection.h"

#include "ClipboardStore/ClipboardColorSwatch.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int notationLabelWidth = 44;
constexpr int notationPaddingH = 8;
constexpr int notationPaddingV = 6;
constexpr int notationSpacing = 8;
constexpr double notationSymbolSize = 11;

QFont notationValueFont()
{
    QFont font = Theme::systemFont(12.5);
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("monospace")});
    return font;
}

// A thin line in the text colour at half the opacity of a standard divider.
class ColorSectionDivider : public QWidget {
public:
    explicit ColorSectionDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = Theme::primaryLabel(palette());
        line.setAlphaF(0.12f * 0.5f);
        painter.fillRect(rect(), line);
    }
};

}  // namespace

ClipboardColorNotationButton::ClipboardColorNotationButton(ClipboardColorInfo::Notation notation, QWidget* parent)
    : QAbstractButton(parent), m_notation(std::move(notation))
{
    setToolTip(L("点击复制 %@", m_notation.value));
    setAccessibleName(m_notation.label + QLatin1Char(' ') + m_notation.value);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ClipboardColorNotationButton::sizeHint() const
{
    const int line = std::max(QFontMetrics(Theme::semibold(Theme::caption())).height(),
                              QFontMetrics(notationValueFont()).height());
    const int width = notationPaddingH * 2 + notationLabelWidth + notationSpacing
                      + QFontMetrics(notationValueFont()).horizontalAdvance(m_notation.value) + 4 + notationSpacing
                      + int(notationSymbolSize);
    return {width, line + 2 * notationPaddingV};
}

QSize ClipboardColorNotationButton::minimumSizeHint() const
{
    return {notationPaddingH * 2 + notationLabelWidth + 2 * notationSpacing + int(notationSymbolSize) + 8, sizeHint().height()};
}

void ClipboardColorNotationButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::primaryLabel(palette());
    fill.setAlphaF(isDown() ? 0.09f : 0.045f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, fill);

    const QRect inner = rect().adjusted(notationPaddingH, notationPaddingV, -notationPaddingH, -notationPaddingV);
    const QColor secondary = Theme::secondaryLabel(palette());
    painter.setFont(Theme::semibold(Theme::caption()));
    painter.setPen(secondary);
    painter.drawText(QRect(inner.left(), inner.top(), notationLabelWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_notation.label);

    const int symbolLeft = inner.right() + 1 - int(notationSymbolSize);
    const int valueLeft = inner.left() + notationLabelWidth + notationSpacing;
    const QRect valueRect(valueLeft, inner.top(), std::max(0, symbolLeft - notationSpacing - 4 - valueLeft), inner.height());
    painter.setFont(notationValueFont());
    painter.setPen(Theme::primaryLabel(palette()));
    const QString value = QFontMetrics(notationValueFont()).elidedText(m_notation.value, Qt::ElideRight, valueRect.width());
    painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, value);

    const QPixmap symbol = Symbol::pixmap(QStringLiteral("doc.on.doc"), notationSymbolSize, QFont::Normal, secondary,
                                          devicePixelRatioF());
    painter.drawPixmap(QPointF(symbolLeft, inner.center().y() - notationSymbolSize / 2 + 0.5), symbol);
}

ClipboardPreviewColorSection::ClipboardPreviewColorSection(const ClipboardColorInfo& color, const QString& text,
                                                           std::function<void(const QString&)> onCopyRawText, QWidget* parent)
    : ClipboardPreviewContentBox(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    m_swatch = new ClipboardColorSwatch(color, 8, 7, content);
    m_swatch->setFixedHeight(swatchHeight);
    stack->addWidget(m_swatch);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    for (const ClipboardColorInfo::Notation& notation : color.notations()) {
        auto* row = new ClipboardColorNotationButton(notation, content);
        const QString value = notation.value;
        connect(row, &QAbstractButton::clicked, this, [onCopyRawText, value] {
            if (onCopyRawText) onCopyRawText(value);
        });
        rows->addWidget(row);
        m_rows.push_back(row);
    }
    stack->addLayout(rows);
    stack->addWidget(new ColorSectionDivider(content));

    m_text = new QLabel(text, content);
    m_text->setFont(Theme::caption());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette secondary = m_text->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    m_text->setPalette(secondary);
    stack->addWidget(m_text);
    stack->addStretch(1);
    scroll->setWidget(content);
}
