#include "Clipboard/Previews/ClipboardPreviewButtons.h"

#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

StyledButton* ClipboardPreviewButtons::symbolChip(const QString& symbol, double symbolSize, QFont::Weight weight, int side,
                                                  const QString& help, const QString& accessibleName, QWidget* parent)
{
    auto* button = new StyledButton(ChipButtonStyle{ButtonShape::rounded(6), false}, QString(), parent);
    button->setIcon(Symbol::icon(symbol, symbolSize, weight));
    button->setIconSize(QSize(int(symbolSize), int(symbolSize)));
    button->setFixedSize(side, side);
    button->setToolTip(help);
    button->setAccessibleName(accessibleName);
    return button;
}

StyledButton* ClipboardPreviewButtons::textChip(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new StyledButton(ChipButtonStyle{ButtonShape::rounded(6), false}, title, parent);
    button->setFont(Theme::caption());
    setTextChip(button, title, symbol);
    return button;
}

void ClipboardPreviewButtons::setTextChip(StyledButton* chip, const QString& title, const QString& symbol)
{
    chip->setText(title);
    chip->setIcon(symbol.isEmpty() ? QIcon() : Symbol::icon(symbol, 10));
    chip->setIconSize(QSize(10, 10));
    chip->updateGeometry();
}
