#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/X11TrayPainter.h"

#include "Base/Log.h"
#include "Platform/StatusBar.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QMenu>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QPointer>
#include <QPaintDevice>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidgetAction>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace {

// Whether the process was told that there is no tray.
std::atomic<bool> trayNoticeTold{false};

// A template image in the palette's text colour, at the screen's device pixel ratio.
QImage trayImage(const StatusImage& source)
{
    if (source.image.isNull()) return {};
    QImage image = source.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isTemplate) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QGuiApplication::palette().color(QPalette::WindowText));
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(source.width() * ratio)), int(std::ceil(source.height() * ratio)));
    if (pixels != image.size() && !pixels.isEmpty()) image = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The pictures of the item's icon: each of its square sizes as drawn, where it has them (a tray takes
// the pixmap of its slot's size, or the nearest larger one scaled down), else its image.
std::vector<QImage> trayPictures(const StatusImage& image)
{
    std::vector<QImage> pictures;
    if (image.sizes.empty()) pictures.push_back(trayImage(image));
    for (const QImage& size : image.sizes) {
        if (size.isNull()) continue;
        QImage copy = size;
        copy.setDevicePixelRatio(1);
        pictures.push_back(std::move(copy));
    }
    return pictures;
}

// The item's pictures as an icon that draws them itself, choosing as Qt's own icons choose among
// their pixmaps: the smallest picture at least as large as asked, else the largest, shrunk to fit
// and never enlarged. Qt's own engine keeps every pixmap it hands out in the process-wide pixmap
// cache, whose trimming timer then wakes the program every half minute for as long as the
// read-out keeps changing; this one keeps nothing. Its copies share the pictures, so that an icon
// painted straight into the tray's window (see X11TrayPainter) and a repaint by Qt show the same.
using SharedPictures = std::shared_ptr<std::vector<QImage>>;

class TrayPicturesEngine final : public QIconEngine {
public:
    explicit TrayPicturesEngine(SharedPictures pictures) : m_pictures(std::move(pictures)) { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : 1.0;
        const QImage picture = fitted(rect.size() * ratio);
        if (!picture.isNull()) painter->drawImage(rect, picture);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const QImage* picture = best(size);
        return picture ? shrunk(picture->size(), size) : QSize();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override { return QPixmap::fromImage(fitted(size)); }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap = this->pixmap(size, mode, state);
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const QImage& picture : *m_pictures) sizes.push_back(picture.size());
        return sizes;
    }

    bool isNull() override { return m_pictures->empty(); }
    QString key() const override { return QStringLiteral("TovraneTrayPictures"); }
    QIconEngine* clone() const override { return new TrayPicturesEngine(m_pictures); }

private:
    static int area(const QSize& size) { return size.width() * size.height(); }

    static QSize shrunk(QSize size, const QSize& bound)
    {
        if (size.width() > bound.width() || size.height() > bound.height()) size.scale(bound, Qt::KeepAspectRatio);
        return size;
    }

    const QImage* best(const QSize& size) const
    {
        const QImage* chosen = nullptr;
        for (const QImage& picture : *m_pictures) {
            if (picture.isNull()) continue;
            if (!chosen) {
                chosen = &picture;
                continue;
            }
            const int a = area(chosen->size()), b = area(picture.size()), wanted = area(size);
            // The smaller of the two that is still large enough; else the larger.
            const bool takeNew = std::max(a, b) >= wanted ? (std::min(a, b) >= wanted ? b < a : b > a) : b > a;
            if (takeNew) chosen = &picture;
        }
        return chosen;
    }

    QImage fitted(const QSize& size) const
    {
        const QImage* picture = best(size);
        if (!picture || size.isEmpty()) return {};
        const QSize target = shrunk(picture->size(), size);
        QImage image = target == picture->size() ? *picture
                                                 : picture->scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(1);
        return image;
    }

    SharedPictures m_pictures;
};

QIcon trayIcon(const SharedPictures& pictures, bool isTemplate)
{
    QIcon icon(new TrayPicturesEngine(pictures));
    icon.setIsMask(isTemplate);
    return icon;
}

// Sees every event of the application's objects before them, and lets it pass unless the handler
// keeps it.
class EventWatch final : public QObject {
public:
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;
    explicit EventWatch(Handler handler) : m_handler(std::move(handler)) { }

    bool eventFilter(QObject* watched, QEvent* event) override { return m_handler(watched, event); }

private:
    Handler m_handler;
};

