#include "FileSearch/Panel/FileSearchPanel.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "FileSearch/Panel/FileSearchWindowPosition.h"
#include "Platform/ApplicationControl.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/WindowLevel.h"
#include "Shared/Localization.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

FileSearchPanel::FileSearchPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("FileSearchPanel"));
    // A Wayland compositor lists windows by their titles (its window switcher, its tree); on X11
    // the program's name stays the title, as window lists and the x11 tests know its windows by it.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) setWindowTitle(L("文件搜索"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Rounded corners need a compositing desktop; without one the panel stays a plain rectangle
    // (the corners would show black).
    setAttribute(Qt::WA_TranslucentBackground, ApplicationControl::current().windowsComposited());
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setMouseTracking(true);
    resize(initialWidth, initialHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The content follows the panel; its size hints never resize the window.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    create();
    WindowLevel::set(*windowHandle(), WindowLevel::popUpMenu);
    ApplicationControl::current().showOnAllDesktops(*windowHandle());

    m_focusConnection = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
                                [this](QWindow* window) { focusWindowChanged(window); });
    qApp->installEventFilter(this);
}

FileSearchPanel::~FileSearchPanel()
{
    disconnect(m_focusConnection);
    qApp->removeEventFilter(this);
}

void FileSearchPanel::makeKeyAndOrderFront()
{
    // The keyboard on a window of the program that is hidden now: the window manager has yet to
    // move it, to a window of its choice.
    const QWindow* focus = QGuiApplication::focusWindow();
    if (focus && !focus->isVisible()) m_windowManagerChoice = currentScheduler().uptime();
    if (!isVisible()) show();
    raise();
    activateWindow();
    // Key from here on, as the window system reports the focus only later: a check made in the
    // same turn sees the panel as key. A later focus change elsewhere resigns it as usual.
    m_isKey = true;
    m_activationPending = true;
    ++m_focusLossCheck;
}

void FileSearchPanel::takeKeyBack()
{
    makeKeyAndOrderFront();
    const int token = ++m_reclaimToken;
    m_reclaiming = true;
    MainQueue::after(
        seconds(focusLossGrace),
        [self = QPointer<FileSearchPanel>(this), token] {
            if (!self || self->m_reclaimToken != token) return;
            self->m_reclaiming = false;
            if (self->m_isKey && QGuiApplication::focusWindow() != self->windowHandle()) self->setKey(false);
        },
        currentScheduler());
}

void FileSearchPanel::stopTakingKeyBack()
{
    ++m_reclaimToken;
    m_reclaiming = false;
    m_windowManagerChoice.reset();
}

void FileSearchPanel::orderOut()
{
    m_reclaiming = false;
    hide();
}

Rect FileSearchPanel::frame() const
{
    if (geometry() == m_frameInQt) return m_frame;
    return ScreenGeometry::fromQt(geometry());
}

void FileSearchPanel::setFrame(const Rect& frame, bool display)
{
    m_frame = frame;
    m_frameInQt = ScreenGeometry::toQt(frame);
    setGeometry(m_frameInQt);
    if (display && isVisible()) update();
}

std::optional<Rect> FileSearchPanel::screenVisibleFrame() const
{
    const std::optional<Displays::Display> display = WindowPlacement::displayShowing(frame());
    if (!display) return std::nullopt;
    return display->visibleFrame;
}

void FileSearchPanel::endHandleDrag()
{
    if (!handleDrag) return;
    const HandleDrag drag = std::move(*handleDrag);
    handleDrag.reset();
    lastHandleDragWasResize = drag.resizeArea.has_value();
    if (onHandleDragEnded) onHandleDragEnded(!(frame() == drag.frame));
    if (drag.onRelease) drag.onRelease();
}

bool FileSearchPanel::sendEvent(QEvent* event)
{
    if (!handleDrag) return false;
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonRelease) {
        if (mouse->button() != Qt::LeftButton) return false;
        endHandleDrag();
        return true;
    }
    if (!(mouse->buttons() & Qt::LeftButton)) return false;
    const QPoint global = mouse->globalPosition().toPoint();
    const Point at = ScreenGeometry::fromQt(QRect(global, QSize(0, 0))).origin;
    const Size distance{at.x - handleDrag->pointer.x, at.y - handleDrag->pointer.y};
    const Rect start = handleDrag->frame;
    if (handleDrag->resizeArea)
        setFrame(FileSearchExpandedGeometry::resizedFrame(start, distance, *handleDrag->resizeArea));
    else
        setFrame(Rect(start.minX() + distance.width, start.minY() + distance.height, start.width(), start.height()));
    return true;
}

bool FileSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (!handleDrag || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) return false;
    return sendEvent(event);
}

void FileSearchPanel::setContentWidget(QWidget* content)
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

void FileSearchPanel::focusWindowChanged(QWindow* window)
{
    // A menu over the panel tracks the keys while it is open; the panel stays key (some
    // platforms hand Qt's focus to the menu's window).
    if (window && window->type() == Qt::Popup) return;
    const bool ours = window && window == windowHandle();
    if (window && !ours && m_reclaiming && isVisible()) {
        // Taking the keyboard back, the window manager handed it to another of the program's
        // windows meanwhile: asked again, and decided once the grace is over.
        raise();
        activateWindow();
        return;
    }
    const int check = ++m_focusLossCheck;
    if (ours) m_activationPending = false;
    if (ours && settlingFocus()) m_windowManagerChoice = currentScheduler().uptime();
    // The keyboard gone from every window of the program: X11 says so for a moment while the
    // window manager settles the focus. Another window named before the panel's own activation has
    // arrived is the same settling (an X11 window manager gives the focus of a window that goes to
    // one of its choice, then honours the panel's request), and so is one named while that choice is
    // to be expected, even once the panel's own activation was reported. The panel resigns only when
    // the focus stays away.
    if (!ours && m_isKey && isVisible() && (!window || m_activationPending || settlingFocus())) {
        MainQueue::after(
            seconds(focusLossGrace),
            [self = QPointer<FileSearchPanel>(this), check] {
                if (!self || self->m_focusLossCheck != check || !self->m_isKey) return;
                if (QGuiApplication::focusWindow() == self->windowHandle()) return;
                self->m_activationPending = false;
                self->setKey(false);
            },
            currentScheduler());
        return;
    }
    setKey(ours);
}

bool FileSearchPanel::settlingFocus() const
{
    return m_windowManagerChoice && currentScheduler().uptime() - *m_windowManagerChoice < seconds(focusLossGrace);
}

void FileSearchPanel::setKey(bool key)
{
    if (key == m_isKey) return;
    m_isKey = key;
    if (!key && onResignKey) onResignKey();
}

void FileSearchPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle()) {
        if (!WindowLevel::of(*window)) WindowLevel::set(*window, WindowLevel::popUpMenu);
    }
}

void FileSearchPanel::closeEvent(QCloseEvent* event)
{
    // Closing only orders the panel out; it is kept.
    event->accept();
}
