#include "FileSearch/Panel/FileSearchPanel.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "FileSearch/Panel/FileSearchWindowPosition.h"
#include "Platform/ApplicationControl.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Displays.h"
#include "Platform/WindowLevel.h"
#include "Shared/Localization.h"
#include "Shared/Window/PanelKeyStatus.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowPlacement.h"

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

FileSearchPanel::FileSearchPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_key(std::make_unique<PanelKeyStatus>(
          *this, focusLossGrace,
          PanelKeyStatus::Exceptions{[this](QWindow* window, bool ours) { return answersFocus(window, ours); },
                                     [](const QWindow* window) { return window->type() == Qt::Popup; }}))
{
    setObjectName(QStringLiteral("FileSearchPanel"));
    // A Wayland compositor lists windows by their titles (its window switcher, its tree); on X11
    // the program's name stays the title, as window lists and the x11 tests know its windows by it.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) setWindowTitle(L("文件搜索"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Rounded corners and the space around the cards need a compositing desktop to be see-through;
    // without one the window is shaped to what its content draws (see updateShape), and the space
    // around the cards is no grey box.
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

    m_key->onResignKey = [this] {
        if (onResignKey) onResignKey();
    };
    qApp->installEventFilter(this);
}

FileSearchPanel::~FileSearchPanel() { qApp->removeEventFilter(this); }

bool FileSearchPanel::isKey() const { return m_key->isKey(); }

void FileSearchPanel::makeKeyAndOrderFront()
{
    // The keyboard on a window of the program that is hidden now: the window manager has yet to
    // move it, to a window of its choice.
    const QWindow* focus = QGuiApplication::focusWindow();
    m_key->askingForKey(focus && !focus->isVisible());
    if (!isVisible()) show();
    raise();
    activateWindow();
    // Key from here on; a later focus change elsewhere resigns it as usual.
    m_key->claimKey();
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
            if (self->m_key->isKey() && QGuiApplication::focusWindow() != self->windowHandle()) self->m_key->setKey(false);
        },
        currentScheduler());
}

void FileSearchPanel::stopTakingKeyBack()
{
    ++m_reclaimToken;
    m_reclaiming = false;
    m_key->forgetWindowManagerChoice();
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
    if (!watched->isWidgetType()) return false;
    const QEvent::Type type = event->type();
    const bool geometry = type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide
                          || type == QEvent::LayoutRequest;
    if (!geometry && !handleDrag) return false;
    if (static_cast<QWidget*>(watched)->window() != this) return false;
    if (geometry) scheduleShape();
    if (!handleDrag) return false;
    return sendEvent(event);
}

void FileSearchPanel::scheduleShape()
{
    if (m_shapeScheduled) return;
    m_shapeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_shapeScheduled = false;
        updateShape();
    });
}

QRegion FileSearchPanel::drawnRegion()
{
    // The content, not the window: a window's picture is cut to the shape it has now.
    if (!m_content || m_content->width() <= 0 || m_content->height() <= 0) return {};
    // The layouts still to be done first, so that the picture shows where the parts will be.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // What the content draws over nothing: the cards and the rest at least half opaque, without the
    // faint shadows around them.
    QImage drawn(size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    m_content->render(&drawn, m_content->pos(), QRegion(), QWidget::DrawChildren);
    return QRegion(QBitmap::fromImage(drawn.createAlphaMask(Qt::ThresholdAlphaDither)));
}

void FileSearchPanel::updateShape()
{
    // A translucent window on a compositing desktop shows the space around the cards as it is.
    if (testAttribute(Qt::WA_TranslucentBackground) && ApplicationControl::current().windowsComposited()) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    const QRegion drawn = drawnRegion();
    // Nothing drawn yet (no content): the whole window rather than none of it.
    if (drawn.isEmpty()) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    if (drawn != mask()) setMask(drawn);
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
    // A content that says when it has drawn itself anew (a part faded in without moving) has the
    // shape follow that too.
    if (content->metaObject()->indexOfSignal("refreshed()") >= 0)
        connect(content, SIGNAL(refreshed()), this, SLOT(scheduleShape()));
}

bool FileSearchPanel::answersFocus(QWindow* window, bool ours)
{
    // A menu over the panel tracks the keys while it is open; the panel stays key (some
    // platforms hand Qt's focus to the menu's window).
    if (window && window->type() == Qt::Popup) return true;
    if (window && !ours && m_reclaiming && isVisible()) {
        // Taking the keyboard back, the window manager handed it to another of the program's
        // windows meanwhile: asked again, and decided once the grace is over.
        raise();
        activateWindow();
        return true;
    }
    return false;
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
