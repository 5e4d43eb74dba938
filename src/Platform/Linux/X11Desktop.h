#pragma once

#include "Base/Geometry.h"
#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Linux/FolderChanges.h"
#include "Platform/Linux/X11Connection.h"

#include <QHash>
#include <QIcon>
#include <QImage>

#include <future>
#include <memory>
#include <mutex>
#include <vector>

class Accessibility;
class AtSpiClient;
struct RunningApplication;
class WindowServer;
class Workspace;

// The managed windows of an X server as its window manager lists them, and the applications that
// own them.
class X11Desktop {
public:
    X11Desktop(std::shared_ptr<X11Connection> connection, DesktopEntries entries, QLocale locale = QLocale());

    struct Client {
        X11Connection::Window window = 0;
        int pid = 0;  // 0 when the window does not say
        QString instanceName, className;  // WM_CLASS
        std::optional<QString> title;
        bool hidden = false;  // minimised
        bool otherDesktop = false;  // on a desktop other than the current one
        bool fullScreen = false;
        bool skipTaskbar = false;  // kept off the task bar
        // Marked as asking for the user (_NET_WM_STATE_DEMANDS_ATTENTION): so KWin marks a window
        // whose own request to come forward it refused.
        bool demandsAttention = false;
        // A dialog (its type says so, or it belongs to another window) or a window of another
        // special type (tool bars, menus, splash screens, docks): not a standard window.
        bool dialog = false;
        bool special = false;
        bool fixedSize = false;  // its size hints make its least and greatest size equal
        bool takesFocus = true;  // its hints do not refuse the input focus
        int layer = 0;
        double alpha = 1;
        Rect bounds;  // in root coordinates, with the frame
        // The frame's widths around the client window (left, right, top, bottom).
        double frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
        // Not managed: a window the window manager leaves alone (a menu, a drop-down, a tooltip).
        bool overrideRedirect = false;
    };
    // The managed windows, front to back.
    std::vector<Client> clients() const;
    // The managed windows and the mapped override-redirect windows of the root (open menus,
    // drop-downs and tooltips of any program, at the pop-up menu level, their bounds with their
    // borders), front to back as the X server stacks them.
    std::vector<Client> stackedWindows() const;
    // One managed window; absent when the window manager does not list it (any more).
    std::optional<Client> client(X11Connection::Window window) const;
    // The window the window manager shows as active; absent when none is.
    std::optional<X11Connection::Window> activeWindow() const;

    // The application that owns a window, identified by its desktop entry where one matches. It
    // is regular when it owns a normal window (of `all`, the managed windows) that is not kept off
    // the task bar, else an accessory; its icon is its desktop entry's, else the generic one.
    RunningApplication application(const Client& client) const;
    RunningApplication application(const Client& client, const std::vector<Client>& all) const;
    // The program itself.
    static RunningApplication ownApplication();
    // The program itself, then the applications owning the managed windows, one per process, front
    // to back.
    std::vector<RunningApplication> applications() const;
    std::optional<RunningApplication> frontApplication() const;
    // The application whose window owns the clipboard (CLIPBOARD): the owner window, or the first
    // window above it in the tree that names its process (_NET_WM_PID) or class (WM_CLASS), else a
    // managed window of the owner's client connection. None when nobody owns it or no window says
    // whose it is (a command-line tool's hidden window).
    // `owner`: the window that owned it at a change heard before (else the owner now).
    std::optional<RunningApplication> clipboardOwnerApplication(std::optional<std::uint32_t> owner = std::nullopt) const;

    // The window's own icon (_NET_WM_ICON, every size it offers); null when it has none.
    QIcon windowIcon(X11Connection::Window window) const;
    // The pictures of a _NET_WM_ICON value: width, height, then that many ARGB pixels, repeated.
    // Bounded: at most `maxIconSide` pixels a side; a picture that does not fit ends the list.
    static constexpr std::uint32_t maxIconSide = 1024;
    static std::vector<QImage> iconImages(const std::vector<std::uint32_t>& cardinals);

