#include "Clipboard/Panel/ClipboardRowHeightEstimator.h"

#include "Clipboard/Panel/ClipboardRowRules.h"

#include <QApplication>

#include <cmath>

QFont ClipboardRowHeightEstimator::pixelFont(int pixels, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

namespace {
double lineHeightOf(const QFont& font) { return std::ceil(QFontMetricsF(font).lineSpacing()); }
} // namespace

QFont ClipboardRowHeightEstimator::bodyFont() { return pixelFont(13); }
QFont ClipboardRowHeightEstimator::noteFont() { return pixelFont(12, QFont::DemiBold); }
QFont ClipboardRowHeightEstimator::captionFont() { return pixelFont(10); }

const ClipboardRowHeightEstimator& ClipboardRowHeightEstimator::shared()
{
    static const ClipboardRowHeightEstimator estimator;
    return estimator;
}

ClipboardRowHeightEstimator::ClipboardRowHeightEstimator()
    : m_bodyMetrics(bodyFont()), m_bodyLineHeight(lineHeightOf(bodyFont())), m_noteLineHeight(lineHeightOf(noteFont()))
{
}

double ClipboardRowHeightEstimator::factor(DynamicTypeSize size)
{
    switch (size) {
    case DynamicTypeSize::xSmall: return 0.85;
    case DynamicTypeSize::small: return 0.92;
    case DynamicTypeSize::medium:
    case DynamicTypeSize::large: return 1.0;
    case DynamicTypeSize::xLarge: return 1.1;
    case DynamicTypeSize::xxLarge: return 1.2;
    case DynamicTypeSize::xxxLarge: return 1.25;
    case DynamicTypeSize::accessibility1: return 1.35;
    case DynamicTypeSize::accessibility2: return 1.45;
    case DynamicTypeSize::accessibility3: return 1.55;
    case DynamicTypeSize::accessibility4: return 1.65;
    case DynamicTypeSize::accessibility5: return 1.75;
    }
    return 1.0;
}

double ClipboardRowHeightEstimator::scaledCaptionLineHeight(double rawLineHeight, DynamicTypeSize size)
{
    // A tiny tolerance keeps 15 × 1.1 = 16.500000000000004 from rounding up to 17.
    return std::ceil(std::ceil(rawLineHeight) * factor(size) - 1e-9);
}

double ClipboardRowHeightEstimator::captionLineHeight(DynamicTypeSize size) const
{
    return scaledCaptionLineHeight(QFontMetricsF(captionFont()).lineSpacing(), size);
}

double ClipboardRowHeightEstimator::textBlockHeight(const QString& text, double maxWidth) const
{
    if (text.isEmpty()) return m_bodyLineHeight;
    // Measure growing prefixes and stop as soon as one is wider than the box: a long preview
    // costs a few dozen characters of shaping, not four hundred.
    const double box = maxWidth - 2;
    for (qsizetype length = 32;; length *= 2) {
        if (length >= text.size()) return m_bodyMetrics.horizontalAdvance(text) <= box ? m_bodyLineHeight : 2 * m_bodyLineHeight;
        if (m_bodyMetrics.horizontalAdvance(text.left(length)) > box) return 2 * m_bodyLineHeight;
    }
}

double ClipboardRowHeightEstimator::estimateHeight(const RowDescriptor& descriptor, double rowWidth,
                                                   DynamicTypeSize size) const
{
    const ClipboardItem& item = descriptor.item;
    const double caption = captionLineHeight(size);
    double content = item.note ? m_noteLineHeight + 4 : 0;
    const double textWidth = std::max(40.0, rowWidth - 56);
    if (item.masked.value_or(false)) {
        content += m_bodyLineHeight;
    } else {
        switch (item.kind) {
        case ClipboardItem::Kind::text:
            content += textBlockHeight(descriptor.previewText, textWidth);
            break;
        case ClipboardItem::Kind::image:
            content += ClipboardRowRules::thumbnailSize(item).height();
            if (descriptor.matchedImageLine) content += 4 + caption;
            break;
        case ClipboardItem::Kind::files:
            content += item.isImageFilesOnly() ? 60 + caption : textBlockHeight(descriptor.previewText, textWidth);
            break;
        }
    }
    double height = std::ceil(content + 28 + 16);
    if (descriptor.groupTitle) height += caption + 1 + (descriptor.logicalIndex == 0 ? 2 : 10) + 4;
    return height;
}
