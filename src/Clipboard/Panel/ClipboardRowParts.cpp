#include "Clipboard/Panel/ClipboardRowParts.h"

#include "Shared/UI/Symbol.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

RowButton::RowButton(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent)
    : StyledButton(ChipButtonStyle{ButtonShape::rounded(6)}, QString(), parent), m_symbol(symbol)
{
    setIcon(Symbol::icon(symbol, 11, QFont::Medium));
    setIconSize(QSize(13, 13));
    setToolTip(help.toHtmlEscaped());
    setAccessibleName(help);
    setFixedSize(24, 24);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

VisualEffectBackground::VisualEffectBackground(QWidget* parent) : VisualEffect(Material::popover, parent) {}

TwoLineText::TwoLineText(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TwoLineText::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList TwoLineText::linesAt(int width) const
{
    const QFontMetricsF metrics(font());
    if (m_text.isEmpty() || metrics.horizontalAdvance(m_text) <= width) return {m_text};
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    const int firstLength = first.textLength();
    layout.endLayout();
    const QString rest = m_text.mid(firstLength);
    return {m_text.left(firstLength).trimmed(), metrics.elidedText(rest, Qt::ElideRight, width)};
}

QStringList TwoLineText::shownLines() const { return linesAt(width()); }

int TwoLineText::heightForWidth(int width) const
{
    return int(std::ceil(QFontMetricsF(font()).lineSpacing())) * int(linesAt(width).size());
}

QSize TwoLineText::sizeHint() const { return {200, heightForWidth(200)}; }
QSize TwoLineText::minimumSizeHint() const { return {0, heightForWidth(width())}; }

void TwoLineText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const double line = std::ceil(QFontMetricsF(font()).lineSpacing());
    double y = 0;
    for (const QString& text : shownLines()) {
        painter.drawText(QRectF(0, y, width(), line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        y += line;
    }
}
