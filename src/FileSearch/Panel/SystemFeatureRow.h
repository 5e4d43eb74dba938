#pragma once

#include "FileSearch/Panel/FileSearchRowStyle.h"
#include "FileSearch/Panel/SystemFeature.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

class HoverReader;
class QLabel;

// The row of a system setting or utility: its symbol on an accent tile, its title over its
// category, and an arrow at the trailing end shown only while the row is hovered or selected.
class SystemFeatureRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SystemFeatureRow(QWidget* parent = nullptr);

    void setFeature(const SystemFeature& feature, bool selected, bool expanded, std::function<void()> open);
    const std::optional<SystemFeature>& feature() const { return m_feature; }
    FileSearchRowStyle rowStyle() const;
    bool showsArrow() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyArrow();

    std::optional<SystemFeature> m_feature;
    bool m_selected = false;
    bool m_expanded = false;
    std::function<void()> m_open;
    HoverReader* m_hover;
    QLabel* m_tile;
    QLabel* m_title;
    QLabel* m_category;
    QLabel* m_arrow;
};
