#pragma once

#include "App/PermissionKind.h"
#include "Base/ObserverList.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class PermissionGuideModel;
class QLabel;
class QMimeData;
class StyledButton;

// The card inside the permission guide's panel: the program's icon (or a restart arrow or a tick),
// the pane to switch on, what to do there, the step count, a hint and a close button. It shows the
// model's state and holds none of its own.
class PermissionGuideView : public QWidget {
    Q_OBJECT
public:
    enum class DisplayState { restarting, granted, waiting };

    // `close` runs when the close button is pressed.
    PermissionGuideView(PermissionGuideModel& model, std::function<void()> close, QWidget* parent = nullptr);
    ~PermissionGuideView() override;

    // Stops following the model (the panel is going away).
    void detach();

    DisplayState displayState() const;
    QString headline() const;
    QString detail() const;
    // Empty when the state has no hint line.
    QString hint() const;
    // "2/3", or empty when the badge is hidden.
    QString badge() const;

    // The widgets, for tests and screenshots.
    QWidget* iconView() const;
    // The symbol the icon shows ("checkmark.circle.fill", "arrow.clockwise.circle.fill"), or empty
    // while it shows the program's icon.
    QString iconSymbol() const;
    StyledButton* closeButton() const { return m_close; }
    // Jumps a running symbol transition to its end.
    void finishTransition();

    // What dragging the icon carries: the bundle's location as a file URL, or nothing when there is
    // no bundle path.
    static std::unique_ptr<QMimeData> dragData(const QString& bundlePath);
    // The bundle the icon stands for: the program's own (empty outside a bundle).
    QString bundlePath;
    // Runs the drag of the icon; replaceable by tests (a real drag runs its own event loop).
    std::function<void(std::unique_ptr<QMimeData>)> startDrag;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Icon;
    class Badge;
    class Card;

    void render();

    struct Shown {
        PermissionKind kind = PermissionKind::accessibility;
        int step = 1;
        int total = 1;
        bool granted = false;
        bool relaunching = false;
    } m_shown;

    std::function<void()> m_closeAction;
    Subscription m_kind, m_step, m_total, m_granted, m_relaunching;
    Icon* m_icon = nullptr;
    QLabel* m_headline = nullptr;
    Badge* m_badge = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_hint = nullptr;
    StyledButton* m_close = nullptr;
};
