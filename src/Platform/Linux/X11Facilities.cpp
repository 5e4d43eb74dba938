#include "Platform/Linux/X11Desktop.h"

#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Base/ObserverList.h"
#include "Base/SerialQueue.h"
#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Linux/TerminalPasteKeys.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/PasteKeys.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowLevel.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"

#include <QClipboard>
#include <QDir>
#include <QUrl>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <future>

#include <unistd.h>

namespace {

// Applications and the front application from the window manager's hints. The front application
// follows the active-window hint: each change is read on the main thread, where the observers hear
// "will activate" (the old front application still answered), then "did activate".
class X11Workspace final : public Workspace {
public:
    X11Workspace(std::shared_ptr<X11Desktop> desktop, Workspace& rest) : m_desktop(std::move(desktop)), m_rest(rest)
    {
        const auto activeAtom = m_desktop->connection().atoms().activeWindow;
        const auto desktopAtom = m_desktop->connection().atoms().currentDesktop;
        // Holds no pointer to the workspace: the reader thread may still call it as the workspace goes.
        auto step = m_lifetime.guard([this] { frontMayHaveChanged(); });
        auto spaceStep = m_lifetime.guard([this] { m_spaceObservers.notify(); });
        m_desktop->connection().setRootPropertyObserver([activeAtom, desktopAtom, step, spaceStep](X11Connection::Atom atom) {
            if (atom == activeAtom) MainQueue::async(step);
            if (atom == desktopAtom) MainQueue::async(spaceStep);
        });
        // Read after the observer is in place, so that no change in between goes unseen; on a thread
        // of its own, since its round trips to the server take a while and the start asks for the
        // answer only later: the first to ask waits for it.
        m_firstFront = std::async(std::launch::async, [desktop = m_desktop] { return desktop->frontApplication(); });
    }
    ~X11Workspace() override { m_desktop->connection().setRootPropertyObserver({}); }

    std::optional<RunningApplication> frontmostApplication() const override
    {
        if (m_desktop->connection().broken()) return std::nullopt;
        std::lock_guard lock(m_mutex);
        takeFirstFront();
        return m_front;
    }
    std::vector<RunningApplication> runningApplications() const override { return m_desktop->applications(); }
    bool activate(int pid) override
    {
        // The application's frontmost window on this desktop, else any of its windows (a
        // minimised one comes back).
        std::optional<X11Connection::Window> chosen;
        for (const auto& c : m_desktop->clients()) {
            if (c.pid != pid) continue;
            if (!c.hidden && !c.otherDesktop) {
                chosen = c.window;
                break;
            }
            if (!chosen) chosen = c.window;
        }
        return chosen && m_desktop->activate(*chosen);
    }
    Subscription addActivationObserver(ActivationObserver observer) override { return m_observers.add(std::move(observer)); }
    // The current desktop (_NET_CURRENT_DESKTOP) changed.
    Subscription addActiveSpaceObserver(std::function<void()> observer) override
    {
        return m_spaceObservers.add(std::move(observer));
    }

    // The one file manager: the application the desktop opens folders with, by its entry or by the
    // program the entry starts (an entry that wraps it in `env` or `flatpak run` means the program
    // whose windows show). Without a folder handler, the file managers of the common desktops (by
    // their desktop entry or window class).
    bool isFileManager(const RunningApplication& application) const override
    {
        static const QStringList known = {
            QStringLiteral("pcmanfm"),  QStringLiteral("pcmanfm-qt"),      QStringLiteral("org.gnome.nautilus"),
            QStringLiteral("nautilus"), QStringLiteral("org.kde.dolphin"), QStringLiteral("dolphin"),
            QStringLiteral("thunar"),   QStringLiteral("org.xfce.thunar"), QStringLiteral("nemo"),
            QStringLiteral("caja"),
        };
        if (!application.bundleIdentifier || application.bundleIdentifier->isEmpty()) return false;
        const auto handler = m_rest.defaultApplication(QUrl::fromLocalFile(QDir::homePath() + QLatin1Char('/')));
        if (!handler || !handler->isLocalFile()) return known.contains(application.bundleIdentifier->toLower());
        const auto location = m_rest.applicationLocation(*application.bundleIdentifier);
        if (!location) return false;
        if (handler->toLocalFile() == *location) return true;
        // Two entries that start their programs directly are two programs, whatever those are called.
        if (!DesktopEntries::startsThroughALauncher(handler->toLocalFile()) && !DesktopEntries::startsThroughALauncher(*location))
            return false;
        const QString program = DesktopEntries::launchedProgram(handler->toLocalFile()).toLower();
        return !program.isEmpty() && program == DesktopEntries::launchedProgram(*location).toLower();
    }