// The status item as a tray icon. Every activation pops the item's menu up as a Qt popup, so that a
// menu holding widgets works on every tray host (a menu exported over D-Bus cannot show widgets).
// On Wayland the menu's rows are also handed to the tray's host over D-Bus: a Wayland client cannot
// place a popup at the tray, and a host that draws menus shows them there. Tray hosts show square
// icons: the length is recorded only.
class LinuxStatusItem final : public StatusItem {
public:
    explicit LinuxStatusItem(double length) : m_length(length)
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable() && !trayNoticeTold.exchange(true))
            Log::app().notice(QStringLiteral("没有可用的系统托盘，状态栏图标不会显示，程序照常运行"));
        // Platforms without windows on a screen never get a tray: no icon is made there.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
        m_tray = std::make_unique<QSystemTrayIcon>();
        // Every press on the icon opens the menu (an open menu takes a press itself, and closes).
        QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Unknown) openMenu();
        });
        m_events = std::make_unique<EventWatch>([this](QObject* watched, QEvent* event) {
            if (event->type() == QEvent::MouseButtonDblClick) doubleClicked(watched, *static_cast<const QMouseEvent*>(event));
            if (event->type() == QEvent::Show && watched == m_menu) {
                placeMenu();
                menuShown(true);
            }
            if (event->type() == QEvent::Hide && watched == m_menu) menuShown(false);
            if (event->type() == QEvent::Resize) squareSlot(watched);
            if (m_iconWidget) iconEvent(watched, event->type());
            // No tool tip of the icon over its own open menu.
            return event->type() == QEvent::ToolTip && m_menuOpen && watched == m_iconWidget;
        });
        qApp->installEventFilter(m_events.get());
    }

    void setLength(double length) override { m_length = length; }
    double length() const override { return m_length; }

    void setImage(const StatusImage& image) override
    {
        m_image = image;
        if (!m_tray) return;
        // A read-out redrawn with the same pixels (its value moved less than a pixel's worth) leaves
        // the tray alone: no repaint, no round trip to the X server.
        std::vector<QImage> pictures = trayPictures(image);
        if (!m_shownPixels || m_shownPixels->first != image.isTemplate || m_shownPixels->second != pictures) {
            const bool maskChanged = !m_shownPixels || m_shownPixels->first != image.isTemplate;
            *m_pictures = pictures;
            m_shownPixels.emplace(image.isTemplate, std::move(pictures));
            // Into the docked icon's window straight away where it can be (no repaint by Qt, no
            // round trip); else Qt repaints the icon.
            if (maskChanged || !paintIntoTray()) {
                m_tray->setIcon(trayIcon(m_pictures, image.isTemplate));
                m_qtPictureOld = false;
            }
        }
        // Shown with its first image (a tray refuses an item without one).
        if (m_visible && !m_tray->isVisible()) showTray();
    }

    double buttonWidth() const override
    {
        const int width = m_tray ? m_tray->geometry().width() : 0;
        return width > 0 ? width : m_image.width();
    }

    // Trays carry no accessibility texts of their own; kept for the tool tip's readers.
    void setAccessibilityLabel(const QString& label) override { m_label = label; }
    void setAccessibilityValue(const QString& value) override { m_value = value; }

    int addToolTipRect(ToolTipProvider provider) override
    {
        const int tag = m_nextTag++;
        m_toolTips[tag] = std::move(provider);
        refreshToolTip();
        return tag;
    }
    void removeToolTip(int tag) override
    {
        m_toolTips.erase(tag);
        refreshToolTip();
    }
    void refreshToolTip() override
    {
        if (!m_tray) return;
        // None while the menu is open: a tray host shows the tip over the menu otherwise.
        QString text = m_toolTips.empty() || m_menuOpen ? QString() : m_toolTips.rbegin()->second();
        if (text != m_tray->toolTip()) m_tray->setToolTip(text);
    }

    void setVisible(bool visible) override
    {
        m_visible = visible;
        if (!m_tray) return;
        if (visible && !m_image.image.isNull())
            showTray();
        else {
            forgetPainter();
            m_tray->setVisible(false);
        }
    }
    void setMenu(QMenu* menu) override
    {
        m_menu = menu;
        if (m_tray && menu && QGuiApplication::platformName() == QLatin1String("wayland")) handMenuToHost();
    }

