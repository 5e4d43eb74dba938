#pragma once

#include "ClipboardStore/ClipboardNoteColor.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/VisualEffect.h"
#include "Shared/UI/VisualEffectBackground.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

// The small square symbol button of a row's hover actions: the symbol at 11 pt medium in a
// 24 × 24 chip with a 6 pt corner; the help text is also its accessible name.
class RowButton : public StyledButton {
    Q_OBJECT
public:
    RowButton(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    // A new symbol and help text (the help is also the accessible name).
    void setSymbol(const QString& symbol, const QString& help);
    QSize sizeHint() const override { return {24, 24}; }

private:
    QString m_symbol;
};

// Text of up to two lines, cut with an ellipsis at the end of the second; one line when it fits.
// Drawn as plain text.
class TwoLineText : public QWidget {
    Q_OBJECT
public:
    // The lines laid out for drawing, in the painter's font and direction.
    struct DrawnLines {
        QFont font;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        std::vector<std::unique_ptr<QTextLayout>> layouts;
    };

    explicit TwoLineText(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesAt(int width) const;
    QStringList computeLines(int width) const;
    // 1 or 2, by whether the text fits `width`; layouts ask for a few widths, each kept.
    int lineCountAt(int width) const;
    std::shared_ptr<const DrawnLines> drawnLines(const QPainter& painter) const;
    void forgetLines();
    // The font as the shared line breaks know it.
    const QString& fontKey() const;
    QString m_text;
    mutable QString m_fontKey;
    mutable int m_linesWidth = -1;
    mutable QStringList m_lines;
    mutable std::array<std::pair<int, int>, 4> m_lineCounts{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
    mutable std::size_t m_nextLineCount = 0;
    mutable std::shared_ptr<const DrawnLines> m_drawn;
};

// The colour a note is drawn in: its tint in the palette's light or dark scheme.
QColor noteTint(ClipboardNoteColor color, const QPalette& palette);