    // By the class of the application's active window, else of its frontmost one.
    PasteKeys pasteKeys(int pid) const override
    {
        std::optional<X11Desktop::Client> window;
        if (const auto active = m_desktop->activeWindow()) {
            window = m_desktop->client(*active);
            if (window && window->pid != pid) window.reset();
        }
        if (!window)
            for (const auto& c : m_desktop->clients())
                if (c.pid == pid) {
                    window = c;
                    break;
                }
        return window ? TerminalPasteKeys::forWindowClass(window->instanceName, window->className) : PasteKeys{};
    }
    bool setPrimarySelection(const QString& text) override
    {
        QClipboard* board = QGuiApplication::clipboard();
        if (!board || !board->supportsSelection()) return false;
        board->setText(text, QClipboard::Selection);
        return true;
    }

    bool open(const QUrl& url) override { return m_rest.open(url); }
    bool hasSystemPlace(const QUrl& url) const override { return m_rest.hasSystemPlace(url); }
    // The file manager brings its window forward itself; where the window manager refuses that,
    // the user's reveal does it (see followReveal).
    bool activateFileViewerSelecting(const QList<QUrl>& files) override
    {
        if (!m_rest.activateFileViewerSelecting(files)) return false;
        followReveal();
        return true;
    }
    bool accessibilityDisplayShouldReduceMotion() const override { return m_rest.accessibilityDisplayShouldReduceMotion(); }
    Subscription addAccessibilityDisplayObserver(std::function<void()> observer) override
    {
        return m_rest.addAccessibilityDisplayObserver(std::move(observer));
    }
    std::optional<QString> currentInputSourceID() const override { return m_rest.currentInputSourceID(); }
    Subscription addInputSourceObserver(InputSourceObserver observer) override
    {
        return m_rest.addInputSourceObserver(std::move(observer));
    }
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) const override
    {
        return m_rest.applicationLocation(bundleIdentifier);
    }
    QString displayName(const QString& location, const QLocale& locale) const override
    {
        return m_rest.displayName(location, locale);
    }
    std::optional<QString> applicationIdentifier(const QString& location) const override
    {
        return m_rest.applicationIdentifier(location);
    }
    QIcon icon(const QString& path) const override { return m_rest.icon(path); }
    QIcon iconForContentType(const QString& typeName) const override { return m_rest.iconForContentType(typeName); }
    std::optional<QString> contentType(const QString& extension) const override { return m_rest.contentType(extension); }
    QString folderContentType() const override { return m_rest.folderContentType(); }
    QString dataContentType() const override { return m_rest.dataContentType(); }
    std::optional<QUrl> defaultApplication(const QUrl& url) const override { return m_rest.defaultApplication(url); }
    std::vector<QUrl> applications(const QUrl& url) const override { return m_rest.applications(url); }
    bool open(const QUrl& url, const QUrl& applicationURL) override { return m_rest.open(url, applicationURL); }
    void recycle(const QList<QUrl>& urls, RecycleCompletion completion) override { m_rest.recycle(urls, std::move(completion)); }

private:
    // A file manager that presents a window it already has may ask for that without the time of the
    // user's action (Nautilus, a GTK 4 program whose second start passes on no startup id): a window
    // manager that prevents focus stealing (KWin) refuses it and marks the window as demanding
    // attention. The reveal was the user's own action: for a while after it, a file manager window
    // that comes to demand attention is brought forward, as a task bar does on a click.
    static constexpr Duration revealFollowUp = std::chrono::seconds(6);
    static constexpr Duration revealLook = std::chrono::milliseconds(100);

    void followReveal()
    {
        m_revealUntil = Scheduler::system().uptime() + revealFollowUp;
        m_askingBefore.clear();
        for (const auto& c : m_desktop->clients())
            if (c.demandsAttention) m_askingBefore.push_back(c.window);
        if (m_followingReveal) return;
        m_followingReveal = true;
        lookAfterReveal();
    }

    void lookAfterReveal()
    {
        for (const auto& c : m_desktop->clients()) {
            if (!c.demandsAttention || std::find(m_askingBefore.begin(), m_askingBefore.end(), c.window) != m_askingBefore.end())
                continue;
            if (!isFileManager(m_desktop->application(c))) continue;
            m_followingReveal = false;
            Log::app().notice(QStringLiteral("窗口管理器没有让文件管理器“%1”的窗口到前面来：由本程序把它切到前台")
                                  .arg(c.title.value_or(QString())));
            m_desktop->activate(c.window);
            return;
        }
        if (Scheduler::system().uptime() >= m_revealUntil) {
            m_followingReveal = false;
            return;
        }
        MainQueue::after(revealLook, m_lifetime.guard([this] { lookAfterReveal(); }));
    }

    void frontMayHaveChanged()
    {
        const auto front = m_desktop->frontApplication();
        // No active window (between two, or over the bare desktop): the last application stays in
        // front, as there is always one.
        if (!front) return;
        {
            std::lock_guard lock(m_mutex);
            takeFirstFront();
            if (front == m_front) return;
        }
        m_observers.notify(ActivationChange::willActivate, front);
        {
            std::lock_guard lock(m_mutex);
            m_front = front;
        }
        Log::app().notice(QStringLiteral("前台应用程序：%1（%2，进程 %3）")
                              .arg(front->localizedName.value_or(QString()), front->bundleIdentifier.value_or(QString()))
                              .arg(front->pid));
        m_observers.notify(ActivationChange::didActivate, front);
    }

