#include "Clipboard/Previews/ClipboardChildWindow.h"

#include "Platform/WindowLevel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Follows the owner: the same offset on a move, hidden with it. A window system that activates
// the child anyway (on showing it, or on a click) gets the focus handed back to the window that
// had it.
class ChildWindowFollower : public QObject {
public:
    ChildWindowFollower(QWidget* owner, QWidget* child) : QObject(child), m_owner(owner), m_child(child)
    {
        owner->installEventFilter(this);
        // Another attached window (an earlier card) that had the focus is no window to return it to.
        if (QWindow* focus = QGuiApplication::focusWindow(); focus && takesFocus(*focus)) m_lastOther = focus;
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (!m_child) return;
            if (window && window == m_child->windowHandle()) {
                QWindow* back = m_lastOther ? m_lastOther.data() : (m_owner ? m_owner->windowHandle() : nullptr);
                if (back && back->isVisible()) back->requestActivate();
            } else if (window && takesFocus(*window)) {
                m_lastOther = window;
            }
        });
    }
    ~ChildWindowFollower() override
    {
        if (m_owner) m_owner->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_owner || !m_child) return false;
        if (event->type() == QEvent::Move) {
            const auto* move = static_cast<QMoveEvent*>(event);
            m_child->move(m_child->pos() + (move->pos() - move->oldPos()));
        } else if (event->type() == QEvent::Hide) {
            m_child->hide();
        }
        return false;
    }

private:
    static bool takesFocus(const QWindow& window) { return !(window.flags() & Qt::WindowDoesNotAcceptFocus); }

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_child;
    QPointer<QWindow> m_lastOther;
};

}  // namespace

QWidget* ClipboardChildWindow::create(QWidget* owner, int levelAbove)
{
    auto* window = new QWidget;
    attach(window, owner, levelAbove);
    return window;
}

void ClipboardChildWindow::attach(QWidget* window, QWidget* owner, int levelAbove)
{
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::NoDropShadowWindowHint);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setFocusPolicy(Qt::NoFocus);
    window->winId();
    int level = WindowLevel::floating;
    if (owner) {
        owner->winId();
        if (QWindow* ownerWindow = owner->windowHandle()) {
            window->windowHandle()->setTransientParent(ownerWindow);
            level = WindowLevel::of(*ownerWindow).value_or(WindowLevel::floating);
        }
        new ChildWindowFollower(owner, window);
        QObject::connect(owner, &QObject::destroyed, window, &QObject::deleteLater);
    }
    WindowLevel::set(*window->windowHandle(), level + levelAbove);
}
