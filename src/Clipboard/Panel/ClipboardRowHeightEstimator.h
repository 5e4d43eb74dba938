#pragma once

#include "Clipboard/Panel/ClipboardHistoryRecords.h"

#include <QFont>
#include <QFontMetricsF>

#include <vector>

// Whether texts fit a width in one font, mostly without shaping them: the advances of single
// characters are kept, and only a sum too close to the width to tell, or a character that shapes
// with its neighbours, has the text measured.
class TextWidthGauge {
public:
    explicit TextWidthGauge(const QFont& font);

    // The width of `text`, exact where it is near `limit`; past it, any value above `limit`.
    double width(const QString& text, double limit) const;
    // How many characters from the start surely make the text wider than `limit`, told by their
    // advances alone; -1 when the advances cannot tell (the text is narrower, or holds a character
    // that shapes with its neighbours before it passes `limit`).
    qsizetype charactersPast(QStringView text, double limit) const;

private:
    static double slack(double limit) { return 0.08 * limit + 4; }
    // The advance of a character that shapes on its own; -1 for any other.
    double advance(char16_t c) const;
    QFontMetricsF m_metrics;
    // Advances of single UTF-16 units, filled on first use (-1: not yet).
    mutable std::vector<float> m_advances;
};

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
    TextWidthGauge m_bodyGauge;
    double m_bodyLineHeight;
    double m_noteLineHeight;
    double m_captionLineHeight;
};
