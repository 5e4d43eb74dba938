#pragma once

#include "Clipboard/Previews/ClipboardPreviewContentBox.h"
#include "ClipboardStore/ClipboardColorInfo.h"

#include <QAbstractButton>

#include <functional>

class QLabel;
class ClipboardColorSwatch;

// One notation of a colour as a button: its label, its value on one line and a copy symbol, over a
// light rounded fill. A click copies only that value.
class ClipboardColorNotationButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ClipboardColorNotationButton(ClipboardColorInfo::Notation notation, QWidget* parent = nullptr);
    const ClipboardColorInfo::Notation& notation() const { return m_notation; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClipboardColorInfo::Notation m_notation;
};

// The preview of a text that reads as a colour: a swatch 68 points high, one button per notation
// (HEX, RGB, HSL, and ARGB for a translucent colour) that hands its value to `onCopyRawText`, a
// divider and the item's own text, selectable. Scrolls inside the content box.
class ClipboardPreviewColorSection : public ClipboardPreviewContentBox {
    Q_OBJECT
public:
    static constexpr int swatchHeight = 68;

    ClipboardPreviewColorSection(const ClipboardColorInfo& color, const QString& text,
                                 std::function<void(const QString&)> onCopyRawText, QWidget* parent = nullptr);

    const std::vector<ClipboardColorNotationButton*>& rows() const { return m_rows; }
    ClipboardColorSwatch* swatch() const { return m_swatch; }
    QLabel* textLabel() const { return m_text; }

private:
    std::vector<ClipboardColorNotationButton*> m_rows;
    ClipboardColorSwatch* m_swatch;
    QLabel* m_text;
};
