#pragma once

#include "Clipboard/Panel/ClipboardHistoryRecords.h"

#include <QFont>
#include <QFontMetricsF>

#include <vector>

// The fixed height estimate of a history row that was never laid out: at most one single-line
// text measurement and no layout. Fonts are sized in logical pixels, so the arithmetic holds at
// any screen density. One shared instance, made on first use.
class ClipboardRowHeightEstimator {
public:
    static const ClipboardRowHeightEstimator& shared();

    ClipboardRowHeightEstimator();

    double estimateHeight(const RowDescriptor& descriptor, double rowWidth, DynamicTypeSize size) const;
    double captionLineHeight(DynamicTypeSize size) const;
    // One body line, or two when the text does not fit `maxWidth` − 2 on one line.
    double textBlockHeight(const QString& text, double maxWidth) const;
    // The width of `text` in the body font, exact up to `limit`; past it, any value above `limit`.
    double bodyTextWidth(const QString& text, double limit) const;

    // ceil(ceil(raw) × the size's factor).
    static double scaledCaptionLineHeight(double rawLineHeight, DynamicTypeSize size);
    static double factor(DynamicTypeSize size);

    // The row fonts: body, note (callout semibold) and caption text styles.
    static QFont bodyFont();
    static QFont noteFont();
    static QFont captionFont();

    double bodyLineHeight() const { return m_bodyLineHeight; }
    double noteLineHeight() const { return m_noteLineHeight; }

private:
    QFontMetricsF m_bodyMetrics;
    double m_bodyLineHeight;
    double m_noteLineHeight;
    double m_captionLineHeight;
    // Advances of single UTF-16 units in the body font, filled on first use (-1: not yet).
    mutable std::vector<float> m_advances;
};
