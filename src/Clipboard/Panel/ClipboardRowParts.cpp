#include "Clipboard/Panel/ClipboardRowParts.h"

#include "Clipboard/Panel/ClipboardRowHeightEstimator.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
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

// The lines, and each line laid out once as it is drawn: painting a row again, or another row
// with the same text, shapes nothing.
struct LineBreaks {
    int count = 0;  // 0 until known
    std::optional<QStringList> lines;
    std::shared_ptr<const TwoLineText::DrawnLines> drawn;
};

QHash<LineBreakKey, LineBreaks>& lineBreaks(const LineBreakKey& key)
{
    static QHash<LineBreakKey, LineBreaks> breaks;
    constexpr qsizetype bound = 1024;
    if (breaks.size() > bound && !breaks.contains(key)) breaks.clear();
    return breaks;
}

// A gauge for each font the texts are drawn in (few: the rows share theirs).
const TextWidthGauge& gaugeFor(const QFont& font, const QString& fontKey)
{
    static QHash<QString, std::shared_ptr<const TextWidthGauge>> gauges;
    auto found = gauges.constFind(fontKey);
    if (found == gauges.cend()) {
        if (gauges.size() >= 8) gauges.clear();
        found = gauges.insert(fontKey, std::make_shared<const TextWidthGauge>(font));
    }
    return **found;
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
    m_drawn.reset();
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
    m_drawn = known.drawn;
    return m_lines;
}

int TwoLineText::lineCountAt(int width) const
{
    // One line exactly when the whole text fits, which the advances of its characters mostly tell
    // without shaping it.
    if (m_text.isEmpty()) return 1;
    for (auto& [cachedWidth, count] : m_lineCounts)
        if (cachedWidth == width) return count;
    const LineBreakKey key{m_text, fontKey(), width};
    LineBreaks& known = lineBreaks(key)[key];
    if (known.count == 0) {
        if (width == m_linesWidth)
            known.count = int(m_lines.size());
        else
            known.count = gaugeFor(font(), fontKey()).width(m_text, width) <= width ? 1 : 2;
    }
    const int count = known.count;
    m_lineCounts[m_nextLineCount] = {width, count};
    m_nextLineCount = (m_nextLineCount + 1) % m_lineCounts.size();
    return count;
}

std::shared_ptr<const TwoLineText::DrawnLines> TwoLineText::drawnLines(const QPainter& painter) const
{
    const QStringList lines = linesAt(width());
    if (m_drawn && m_drawn->font == painter.font() && m_drawn->direction == painter.layoutDirection()) return m_drawn;
    // Laid out as QPainter::drawText lays out one left-aligned line, so what is drawn is the same.
    auto drawn = std::make_shared<DrawnLines>();
    drawn->font = painter.font();
    drawn->direction = painter.layoutDirection();
    for (QString line : lines) {
        for (QChar& c : line)
            if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
        auto layout = std::make_unique<QTextLayout>(line, drawn->font);
        layout->setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(drawn->direction);
        option.setAlignment(Qt::AlignLeft);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout->setTextOption(option);
        layout->beginLayout();
        if (!line.isEmpty()) {
            QTextLine only = layout->createLine();
            only.setLineWidth(0x01000000);
            only.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        drawn->layouts.push_back(std::move(layout));
    }
    m_drawn = drawn;
    const LineBreakKey key{m_text, fontKey(), width()};
    lineBreaks(key)[key].drawn = drawn;
    return drawn;
}

namespace {
// Marks that eliding keeps from the part of a text it cuts away.
bool holdsDirectionMarks(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x200E && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
}
}  // namespace

QStringList TwoLineText::computeLines(int width) const
{
    const QFontMetricsF metrics(font());
    if (m_text.isEmpty()) return {m_text};
    const TextWidthGauge& gauge = gaugeFor(font(), fontKey());
    // Shape only a prefix that spans the first line: as far as the advances of its characters
    // surely pass the width, else one that likely spans both lines (characters of at least
    // 0.4 em). It is widened when the line ends at its end, where the whole text could break
    // differently.
    const double em = font().pixelSize() > 0 ? font().pixelSize() : std::max(1.0, font().pointSizeF());
    const qsizetype past = gauge.charactersPast(m_text, width);
    for (qsizetype length = past > 0 ? past + 16 : qsizetype(2 * width / (0.4 * em)) + 16;; length *= 2) {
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
        const QString firstLine = text.left(firstLength).trimmed();
        // The second line is cut where its characters surely pass the width: eliding what lies
        // after gives the same line, unless that holds direction marks, which eliding keeps.
        const QStringView after = QStringView(m_text).mid(firstLength);
        const bool marks = holdsDirectionMarks(after);
        if (const qsizetype over = gauge.charactersPast(after, width); !marks && over > 0 && over + 8 < after.size()) {
            const QString part = after.left(over + 8).toString();
            const QString second = metrics.elidedText(part, Qt::ElideRight, width);
            if (second != part) return {firstLine, second};
        }
        // Else the whole rest when it is short or holds marks (a preview is short), or the rest
        // within the prefix.
        if (marks || after.size() <= 2 * length) return {firstLine, metrics.elidedText(after.toString(), Qt::ElideRight, width)};
        const QString rest = text.mid(firstLength);
        const QString second = metrics.elidedText(rest, Qt::ElideRight, width);
        // A cut rest that fits whole says nothing about the full rest.
        if (!whole && second == rest) continue;
        return {firstLine, second};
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
    const QFont& font = painter.font();
    // What drawText does with one line, without shaping it again; a painter set to right to left
    // (which turns the alignment), decorations and texts of several variants are left to it.
    const bool plain = painter.layoutDirection() != Qt::RightToLeft && !font.underline() && !font.strikeOut() && !font.overline()
                       && !m_text.contains(QChar(0x9c));
    if (!plain) {
        double y = 0;
        for (const QString& text : shownLines()) {
            painter.drawText(QRectF(0, y, width(), line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            y += line;
        }
        return;
    }
    const std::shared_ptr<const DrawnLines> drawn = drawnLines(painter);
    double y = 0;
    for (const std::unique_ptr<QTextLayout>& layout : drawn->layouts) {
        if (layout->lineCount() == 0) {
            y += line;
            continue;
        }
        const QTextLine only = layout->lineAt(0);
        const QRectF box(0, y, width(), line);
        const double height = only.ascent() + only.descent();  // unrounded, as drawText centres it
        const QRectF bounds(0, y + (line - height) / 2, only.naturalTextWidth(), height);
        const bool clip = !box.contains(bounds);
        if (clip) {
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
        }
        only.draw(&painter, QPointF(0, bounds.y()));
        if (clip) painter.restore();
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
