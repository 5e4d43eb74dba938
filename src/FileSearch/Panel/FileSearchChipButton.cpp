#include "FileSearch/Panel/FileSearchChipButton.h"

#include "Platform/DesktopKeys.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int chipPadding = 7;
constexpr int chipSpacing = 4;
constexpr int chipSymbolSize = 11;

QFont chipKeyFont() { return Theme::systemFont(9); }
}  // namespace

FileSearchChipButton::FileSearchChipButton(QWidget* parent)
    : StyledButton(ChipButtonStyle{ButtonShape::rounded(6), false}, {}, parent)
{
    setFont(Theme::caption());
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) m_action();
    });
    connect(&hoverReader(), &HoverReader::amountChanged, this, qOverload<>(&QWidget::update));
}

QString FileSearchChipButton::helpText(const QString& title, const std::optional<QString>& key)
{
    return key ? title + QStringLiteral("  ") + *key : title;
}

void FileSearchChipButton::setContent(const Content& given)
{
    Content content = given;
    if (content.key) content.key = DesktopKeys::current().text(*content.key);
    if (content == m_content) return;
    m_content = content;
    setText(content.showTitle ? content.title : QString());
    const QString help = helpText(content.title, content.key);
    setToolTip(help.toHtmlEscaped());
    setAccessibleName(content.title);
    updateGeometry();
    update();
}

QSize FileSearchChipButton::sizeHint() const
{
    int width = chipSymbolSize;
    if (m_content.showTitle) width += chipSpacing + QFontMetrics(font()).horizontalAdvance(m_content.title);
    if (drawsKey()) width += chipSpacing + QFontMetrics(chipKeyFont()).horizontalAdvance(*m_content.key);
    return {std::max(26, width + 2 * chipPadding), 23};
}

void FileSearchChipButton::paintEvent(QPaintEvent*)
{
    const ButtonLook l = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (l.fill) p.fillPath(ButtonShape::rounded(6).path(QRectF(rect())), *l.fill);
    if (!isEnabled()) p.setOpacity(0.45);
    const QColor labelColour = l.labelColor.value_or(Theme::secondaryLabel(palette()));
    int x = (width() - sizeHint().width()) / 2 + chipPadding;
    const int middle = height() / 2;
    const QImage symbol = Symbol::image(m_content.symbol, chipSymbolSize, QFont::Medium, labelColour, devicePixelRatioF());
    p.drawImage(QRectF(x, middle - chipSymbolSize / 2.0, chipSymbolSize, chipSymbolSize), symbol);
    x += chipSymbolSize;
    if (m_content.showTitle) {
        x += chipSpacing;
        p.setFont(font());
        p.setPen(labelColour);
        const int w = QFontMetrics(font()).horizontalAdvance(m_content.title);
        p.drawText(QRect(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_content.title);
        x += w;
    }
    if (drawsKey()) {
        x += chipSpacing;
        p.setFont(chipKeyFont());
        p.setPen(Theme::secondaryLabel(palette()));
        const int w = QFontMetrics(chipKeyFont()).horizontalAdvance(*m_content.key);
        p.drawText(QRect(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, *m_content.key);
    }
}