private:
    // The host's copy: the menu's own actions, but for those that are widgets (a host draws rows of
    // text only), brought up to date as the host is about to show it and whenever the menu is
    // made anew. The host opening and closing it opens and closes the menu for its owner.
    void handMenuToHost()
    {
        m_hostMenu = std::make_unique<QMenu>();
        // The menu made anew copies itself over (the connection below).
        QObject::connect(m_hostMenu.get(), &QMenu::aboutToShow, m_hostMenu.get(), [this] {
            if (m_menu) Q_EMIT m_menu->aboutToShow();
        });
        QObject::connect(m_hostMenu.get(), &QMenu::aboutToHide, m_hostMenu.get(), [this] {
            if (m_menu) Q_EMIT m_menu->aboutToHide();
        });
        QObject::connect(m_menu, &QMenu::aboutToShow, m_hostMenu.get(), [this] { copyMenuForHost(); });
        copyMenuForHost();
        m_tray->setContextMenu(m_hostMenu.get());
    }

    void copyMenuForHost()
    {
        if (!m_menu || !m_hostMenu) return;
        const QList<QAction*> current = m_menu->actions();
        for (QAction* action : m_hostMenu->actions()) {
            m_hostMenu->removeAction(action);
            // An action the menu dropped when it was made anew, kept only by this copy: deleted as
            // the menu's own clearing would have.
            if (!current.contains(action) && action->parent() == m_menu && action->associatedObjects().isEmpty())
                action->deleteLater();
        }
        QList<QAction*> rows;
        for (QAction* action : current) {
            if (qobject_cast<QWidgetAction*>(action)) continue;
            // No separator first, last or twice in a row where a widget was left out.
            if (action->isSeparator() && (rows.isEmpty() || rows.last()->isSeparator())) continue;
            rows << action;
        }
        while (!rows.isEmpty() && rows.last()->isSeparator()) rows.removeLast();
        m_hostMenu->addActions(rows);
    }

    // Shows the tray icon and notes the window Qt made for it (on an XEmbed tray; a tray that Qt
    // reaches through its platform theme has none).
    void showTray()
    {
        if (m_tray->isVisible()) return;
        std::vector<QWidget*> before;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QSystemTrayIconSys")) before.push_back(widget);
        m_tray->show();
        // The request to dock leaves for the tray now, not when the event loop next runs (after
        // the rest of the launch).
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) xcb_flush(c);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QSystemTrayIconSys") && std::find(before.begin(), before.end(), widget) == before.end())
                m_iconWidget = widget;
    }

    // The picture Qt would paint into the docked icon's window, sent there directly; false where
    // that cannot be done (not docked or not shown yet, a scaled screen, a window the painter
    // cannot paint), and Qt is to repaint it.
    bool paintIntoTray()
    {
        QWidget* widget = m_iconWidget;
        if (!widget || !widget->isVisible() || !widget->testAttribute(Qt::WA_Mapped) || widget->devicePixelRatioF() != 1.0)
            return false;
        const QSize size = widget->size();
        if (!m_painter && !m_painterRefused) {
            m_painter = X11TrayPainter::make(widget->winId(), size.width(), size.height());
            m_painterRefused = !m_painter;
        }
        if (!m_painter) return false;
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        m_tray->icon().paint(&painter, QRect(QPoint(), size));
        painter.end();
        if (!m_painter->show(picture)) return false;
        // What Qt keeps of the window is older now: its next exposure repaints rather than copies it.
        m_qtPictureOld = true;
        return true;
    }

    // Events of the icon's window: one that changes its window, size or showing ends the painter
    // (the next picture makes a new one); an exposure while Qt's copy of the picture is older than
    // the one shown has Qt paint the icon anew instead of putting its old copy back.
    void iconEvent(QObject* watched, QEvent::Type type)
    {
        QWidget* widget = m_iconWidget;
        if (watched == widget) {
            if (type == QEvent::Hide || type == QEvent::Show || type == QEvent::Resize || type == QEvent::WinIdChange)
                forgetPainter();
            return;
        }
        if (type == QEvent::Expose && m_qtPictureOld && watched == widget->windowHandle()) {
            m_qtPictureOld = false;
            widget->update();
        }
    }

    void forgetPainter()
    {
        m_painter.reset();
        m_painterRefused = false;
        if (m_qtPictureOld && m_iconWidget) m_iconWidget->update();
        m_qtPictureOld = false;
    }

    // A press that comes within the double-click interval of the one before, the pointer still,
    // reaches the icon as a double click instead of a press. It is a click all the same: an open
    // menu takes every press, so the menu was closed in between (by the click before, from the
    // keyboard, or by the command it ran, as a capture that ended as soon as it began). The tray
    // reports it as an activation for the left button only; the other buttons' are seen here.
    void doubleClicked(QObject* receiver, const QMouseEvent& click)
    {
        if (click.button() != Qt::LeftButton && receiver->inherits("QSystemTrayIconSys")
            && m_tray->geometry().contains(click.globalPosition().toPoint()))
            openMenu();
    }

    // An XEmbed tray makes the icon's window as high as its panel but leaves it as wide as the
    // window asks (22 pixels): asked to be as wide as it is high, the slot is square and the
    // read-out is drawn at the panel's size instead of squeezed into its width.
    static void squareSlot(QObject* receiver)
    {
        if (!receiver->isWidgetType() || !receiver->inherits("QSystemTrayIconSys")) return;
        auto* window = static_cast<QWidget*>(receiver);
        const int side = window->height();
        if (side > window->minimumWidth() && side <= 128) window->setMinimumWidth(side);
    }

    // The icon's tool tip goes while its menu is open (Qt's own, on an XEmbed tray; the tray
    // host's, which shows the item's tip, on a StatusNotifier tray) and comes back after.
    void menuShown(bool shown)
    {
        m_menuOpen = shown;
        if (shown) QToolTip::hideText();
        refreshToolTip();
    }

    // The keyboard still on a window of the program that was hidden a moment ago (a panel closed
    // by Escape): X11 tells the program that its windows lost the focus only a while later (Qt
    // waits for a window of its own to take it instead), and the program losing the focus closes
    // every popup, the menu just opened by the click with them. The menu pops up once the focus
    // has left the hidden window, or after a second where nothing says so.
    void openMenu()
    {
        if (!m_menu || m_menu->isVisible() || m_focusWait) return;
        const QWindow* focus = QGuiApplication::focusWindow();
        if (!focus || focus->isVisible()) {
            popUpMenu();
            return;
        }
        m_focusWait = std::make_unique<QObject>();
        // The first of the two ends the wait; the other finds it ended.
        const auto settled = [this, wait = m_focusWait.get()] {
            if (m_focusWait.get() != wait) return;
            m_focusWait.release()->deleteLater();
            popUpMenu();
        };
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, m_focusWait.get(), settled, Qt::QueuedConnection);
        QTimer::singleShot(1000, m_focusWait.get(), settled);
    }

    // Below the icon where the tray tells where it is, else at the pointer.
    void popUpMenu()
    {
        if (!m_menu || m_menu->isVisible()) return;
        const QRect icon = m_tray->geometry();
        if (!icon.isValid() || icon.isEmpty()) {
            m_menu->popup(QCursor::pos());
            return;
        }
        m_poppedUpBy = icon;
        m_menu->popup(icon.bottomLeft() + QPoint(0, 1));
        m_poppedUpBy.reset();
    }

    // A screen with no room below the icon (a tray on its bottom edge) has the menu pushed up
    // over it, under the pointer, where the click meant to close the menu would choose a row: it
    // goes above the icon then. Placed as it is about to show, before its window is mapped.
    void placeMenu()
    {
        if (!m_poppedUpBy) return;
        const QRect icon = *m_poppedUpBy;
        const QRect menu = m_menu->geometry();
        if (!menu.intersects(icon)) return;
        const QScreen* screen = QGuiApplication::screenAt(icon.center());
        const int top = screen ? screen->geometry().top() : menu.top();
        m_menu->move(menu.left(), std::max(top, icon.top() - menu.height()));
    }

    std::unique_ptr<QSystemTrayIcon> m_tray;
    // The window Qt made for the docked icon, and the painter that paints into it; the painter
    // goes before the tray icon and its window.
    QPointer<QWidget> m_iconWidget;
    std::unique_ptr<X11TrayPainter> m_painter;
    bool m_painterRefused = false;
    // Whether the picture in the icon's window is newer than the one Qt keeps of it.
    bool m_qtPictureOld = false;
    SharedPictures m_pictures = std::make_shared<std::vector<QImage>>();
    std::unique_ptr<EventWatch> m_events;
    double m_length;
    StatusImage m_image;
    // What the tray shows: whether it is a mask, and its pixels.
    std::optional<std::pair<bool, std::vector<QImage>>> m_shownPixels;
    QString m_label;
    QString m_value;
    QPointer<QMenu> m_menu;
    // What the tray's host shows on Wayland (see handMenuToHost).
    std::unique_ptr<QMenu> m_hostMenu;
    // Set while a click's menu waits for the focus to leave a hidden window (see openMenu).
    std::unique_ptr<QObject> m_focusWait;
    // The icon's place while the menu pops up from it.
    std::optional<QRect> m_poppedUpBy;
    bool m_visible = true;
    bool m_menuOpen = false;
    std::map<int, ToolTipProvider> m_toolTips;
    int m_nextTag = 1;
};

class LinuxStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeItem(double length) override { return std::make_unique<LinuxStatusItem>(length); }
    bool isVoiceOverRunning() const override { return QAccessible::isActive(); }
    // Tray hosts (XEmbed and StatusNotifier alike) give each icon a square of the panel's height.
    bool squareItems() const override { return true; }
};

}  // namespace

std::unique_ptr<StatusBar> makeLinuxStatusBar() { return std::make_unique<LinuxStatusBar>(); }

void forgetTrayNoticeForTesting() { trayNoticeTold = false; }
