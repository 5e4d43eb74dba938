#include "Clipboard/Panel/ClipboardRowParts.h"

#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace {

// How texts break into lines, shared by every row: a row that shows a text another row showed
// (the same rows come back as a query is typed and taken back) shapes nothing again. Main thread
// only, as widgets are; emptied whole when it grows past its bound.
struct LineBreakKey {
    QString text;
    QString font;
    int width;
    bool operator==(const LineBreakKey&) const = default;
};
size_t qHash(const LineBreakKey& key, size_t seed = 0) noexcept { return qHashMulti(seed, key.text, key.font, key.width); }

struct LineBreaks {
    int count = 0;  // 0 until known
    std::optional<QStringList> lines;
};

QHash<LineBreakKey, LineBreaks>& lineBreaks(const LineBreakKey& key)
{
    static QHash<LineBreakKey, LineBreaks> breaks;
    constexpr qsizetype bound = 1024;
    if (breaks.size() > bound && !breaks.contains(key)) breaks.clear();
    return breaks;
}

}  // namespace

RowButton::RowButton(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent)
    : StyledButton(ChipButtonStyle{ButtonShape::rounded(6)}, QString(), parent)
{
    setSymbol(symbol, help);
    setIconSize(QSize(13, 13));
    setFixedSize(24, 24);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void RowButton::setSymbol(const QString& symbol, const QString& help)
{
    if (symbol != m_symbol) {
        m_symbol = symbol;
        setIcon(Symbol::icon(symbol, 11, QFont::Medium));
    }
    if (help != accessibleName()) {
        setToolTip(help.toHtmlEscaped());
        setAccessibleName(help);
    }
}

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
    forgetLines();
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TwoLineText::forgetLines()
{
    m_linesWidth = -1;
    m_lineCounts.fill({-1, 0});
    m_fontKey.clear();
}

const QString& TwoLineText::fontKey() const
{
    if (m_fontKey.isEmpty()) m_fontKey = font().key();
    return m_fontKey;
}

void TwoLineText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) forgetLines();
    QWidget::changeEvent(event);
}

QStringList TwoLineText::linesAt(int width) const
{
    // Painting asks for the same width again and again: keep the last answer.
    if (width == m_linesWidth) return m_lines;
    const LineBreakKey key{m_text, fontKey(), width};
    LineBreaks& known = lineBreaks(key)[key];
    if (!known.lines) known.lines = computeLines(width);
    m_lines = *known.lines;
    m_linesWidth = width;
    return m_lines;
}

int TwoLineText::lineCountAt(int width) const
{
    // One line exactly when the whole text fits; measuring growing prefixes stops as soon as one
    // is wider, so a long text costs a few dozen characters, not all of them.
    if (m_text.isEmpty()) return 1;
    for (auto& [cachedWidth, count] : m_lineCounts)
        if (cachedWidth == width) return count;
    const LineBreakKey key{m_text, fontKey(), width};
    LineBreaks& known = lineBreaks(key)[key];
    if (known.count == 0) {
        const QFontMetricsF metrics(font());
        for (qsizetype length = 32; known.count == 0; length *= 2) {
            if (length >= m_text.size())
                known.count = metrics.horizontalAdvance(m_text) <= width ? 1 : 2;
            else if (metrics.horizontalAdvance(m_text.left(length)) > width)
                known.count = 2;
        }
    }
    const int count = known.count;
    m_lineCounts[m_nextLineCount] = {width, count};
    m_nextLineCount = (m_nextLineCount + 1) % m_lineCounts.size();
    return count;
}

QStringList TwoLineText::computeLines(int width) const
{
    const QFontMetricsF metrics(font());
    if (m_text.isEmpty()) return {m_text};
    // Shape only a prefix that likely spans both lines (characters of at least 0.4 em); it is
    // widened when a line ends at its end, where the whole text could break differently.
    const double em = font().pixelSize() > 0 ? font().pixelSize() : std::max(1.0, font().pointSizeF());
    for (qsizetype length = qsizetype(2 * width / (0.4 * em)) + 16;; length *= 2) {
        const bool whole = length >= m_text.size();
        const QString text = whole ? m_text : m_text.left(length);
        if (whole && metrics.horizontalAdvance(text) <= width) return {m_text};
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(width);
        const int firstLength = first.textLength();
        layout.endLayout();
        if (!whole && firstLength >= text.size()) continue;
        const QString rest = text.mid(firstLength);
        const QString second = metrics.elidedText(rest, Qt::ElideRight, width);
        // A cut rest that fits whole says nothing about the full rest.
        if (!whole && second == rest) continue;
        return {text.left(firstLength).trimmed(), second};
    }
}

QStringList TwoLineText::shownLines() const { return linesAt(width()); }

int TwoLineText::heightForWidth(int width) const
{
    return int(std::ceil(QFontMetricsF(font()).lineSpacing())) * lineCountAt(width);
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

QColor noteTint(ClipboardNoteColor color, const QPalette& palette)
{
    switch (color.value()) {
    case ClipboardNoteColor::red: return Theme::tint(Theme::Tint::red, palette);
    case ClipboardNoteColor::orange: return Theme::tint(Theme::Tint::orange, palette);
    case ClipboardNoteColor::yellow: return QColor(0xff, 0xcc, 0x00);
    case ClipboardNoteColor::green: return Theme::tint(Theme::Tint::green, palette);
    case ClipboardNoteColor::blue: return Theme::tint(Theme::Tint::blue, palette);
    case ClipboardNoteColor::purple: return Theme::tint(Theme::Tint::purple, palette);
    case ClipboardNoteColor::gray: return Theme::secondaryLabel(palette);
    }
    return Theme::secondaryLabel(palette);
}
