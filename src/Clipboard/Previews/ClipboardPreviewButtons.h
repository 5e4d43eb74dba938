#pragma once

#include <QFont>
#include <QString>

class StyledButton;
class QWidget;

// The small buttons of the preview pane, all chips on a rounded rectangle of radius 6.
namespace ClipboardPreviewButtons {

// A symbol alone in a square chip of `side` points, with its help text and accessibility label.
StyledButton* symbolChip(const QString& symbol, double symbolSize, QFont::Weight weight, int side, const QString& help,
                         const QString& accessibleName, QWidget* parent);
// A caption-sized label with an optional symbol.
StyledButton* textChip(const QString& title, const QString& symbol, QWidget* parent);
// Gives a chip made by textChip() a new title and symbol.
void setTextChip(StyledButton* chip, const QString& title, const QString& symbol);

}  // namespace ClipboardPreviewButtons