    // The front application as the workspace was made, once read (m_mutex held).
    void takeFirstFront() const
    {
        if (m_firstFront.valid()) m_front = m_firstFront.get();
    }

    std::shared_ptr<X11Desktop> m_desktop;
    Workspace& m_rest;
    mutable std::mutex m_mutex;
    mutable std::optional<RunningApplication> m_front;
    mutable std::future<std::optional<RunningApplication>> m_firstFront;
    ObserverList<ActivationChange, const std::optional<RunningApplication>&> m_observers;
    ObserverList<> m_spaceObservers;
    bool m_followingReveal = false;
    Duration m_revealUntil{0};
    std::vector<X11Connection::Window> m_askingBefore;  // windows that demanded attention at the reveal
    Lifetime m_lifetime;  // last: queued steps run only while the workspace lasts
};

// The window list from the window manager's stacking hint, with the menus, drop-downs and tooltips
// that no window manager lists, in the X server's stacking order.
class X11WindowServer final : public WindowServer {
public:
    X11WindowServer(std::shared_ptr<X11Desktop> desktop, std::function<Point()> origin)
        : m_desktop(std::move(desktop)), m_origin(std::move(origin))
    {
    }

    std::vector<WindowInfo> onScreenWindows() const override
    {
        std::vector<WindowInfo> windows;
        const Point origin = m_origin ? m_origin() : Point{};
        for (const auto& c : m_desktop->stackedWindows()) {
            if (c.hidden || c.otherDesktop) continue;
            windows.push_back(info(c, origin));
        }
        return windows;
    }

    // One round of the window manager's hints for that window only.
    std::optional<WindowInfo> windowInfo(std::uint32_t number) const override
    {
        const auto c = m_desktop->client(number);
        if (!c) return std::nullopt;
        return info(*c, m_origin ? m_origin() : Point{});
    }

    WindowInfo info(const X11Desktop::Client& c, Point origin) const
    {
        WindowInfo info;
        info.number = c.window;
        info.ownerPID = c.pid;
        info.ownerName = m_desktop->application(c).localizedName.value_or(QString());
        info.layer = c.layer;
        info.bounds = Rect(c.bounds.origin.x - origin.x, c.bounds.origin.y - origin.y, c.bounds.size.width, c.bounds.size.height);
        info.alpha = c.alpha;
        info.title = c.title;
        return info;
    }

    std::optional<WindowInfo> windowAt(Point point) const override
    {
        for (auto& w : onScreenWindows())
            if (w.bounds.contains(point)) return w;
        return std::nullopt;
    }

    std::optional<std::int64_t> windowNumber(const QWindow& window) const override
    {
        if (!window.isVisible()) return std::nullopt;
        return static_cast<std::int64_t>(window.winId());
    }

    QIcon windowIcon(std::uint32_t number) const override { return m_desktop->windowIcon(number); }

    std::optional<std::int64_t> keyboardFocusNumber() const override
    {
        const std::optional<X11Connection::Window> focus = m_desktop->connection().inputFocus();
        if (!focus) return WindowServer::keyboardFocusNumber();
        // None and PointerRoot name no window.
        if (*focus <= 1) return std::nullopt;
        return static_cast<std::int64_t>(*focus);
    }

    void cancelMove(std::uint32_t number) override
    {
        if (const auto c = m_desktop->client(number)) m_desktop->cancelMove(*c);
    }

    bool setFrameDuringMove(std::uint32_t number, const Rect& frame, Point pointer) override
    {
        const auto c = m_desktop->client(number);
        if (!c || c->fixedSize) return false;
        const Point origin = m_origin ? m_origin() : Point{};
        return m_desktop->moveOnWithFrame(*c, Point{frame.minX() + origin.x, frame.minY() + origin.y}, frame.size,
                                          Point{pointer.x + origin.x, pointer.y + origin.y});
    }

    std::vector<std::uint32_t> ownWindowNumbers() const override
    {
        std::vector<std::uint32_t> numbers;
        const int self = static_cast<int>(::getpid());
        for (const auto& w : onScreenWindows())
            if (w.ownerPID == self) numbers.push_back(w.number);
        return numbers;
    }

private:
    std::shared_ptr<X11Desktop> m_desktop;
    std::function<Point()> m_origin;
};

}  // namespace

std::unique_ptr<Workspace> makeX11Workspace(std::shared_ptr<X11Desktop> desktop, Workspace& rest)
{
    return std::make_unique<X11Workspace>(std::move(desktop), rest);
}

std::unique_ptr<WindowServer> makeX11WindowServer(std::shared_ptr<X11Desktop> desktop, std::function<Point()> origin)
{
    return std::make_unique<X11WindowServer>(std::move(desktop), std::move(origin));
}
