#include "Capture/CaptureTextLayout.h"

#include "Capture/CaptureCache.h"

#include <QChar>
#include <QFontDatabase>
#include <QPainter>
#include <QPen>
#include <QPainterPath>
#include <QPointF>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

std::atomic<int> textMeasurements{0};

CaptureCache<Size>& textSizeCache()
{
    static CaptureCache<Size> cache(128);
    return cache;
}

// The glyph bounds of badge numbers by "size|number": measured once, as the badge's bounds are asked
// for on every pointer move.
CaptureCache<QRectF>& glyphBoundsCache()
{
    static CaptureCache<QRectF> cache(128);
    return cache;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x2028 || u == 0x2029 || u == 0x0085;
}

// The text cut into its lines at the line-breaking characters (CR LF is one break).
std::vector<QString> paragraphsOf(const QString& text)
{
    std::vector<QString> paragraphs;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isLineBreak(c)) {
            current.append(c);
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        paragraphs.push_back(current);
        current.clear();
    }
    paragraphs.push_back(current);
    return paragraphs;
}

// A text laid out `width` wide, one layout per line of the text, lines placed downwards from 0.
struct TextBlock {
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    double width = 0;  // the widest line's natural width
    double height = 0;  // down to the last line's bottom
};

TextBlock layOut(const QString& text, const QFont& font, double width, Qt::Alignment alignment)
{
    TextBlock block;
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = 0;
    for (const QString& paragraph : paragraphsOf(text)) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            block.width = std::max(block.width, double(line.naturalTextWidth()));
        }
        layout->endLayout();
        block.layouts.push_back(std::move(layout));
    }
    block.height = y;
    return block;
}

Qt::Alignment qtAlignment(AnnotationTextFormat::Alignment alignment)
{
    switch (alignment.value()) {
    case AnnotationTextFormat::Alignment::center: return Qt::AlignHCenter;
    case AnnotationTextFormat::Alignment::right: return Qt::AlignRight;
    case AnnotationTextFormat::Alignment::left: break;
    }
    return Qt::AlignLeft;
}

bool isBoldText(const CaptureMark& mark) { return mark.kind == CaptureMark::Kind::text && mark.textFormat.bold; }

QPainterPath numberPath(const CaptureMark& mark)
{
    QPainterPath path;
    path.addText(0, 0, CaptureTextLayout::font(CaptureTextLayout::lettering(mark).size.fontSize(), false),
                 QString::number(mark.number));
    return path;
}

}  // namespace

namespace CaptureTextLayout {

QFont font(double pixelSize, bool bold)
{
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

AnnotationLettering lettering(const CaptureMark& mark)
{
    if (mark.letteringStyle) return *mark.letteringStyle;
    return {mark.kind == CaptureMark::Kind::number ? AnnotationColor::red : AnnotationColor::black,
            AnnotationLettering::Size::regular};
}

double layoutWidth(const CaptureMark& mark) { return std::max(mark.end.x - mark.start.x - 10, 1.0); }

QString measureKey(int size, bool bold, double width, const QString& text)
{
    return QStringLiteral("%1|%2|%3|").arg(size).arg(bold ? 1 : 0).arg(qint64(std::round(width * 10))) + text;
}

Size measuredSize(const QString& text, int size, bool bold, double width)
{
    const QString key = measureKey(size, bold, width, text);
    if (const std::optional<Size> cached = textSizeCache().object(key)) return *cached;
    ++textMeasurements;
    Size measured;
    if (!text.isEmpty()) {
        const QString copy = isLineBreak(text.back()) ? text + u' ' : text;
        const TextBlock block = layOut(copy, font(size, bold), width, Qt::AlignLeft);
        measured = {block.width, block.height};
    }
    textSizeCache().setObject(key, measured);
    return measured;
}

Rect textBounds(const CaptureMark& mark)
{
    const AnnotationLettering style = lettering(mark);
    const double w = layoutWidth(mark);
    const Size measured = measuredSize(mark.text, style.size.rawValue(), isBoldText(mark), w);
    const double h = std::max(std::ceil(style.size.minimumLineHeight()), std::ceil(measured.height) + 2) + 6;
    const bool fullWidth = mark.hasFixedTextWidth || mark.textFormat.alignment != AnnotationTextFormat::Alignment::left;
    const double boxWidth = (fullWidth ? w : std::min(std::ceil(measured.width) + 1, w)) + 10;
    return {mark.start.x, mark.start.y - h, boxWidth, h};
}

void drawText(QPainter& painter, const CaptureMark& mark)
{
    const AnnotationLettering style = lettering(mark);
    const Rect box = textBounds(mark);
    painter.save();
    if (mark.textFormat.showsBackground) {
        QPainterPath background;
        background.setFillRule(Qt::WindingFill);
        background.addRoundedRect(box.toQRectF(), 3, 3);
        painter.fillPath(background, style.color.contrastingInk());
    }
    // The text is laid out downwards from the box's top, flipped locally so the glyphs stand upright.
    const TextBlock block = layOut(mark.text, font(style.size.fontSize(), isBoldText(mark)), layoutWidth(mark),
                                   qtAlignment(mark.textFormat.alignment));
    painter.translate(box.minX() + 5, box.maxY() - 3);
    painter.scale(1, -1);
    painter.setPen(style.color.color());
    for (const std::unique_ptr<QTextLayout>& layout : block.layouts) layout->draw(&painter, QPointF(0, 0));
    painter.restore();
}

QRectF numberGlyphBounds(const CaptureMark& mark)
{
    const QString key = QStringLiteral("%1|%2").arg(lettering(mark).size.rawValue()).arg(mark.number);
    if (const std::optional<QRectF> cached = glyphBoundsCache().object(key)) return *cached;
    const QRectF bounds = numberPath(mark).boundingRect();
    glyphBoundsCache().setObject(key, bounds);
    return bounds;
}

Rect badgeBounds(const CaptureMark& mark)
{
    const AnnotationLettering style = lettering(mark);
    const double h = std::ceil(style.size.badgeHeight());
    const double w = std::max(h, std::ceil(numberGlyphBounds(mark).width() + style.size.badgePadding()));
    return {mark.start.x - w / 2, mark.start.y - h / 2, w, h};
}

void drawBadge(QPainter& painter, const CaptureMark& mark)
{
    const AnnotationLettering style = lettering(mark);
    const Rect badge = badgeBounds(mark);
    const QColor ink = style.color.contrastingInk();
    painter.save();
    QPainterPath pill;
    pill.setFillRule(Qt::WindingFill);
    pill.addRoundedRect(badge.toQRectF(), badge.height() / 2, badge.height() / 2);
    painter.fillPath(pill, style.color.color());
    QPen outline(ink, 1.5);
    outline.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(pill, outline);
    const QPainterPath glyphs = numberPath(mark);
    const QRectF glyphBounds = glyphs.boundingRect();
    painter.translate(badge.midX(), badge.midY());
    painter.scale(1, -1);
    painter.translate(-glyphBounds.center());
    painter.fillPath(glyphs, ink);
    painter.restore();
}

int measurementCount() { return textMeasurements.load(); }

}  // namespace CaptureTextLayout
