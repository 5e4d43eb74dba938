#include "FileSearch/Panel/ContextMenuArea.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

// One application-wide filter for every overlay: it sees a press before the widget under the
// pointer does, and gives it to the overlay covering that widget, if any. The overlays themselves
// let every mouse event through to what lies beneath.
class ContextMenuArea::Dispatcher : public QObject {
public:
    static Dispatcher& instance()
    {
        static Dispatcher* dispatcher = [] {
            auto* d = new Dispatcher;
            QCoreApplication::instance()->installEventFilter(d);
            return d;
        }();
        return *dispatcher;
    }

    void add(ContextMenuArea* area) { m_areas.push_back(area); }
    void remove(ContextMenuArea* area) { m_areas.erase(std::remove(m_areas.begin(), m_areas.end(), area), m_areas.end()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::ContextMenu) return false;
        if (m_areas.empty() || !watched->isWidgetType()) return false;
        auto* receiver = static_cast<QWidget*>(watched);
        if (type == QEvent::ContextMenu) {
            // The window system's own request after a right press that an overlay already took.
            auto* request = static_cast<QContextMenuEvent*>(event);
            return request->reason() == QContextMenuEvent::Mouse && coveringArea(receiver, request->globalPos());
        }
        auto* press = static_cast<QMouseEvent*>(event);
        if (!ContextMenuArea::takesEvent(*press)) return false;
        const QPoint global = press->globalPosition().toPoint();
        ContextMenuArea* area = coveringArea(receiver, global);
        if (!area) return false;
        area->popUp(global);
        return true;
    }

private:
    // The innermost overlay that covers `receiver` at `global`: one whose row is the receiver or
    // holds it.
    ContextMenuArea* coveringArea(QWidget* receiver, const QPoint& global) const
    {
        for (QWidget* w = receiver; w; w = w->parentWidget()) {
            for (ContextMenuArea* area : m_areas) {
                if (area->parentWidget() != w || !area->isVisible() || !area->isEnabled()) continue;
                if (area->rect().contains(area->mapFromGlobal(global))) return area;
            }
            if (w->isWindow()) break;
        }
        return nullptr;
    }

    std::vector<ContextMenuArea*> m_areas;
};

ContextMenuArea::ContextMenuArea(QWidget* row) : QWidget(row)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (row) {
        setGeometry(row->rect());
        row->installEventFilter(this);
    }
    raise();
    Dispatcher::instance().add(this);
}

ContextMenuArea::~ContextMenuArea() { Dispatcher::instance().remove(this); }

void ContextMenuArea::setMenu(MenuMaker menu) { m_menu = std::move(menu); }

std::unique_ptr<QMenu> ContextMenuArea::makeMenu() const
{
    if (!m_menu) return nullptr;
    return m_menu();
}

bool ContextMenuArea::takesEvent(const QMouseEvent& event)
{
    if (event.type() != QEvent::MouseButtonPress && event.type() != QEvent::MouseButtonDblClick) return false;
    if (event.button() == Qt::RightButton) return true;
    return event.button() == Qt::LeftButton && event.modifiers().testFlag(Qt::MetaModifier);
}

bool ContextMenuArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool ContextMenuArea::popUp(const QPoint& globalPosition)
{
    std::unique_ptr<QMenu> menu = makeMenu();
    if (!menu) return false;
    // Nothing of the menu is kept once it closes; a chosen item's handler runs before it goes.
    QMenu* shown = menu.release();
    connect(shown, &QMenu::aboutToHide, shown, &QObject::deleteLater);
    shown->popup(globalPosition);
    return true;
}