    // Asks the window manager to activate the window, as a pager does.
    bool activate(X11Connection::Window window) const;
    // Asks the window manager to move and/or resize a window so that its frame (bounds, in root
    // coordinates) gets that origin and size; false when the request could not be sent.
    bool moveResize(const Client& client, std::optional<Point> origin, std::optional<Size> size) const;
    // Has the window manager that moves the window with the pointer (a title-bar drag) carry on
    // with the frame given now: its move is cancelled, the frame asked for, and a move begun anew
    // from the pointer's place (root coordinates) with the left button, as a client that draws its
    // own title bar begins one. False when a request could not be sent.
    bool moveOnWithFrame(const Client& client, Point origin, Size size, Point pointer) const;
    // Cancels the window manager's move of the window.
    bool cancelMove(const Client& client) const;
    // Asks the window manager to minimise the window, or to close it (as its close button would).
    bool minimize(X11Connection::Window window) const;
    bool close(X11Connection::Window window) const;

    X11Connection& connection() const { return *m_connection; }

    // What identifying an application by its window class reads from the applications folders:
    // StartupWMClass and desktop-file ID (each as written, and folded) → desktop-file ID, and what
    // tells whether the folders changed since (watched before the first file was read).
    struct EntryTables {
        std::unique_ptr<FolderChanges> changes;
        QHash<QString, QString> byWMClass, byID;
    };
    static EntryTables readEntryTables(const DesktopEntries& entries);
    // Tables of these same entries that are being read elsewhere (on a thread of the start, beside
    // the toolkit's own start): the first identification takes them in place of reading its own.
    void adoptEntryTables(std::future<EntryTables> tables);

private:
    std::vector<Client> describe(const std::vector<X11Connection::Window>& windows) const;
    struct Identity {
        QString id;
        QString name;
        std::optional<QString> location;  // of its desktop entry
    };
    QIcon applicationIcon(const Identity& identity) const;
    Identity identify(int pid, const QString& instanceName, const QString& className) const;
    std::optional<QString> launchedDesktopID(int pid) const;
    void scanEntries() const;
    static std::unique_ptr<FolderChanges> watchIconSources(const DesktopEntries& entries);
    struct IconWatch;

    std::shared_ptr<X11Connection> m_connection;
    DesktopEntries m_entries;
    QLocale m_locale;
    mutable std::mutex m_mutex;
    // The tables of the last scan (no changes watched before the first scan).
    mutable EntryTables m_entryTables;
    // Tables read elsewhere for the first scan (see adoptEntryTables).
    mutable std::future<EntryTables> m_pendingTables;
    // Desktop-file ID → its icon, read when first drawn, until an entry or the icon theme changes.
    mutable QHash<QString, QIcon> m_icons;
    // Whether the entries or the icon theme's folders changed since the icons were read.
    std::shared_ptr<IconWatch> m_iconWatch;
};

// The workspace and window server of an X server: applications, the front application and its
// changes, and the window list come from the window manager's hints; the rest (installed
// applications, opening addresses, the input source, the program's own window numbers) from `rest`.
std::unique_ptr<Workspace> makeX11Workspace(std::shared_ptr<X11Desktop> desktop, Workspace& rest);
// `origin`: where the primary display's top-left corner is in root coordinates (none: at 0, 0).
std::unique_ptr<WindowServer> makeX11WindowServer(std::shared_ptr<X11Desktop> desktop, std::function<Point()> origin = {});
// Other applications' windows through accessibility: each managed window is a window element
// (position and size with the frame, title, main, focused, minimised, full screen, a close button;
// moved, resized, minimised, raised and focused through the window manager). The elements inside
// windows (the focused element, texts, selections, controls under a point) come from `atspi`
// where the application answers it; without it nothing inside windows is offered. The program's
// own elements go to `own`; `ownWindowNumber` turns the number `own` gives one of the program's
// windows into its X window (none: the same number).
std::unique_ptr<Accessibility>
makeX11Accessibility(std::shared_ptr<X11Desktop> desktop, Accessibility& own, std::function<Point()> origin = {},
                     std::function<std::optional<std::uint32_t>(std::uint32_t)> ownWindowNumber = {},
                     std::shared_ptr<AtSpiClient> atspi = {});
