#pragma once

#include "Shared/UI/ButtonStyles.h"

#include <QAbstractButton>
#include <QString>

#include <optional>

class HoverReader;

// A filter button of the search panel drawn with SearchFilterStyle: a type button, a saved-search
// row, the save row or a compact file-type chip. Its label is a row of a symbol (optional), the
// title on one line cut in the middle where it does not fit and, in the sidebar, a check mark at the
// right edge. The whole rectangle takes clicks; assistive technology reads the title as its name
// and the selected state.
class SearchFilterButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        std::optional<QString> symbol;
        double iconFrame = 15;  // the symbol's frame width; 0: the symbol's own width
        int spacing = 6;  // between the symbol and the title
        int padding = 7;  // left and right
        int height = 25;
        bool fillsWidth = false;  // the sidebar's rows: the check mark at the right edge
        bool checked = false;  // the check mark shown
    };

    SearchFilterButton(const QString& title, Look look, SearchFilterStyle style, QWidget* parent = nullptr);

    QString title() const { return text(); }
    const Look& labelLook() const { return m_look; }
    void setLabelLook(const Look& look);
    const SearchFilterStyle& filterStyle() const { return m_style; }
    void setFilterStyle(const SearchFilterStyle& style);
    bool isSelected() const { return m_style.selected; }
    HoverReader& hoverReader() const { return *m_hover; }
    // The look of the current frame (fill, label colour, font).
    ButtonLook look() const;
    // The title as drawn at the current width.
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QFont titleFont() const;
    int symbolWidth() const;
    int checkWidth() const;
    QRect titleRect() const;

    Look m_look;
    SearchFilterStyle m_style;
    HoverReader* m_hover;
};
