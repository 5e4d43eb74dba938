#include "Clipboard/Panel/ClipboardRowHeightEstimator.h"

#include "Clipboard/Panel/ClipboardRowRules.h"
#include "Shared/UI/Theme.h"

#include <cmath>

namespace {
double lineHeightOf(const QFont& font) { return std::ceil(QFontMetricsF(font).lineSpacing()); }
}  // namespace

QFont ClipboardRowHeightEstimator::bodyFont() { return Theme::font(Theme::TextStyle::body); }
QFont ClipboardRowHeightEstimator::noteFont() { return Theme::semibold(Theme::font(Theme::TextStyle::callout)); }
QFont ClipboardRowHeightEstimator::captionFont() { return Theme::font(Theme::TextStyle::caption); }

const ClipboardRowHeightEstimator& ClipboardRowHeightEstimator::shared()
{
    static const ClipboardRowHeightEstimator estimator;
    return estimator;
}

ClipboardRowHeightEstimator::ClipboardRowHeightEstimator()
    : m_bodyGauge(bodyFont()), m_bodyLineHeight(lineHeightOf(bodyFont())), m_noteLineHeight(lineHeightOf(noteFont())),
      m_captionLineHeight(QFontMetricsF(captionFont()).lineSpacing())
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
    return scaledCaptionLineHeight(m_captionLineHeight, size);
}

double ClipboardRowHeightEstimator::textBlockHeight(const QString& text, double maxWidth) const
{
    if (text.isEmpty()) return m_bodyLineHeight;
    const double box = maxWidth - 2;
    const double wide = bodyTextWidth(text, box);
    return wide <= box ? m_bodyLineHeight : 2 * m_bodyLineHeight;
}

double ClipboardRowHeightEstimator::bodyTextWidth(const QString& text, double limit) const
{
    return m_bodyGauge.width(text, limit);
}

TextWidthGauge::TextWidthGauge(const QFont& font) : m_metrics(font), m_advances(0x10000, -1.0f) { }

double TextWidthGauge::advance(char16_t c) const
{
    const bool simple = (c >= 0x20 && c < 0x0300) || (c >= 0x2010 && c <= 0x2027) || (c >= 0x3000 && c <= 0x3029)
                        || (c >= 0x3030 && c <= 0x3098) || (c >= 0x309B && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF)
                        || (c >= 0xFF01 && c <= 0xFF9D);
    if (!simple) return -1;
    float& advance = m_advances[c];
    if (advance < 0) advance = float(m_metrics.horizontalAdvance(QChar(c)));
    return advance;
}

qsizetype TextWidthGauge::charactersPast(QStringView text, double limit) const
{
    const double past = limit + slack(limit);
    double sum = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const double one = advance(text.at(at).unicode());
        if (one < 0) return -1;
        sum += one;
        if (sum > past) return at + 1;
    }
    return -1;
}

double TextWidthGauge::width(const QString& text, double limit) const
{
    // Sum the cached advances of single characters and stop once the sum is clearly past the
    // limit; a sum close to the limit, or a character that shapes with its neighbours, is measured
    // properly, so the one-or-two-lines answer agrees with measuring the whole line.
    const double slack = TextWidthGauge::slack(limit);
    double sum = 0;
    qsizetype at = 0;
    for (; at < text.size(); ++at) {
        const double one = advance(text.at(at).unicode());
        if (one < 0) break;
        sum += one;
        if (sum > limit + slack) return sum;
    }
    if (at == text.size() && sum < limit - slack) return sum;
    // Near the limit or not simple: measure growing prefixes and stop as soon as one is wider.
    for (qsizetype length = 32;; length *= 2) {
        if (length >= text.size()) return m_metrics.horizontalAdvance(text);
        const double prefix = m_metrics.horizontalAdvance(text.left(length));
        if (prefix > limit) return prefix;
    }
}

double ClipboardRowHeightEstimator::estimateHeight(const RowDescriptor& descriptor, double rowWidth, DynamicTypeSize size) const
{
    const ClipboardItem& item = descriptor.item;
    const double caption = captionLineHeight(size);
    double content = item.note ? m_noteLineHeight + 4 : 0;
    const double textWidth = std::max(40.0, rowWidth - 56);
    if (item.masked.value_or(false)) {
        content += m_bodyLineHeight;
    } else {
        switch (item.kind) {
        case ClipboardItem::Kind::text: content += textBlockHeight(descriptor.previewText, textWidth); break;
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
