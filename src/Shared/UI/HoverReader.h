#pragma once

#include "Base/Published.h"

#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

// Whether the pointer is over a control, as the pointer reports it (whatever the control's enabled
// state). isHovered publishes only real changes.
class HoverState {
public:
    Published<bool> isHovered{false};
    void setHovered(bool hovered)
    {
        if (isHovered.value() != hovered) isHovered.set(hovered);
    }
};

// Attached to a widget (and owned by it): the widget's Enter and Leave events write its
// HoverState; the effective flag is hovered AND the widget enabled, re-evaluated when the enabled
// state changes, so a disabled control never looks hovered and one enabled while hovered shows
// the hover look at once. Each change of the effective flag animates amount() towards 0 or 1 over
// 0.12 s with an ease-out curve; styles paint with that amount.
class HoverReader : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 120;

    explicit HoverReader(QWidget* widget);
    ~HoverReader() override;

    HoverState& state() { return m_state; }
    bool isHovering() const { return m_hovering; }
    double amount() const { return m_amount; }
    // Jumps a running animation to its end.
    void finishAnimation();

Q_SIGNALS:
    void hoveringChanged(bool hovering);
    void amountChanged(double amount);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reevaluate(bool hovered);
    void setAmount(double amount);

    QPointer<QWidget> m_widget;
    HoverState m_state;
    Published<bool>::Subscription m_subscription;
    bool m_hovering = false;
    double m_amount = 0;
    QVariantAnimation* m_animation;
};
