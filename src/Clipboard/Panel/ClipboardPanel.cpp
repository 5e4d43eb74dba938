#include "Clipboard/Panel/ClipboardPanel.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/WindowLevel.h"
#include "Shared/Localization.h"
#include "Shared/Window/PanelKeyStatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

ClipboardPanel::ClipboardPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_key(std::make_unique<PanelKeyStatus>(
          *this, focusLossGrace,
          PanelKeyStatus::Exceptions{[this](QWindow* window, bool ours) { return answersFocus(window, ours); },
                                     [this](const QWindow* window) { return keepsKeyWith(window); }}))
{
    setObjectName(QStringLiteral("ClipboardPanel"));
    // A Wayland compositor lists windows by their titles (its window switcher, its tree); on X11
    // the program's name stays the title, as window lists and the x11 tests know its windows by it.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) setWindowTitle(L("剪贴板历史"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setAutoFillBackground(true);
    setMinimumSize(minimumPanelSize);
    setMaximumSize(maximumPanelSize);
    resize(initialWidth, initialHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The content follows the panel; its own size hints never resize the window.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    // The window exists from here on, so that its level and focus flag can be stated on it.
    create();
    WindowLevel::set(*windowHandle(), WindowLevel::popUpMenu);
    applyFocusPolicy();

    m_previousFocus = QGuiApplication::focusWindow();
    m_key->onBecomeKey = [this] {
        if (onBecomeKey) onBecomeKey();
    };
    m_key->onResignKey = [this] {
        if (onResignKey) onResignKey();
    };
}

ClipboardPanel::~ClipboardPanel() = default;

bool ClipboardPanel::isKey() const { return m_key->isKey(); }

void ClipboardPanel::setAllowKey(bool allow)
{
    if (allow == m_allowKey) return;
    m_allowKey = allow;
    applyFocusPolicy();
}

void ClipboardPanel::applyFocusPolicy()
{
    // Set on the window itself (changing the widget's flags would make a new window and hide
    // it). X11 reads the focus hint when a window is mapped and when its hints change: it is set
    // each time, and again when the panel is shown.
    if (QWindow* window = windowHandle()) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !m_allowKey);
        if (!WindowLevel::of(*window)) WindowLevel::set(*window, WindowLevel::popUpMenu);
    }
}

void ClipboardPanel::makeKeyAndOrderFront()
{
    // The keyboard on a window of the program that is hidden now: the window manager has yet to
    // move it, to a window of its choice.
    const QWindow* focus = QGuiApplication::focusWindow();
    const bool focusOnHiddenWindow = focus && !focus->isVisible();
    if (!isVisible()) show();
    raise();
    if (!m_allowKey) return;
    m_key->askingForKey(focusOnHiddenWindow);
    activateWindow();
    // A platform that left the focus on the window while it was hidden (offscreen) reports no change
    // when it is activated again, and the widgets never learn that their window is active: the
    // panel says so itself, or its field would not take the keyboard.
    if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow()) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(this);
        QT_WARNING_POP
    }
}

void ClipboardPanel::orderOut() { hide(); }

void ClipboardPanel::setContentWidget(QWidget* content)
{
    if (m_content == content) return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (!content) return;
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    content->setMinimumSize(0, 0);
    layout()->addWidget(content);
}

bool ClipboardPanel::answersFocus(QWindow* window, bool ours)
{
    // The windows attached to the panel (the lightbox, the hover card) never take the keyboard: a
    // platform that activates one anyway gets the focus handed back by the window itself, and the
    // panel keeps its key status meanwhile.
    if (window && !ours && windowHandle() && window->transientParent() == windowHandle()
        && (window->flags() & Qt::WindowDoesNotAcceptFocus))
        return true;
    // A menu opened from the panel (a row's menu, its submenus) takes the keyboard while it is
    // open; the panel stays key behind it, as behind a menu of its own, and gets the focus back
    // when the menu closes.
    if (window && !ours && m_key->isKey() && isPopupOfPanel(window)) return true;
    if (ours && !m_allowKey) {
        // A platform that gave the focus anyway (the offscreen one activates every window it
        // shows): the panel refuses it and the window that had it gets it back.
        if (m_previousFocus) m_previousFocus->requestActivate();
        return true;
    }
    if (!window && m_refocusAfterClick && m_previousFocus) {
        // A window manager that took the focus from the window that had it for a click into a
        // panel that refuses it (X11: the panel accepts no input): the focus goes back.
        m_refocusAfterClick = false;
        m_previousFocus->requestActivate();
        return true;
    }
    if (window && !ours) {
        m_previousFocus = window;
        m_refocusAfterClick = false;
    }
    return false;
}

bool ClipboardPanel::keepsKeyWith(const QWindow* window) const
{
    // A window attached to the panel keeps its key status, and so does a menu opened from it.
    return window->transientParent() == windowHandle() || isPopupOfPanel(window);
}

bool ClipboardPanel::isPopupOfPanel(const QWindow* window) const
{
    const QWindow* panel = windowHandle();
    if (!panel || (window->type() != Qt::Popup && window->type() != Qt::ToolTip)) return false;
    // A submenu's parent is the menu that opened it: up the chain to the panel.
    for (const QWindow* w = window->transientParent(); w; w = w->transientParent())
        if (w == panel) return true;
    return false;
}

void ClipboardPanel::mousePressEvent(QMouseEvent* event)
{
    QWindow* window = windowHandle();
    if (!m_allowKey) m_refocusAfterClick = true;
    if (event->button() != Qt::LeftButton || !window) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    Qt::Edges edges;
    if (p.x() < resizeMargin) edges |= Qt::LeftEdge;
    if (p.x() >= width() - resizeMargin) edges |= Qt::RightEdge;
    if (p.y() < resizeMargin) edges |= Qt::TopEdge;
    if (p.y() >= height() - resizeMargin) edges |= Qt::BottomEdge;
    // Platforms without a window manager to do it (offscreen) refuse; the press then does nothing.
    if (edges)
        window->startSystemResize(edges);
    else
        window->startSystemMove();
    event->accept();
}

void ClipboardPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (onResize) onResize();
}

void ClipboardPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyFocusPolicy();
}

void ClipboardPanel::closeEvent(QCloseEvent* event)
{
    // Closing only orders the panel out; it is kept for the next opening.
    event->accept();
}
