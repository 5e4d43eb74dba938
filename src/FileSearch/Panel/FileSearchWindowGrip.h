#pragma once

#include "FileSearch/Panel/FileSearchDragRegion.h"

#include <QColor>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// The grip at the top of the search panel: a small capsule, 84 points wide and `height` high,
// that grows and takes the accent colour while hovered or pressed; dragging it moves the panel and
// a double click runs `toggle`.
class FileSearchWindowGrip final : public QWidget {
public:
    static constexpr double gripWidth = 84;
    static constexpr double animation = 0.16;  // seconds, ease-out

    FileSearchWindowGrip(double height, std::function<void()> toggle, QWidget* parent = nullptr);

    bool hovering() const { return m_hovering; }
    bool pressed() const { return m_pressed; }
    // The capsule's size and colour for the state (the end of the animation).
    static QSizeF capsuleSize(bool hovering, bool pressed, bool reduceMotion);
    static QColor capsuleColor(bool hovering, bool pressed, const QColor& accent, const QColor& primary);
    QSizeF shownCapsuleSize() const;

    FileSearchDragRegion::DragView& dragView() { return *m_drag; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setState(bool hovering, bool pressed);

    bool m_hovering = false;
    bool m_pressed = false;
    QSizeF m_from;
    QColor m_fromColor;
    QVariantAnimation m_progress;
    FileSearchDragRegion::DragView* m_drag;
};
