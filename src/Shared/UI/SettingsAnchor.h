#pragma once

#include "Base/Published.h"
#include "Shared/UI/SettingsItem.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class SettingsSelection;

// The settings pages find the window's navigation state through the widget tree, the way a page
// reads it from its surroundings: the settings view puts it on its root widget.
namespace SettingsEnvironment {
void setSelection(QWidget* root, SettingsSelection* selection);
// The selection of the nearest ancestor (the widget itself included) that carries one.
SettingsSelection* selection(const QWidget* widget);
}  // namespace SettingsEnvironment

// Marks `widget` as the row of a catalogue entry: the search's scroll finds it by that anchor, and
// while the window's highlight names it a rounded accent-coloured rectangle (radius 6, 6 points
// outside the widget, opacity 0.18) fades in behind it over 0.3 s, and out again when cleared. An
// absent anchor leaves the widget as it is. Returns the widget.
QWidget* settingsAnchor(QWidget* widget, std::optional<SettingsItem::ID> id);

// The anchor a widget carries, if any.
std::optional<SettingsItem::ID> settingsAnchorOf(const QWidget* widget);

// The highlight behind an anchored widget: a sibling kept under it, 6 points larger on each side.
class SettingsAnchorHighlight : public QWidget {
    Q_OBJECT
public:
    static constexpr double outset = 6;
    static constexpr double radius = 6;
    static constexpr double fullOpacity = 0.18;
    static constexpr int fadeMs = 300;

    SettingsAnchorHighlight(QWidget* anchored, SettingsItem::ID id);
    ~SettingsAnchorHighlight() override;

    SettingsItem::ID anchor() const { return m_id; }
    // The drawn opacity of the tint (0 to 0.18), and the one it is heading for.
    double opacity() const { return m_amount * fullOpacity; }
    bool highlighted() const { return m_target > 0; }
    // Jumps a running fade to its end.
    void finishAnimation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void attach();
    void follow();
    void setHighlighted(bool on, bool animated);

    QPointer<QWidget> m_anchored;
    SettingsItem::ID m_id;
    SettingsSelection* m_selection = nullptr;
    Published<std::optional<SettingsItem::ID>>::Subscription m_subscription;
    bool m_attaching = false;
    double m_amount = 0;
    double m_target = 0;
    QVariantAnimation* m_animation;
};
