#pragma once

#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>

class QMouseEvent;

// A transparent overlay that gives a row its own context menu. It covers the row (its parent) and
// takes only the presses that open a context menu — a right press, or a left press with Control
// (Qt's Meta) held; plain clicks, double clicks, moves, hovering, the wheel, drags and keys reach
// the row and its children beneath.
//
// The menu is built at each request by the current callback, which the row replaces on every
// update so that the menu reflects the row as it is now; it is never cached, and it is deleted
// when it closes. A callback that gives no menu opens nothing.
class ContextMenuArea : public QWidget {
public:
    using MenuMaker = std::function<std::unique_ptr<QMenu>()>;

    // Covers `row` and follows its size.
    explicit ContextMenuArea(QWidget* row);
    ~ContextMenuArea() override;

    // Replaces the callback (on every update of the row).
    void setMenu(MenuMaker menu);
    // A menu built anew by the current callback; none without a callback or when it gives none.
    std::unique_ptr<QMenu> makeMenu() const;

    // Whether the overlay takes `event` (a press or a double click) rather than letting it through.
    static bool takesEvent(const QMouseEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Dispatcher;
    friend class Dispatcher;

    // Builds the menu and shows it at `globalPosition`; false when there was none to show.
    bool popUp(const QPoint& globalPosition);

    MenuMaker m_menu;
};
