#include "Platform/Linux/X11Desktop.h"

#include "Base/SerialQueue.h"
#include "Platform/Linux/DeferredIcon.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowLevel.h"
#include "Platform/Workspace.h"

#include <xcb/xproto.h>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPixmap>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <unistd.h>

namespace {

constexpr std::uint32_t maxListBytes = 4 * 4096;  // 4096 windows
constexpr std::uint32_t maxTitleBytes = 4096;
constexpr qint64 maxEnvironmentBytes = 256 * 1024;
// Window levels as the program knows them: floating windows, then the dock.
constexpr int floatingLayer = WindowLevel::floating;
constexpr int dockLayer = WindowLevel::dock;
constexpr int popUpLayer = WindowLevel::popUpMenu;

QString desktopIDFromPath(const QString& path, const QStringList& dataFolders)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    for (const QString& data : dataFolders) {
        const QString apps = QDir(data).absolutePath() + QStringLiteral("/applications/");
        if (file.startsWith(apps)) return file.mid(apps.size()).chopped(8).replace(QLatin1Char('/'), QLatin1Char('-'));
    }
    return QFileInfo(file).completeBaseName();
}

std::vector<X11Connection::Window> windowList(const std::optional<X11Connection::Property>& p)
{
    std::vector<X11Connection::Window> windows;
    if (!p || p->type != XCB_ATOM_WINDOW) return windows;
    for (std::uint32_t w : p->cardinals()) windows.push_back(w);
    return windows;
}

}  // namespace

// Watches where the icons were read from, from just before the first of them is read: each icon
// makes sure of the watch as it is first drawn, so that naming applications (as the start does the
// one in front) sets up no watch, and no change after a read goes unseen. Shared with the icons,
// which may be drawn after the desktop went.
struct X11Desktop::IconWatch {
    explicit IconWatch(DesktopEntries e) : entries(std::move(e)) { }
    void start()
    {
        std::lock_guard guard(mutex);
        if (!changes) changes = watchIconSources(entries);
    }
    // Whether something changed since the watch started; the watch then ends, until the next
    // icon that is read starts it again.
    bool takeChange()
    {
        std::lock_guard guard(mutex);
        if (!changes || !changes->changed()) return false;
        changes.reset();
        return true;
    }

    const DesktopEntries entries;
    std::mutex mutex;
    std::unique_ptr<FolderChanges> changes;
};

X11Desktop::X11Desktop(std::shared_ptr<X11Connection> connection, DesktopEntries entries, QLocale locale)
    : m_connection(std::move(connection)), m_entries(std::move(entries)), m_locale(std::move(locale)),
      m_iconWatch(std::make_shared<IconWatch>(m_entries))
{
}

std::vector<X11Desktop::Client> X11Desktop::clients() const
{
    const auto& a = m_connection->atoms();
    auto windows = windowList(m_connection->property(m_connection->root(), a.clientListStacking, maxListBytes));
    std::reverse(windows.begin(), windows.end());  // the hint lists bottom to top
    return describe(windows);
}

std::vector<X11Desktop::Client> X11Desktop::stackedWindows() const
{
    std::vector<Client> managed = clients();
    const X11Connection::Window root = m_connection->root();
    const auto rootTree = m_connection->trees({root}).front();
    if (!rootTree) return managed;
    const std::vector<X11Connection::Window>& stack = rootTree->children;  // bottom to top
    const std::unordered_set<X11Connection::Window> topLevels(stack.begin(), stack.end());

    // Each managed window's top-level window (the frame the window manager put it in, or itself):
    // a few levels up at most, one round trip per level for all of them.
    std::vector<X11Connection::Window> ancestor(managed.size());
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < managed.size(); ++i) {
        ancestor[i] = managed[i].window;
        if (!topLevels.count(ancestor[i])) open.push_back(i);
    }
    for (int level = 0; level < 4 && !open.empty(); ++level) {
        std::vector<X11Connection::Window> asked;
        for (std::size_t i : open) asked.push_back(ancestor[i]);
        const auto trees = m_connection->trees(asked, 0);
        std::vector<std::size_t> still;
        for (std::size_t k = 0; k < open.size(); ++k) {
            if (!trees[k] || trees[k]->parent == 0 || trees[k]->parent == root) continue;
            ancestor[open[k]] = trees[k]->parent;
            if (!topLevels.count(trees[k]->parent)) still.push_back(open[k]);
        }
        open = std::move(still);
    }
    std::unordered_map<X11Connection::Window, std::vector<std::size_t>> byTopLevel;
    for (std::size_t i = 0; i < managed.size(); ++i)
        if (topLevels.count(ancestor[i])) byTopLevel[ancestor[i]].push_back(i);

    // The other top-level windows that are override-redirect and shown.
    std::vector<X11Connection::Window> others;
    for (X11Connection::Window w : stack)
        if (!byTopLevel.count(w)) others.push_back(w);
    const auto attributes = m_connection->attributes(others);
    std::vector<X11Connection::Window> popUps;
    for (std::size_t k = 0; k < others.size(); ++k)
        if (attributes[k] && attributes[k]->overrideRedirect && attributes[k]->viewable && !attributes[k]->inputOnly)
            popUps.push_back(others[k]);
    std::unordered_map<X11Connection::Window, Client> described;
    if (!popUps.empty()) {
        const auto borders = m_connection->geometries(popUps);
        // Only what is on the screen: window managers keep windows of their own out of sight.
        const auto screen = m_connection->geometries({root}).front();
        std::vector<Client> list = describe(popUps);
        for (Client& c : list) {
            if (screen && !c.bounds.intersects(Rect(0, 0, screen->width, screen->height))) continue;
            c.overrideRedirect = true;
            c.layer = popUpLayer;
            c.special = true;
            const auto it = std::find(popUps.begin(), popUps.end(), c.window);
            if (const auto& g = borders[std::size_t(it - popUps.begin())]; g && g->border > 0)
                c.bounds = Rect(c.bounds.minX() - g->border, c.bounds.minY() - g->border, c.bounds.width() + 2 * g->border,
                                c.bounds.height() + 2 * g->border);
            described.emplace(c.window, std::move(c));
        }
    }

    std::vector<Client> result;
    std::vector<bool> placed(managed.size(), false);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (const auto popUp = described.find(*it); popUp != described.end()) {
            result.push_back(std::move(popUp->second));
        } else if (const auto frame = byTopLevel.find(*it); frame != byTopLevel.end()) {
            for (std::size_t i : frame->second) {
                result.push_back(managed[i]);
                placed[i] = true;
            }
        }
    }
    for (std::size_t i = 0; i < managed.size(); ++i)
        if (!placed[i]) result.push_back(std::move(managed[i]));
    return result;
}

std::optional<X11Desktop::Client> X11Desktop::client(X11Connection::Window window) const
{
    if (window == 0) return std::nullopt;
    const auto& a = m_connection->atoms();
    // The same list as clients(): a window manager may update its other list a little later.
    const auto listed = windowList(m_connection->property(m_connection->root(), a.clientListStacking, maxListBytes));
    if (std::find(listed.begin(), listed.end(), window) == listed.end()) return std::nullopt;
    auto described = describe({window});
    if (described.empty()) return std::nullopt;
    return std::move(described.front());
}

std::vector<X11Desktop::Client> X11Desktop::describe(const std::vector<X11Connection::Window>& windows) const
{
    const auto& a = m_connection->atoms();
    std::optional<std::uint32_t> currentDesktop;
    if (const auto p = m_connection->property(m_connection->root(), a.currentDesktop, 4); p && !p->cardinals().empty())
        currentDesktop = p->cardinals().front();

    enum { pid, wmClass, netName, name, state, desktop, type, opacity, extents, transient, hints, wmHints, count };
    std::vector<X11Connection::PropertyRequest> requests;
    for (auto w : windows) {
        requests.push_back({w, a.wmPid, 4});
        requests.push_back({w, a.wmClass, 512});
        requests.push_back({w, a.wmName, maxTitleBytes});
        requests.push_back({w, a.wmNameLegacy, maxTitleBytes});
        requests.push_back({w, a.wmState, 256});
        requests.push_back({w, a.wmDesktop, 4});
        requests.push_back({w, a.windowType, 256});
        requests.push_back({w, a.opacity, 4});
        requests.push_back({w, a.frameExtents, 16});
        requests.push_back({w, a.transientFor, 4});
        requests.push_back({w, a.normalHints, 72});
        requests.push_back({w, XCB_ATOM_WM_HINTS, 36});
    }
    const auto props = m_connection->properties(requests);
    const auto geometries = m_connection->geometries(windows);

    const X11Connection::Atom demandsAttention = m_connection->atom("_NET_WM_STATE_DEMANDS_ATTENTION", true);
    std::vector<Client> result;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!geometries[i]) continue;  // gone meanwhile
        const auto* p = &props[i * count];
        const auto cardinal = [&](int k) -> std::optional<std::uint32_t> {
            if (!p[k] || p[k]->cardinals().empty()) return std::nullopt;
            return p[k]->cardinals().front();
        };
        Client c;
        c.window = windows[i];
        if (const auto v = cardinal(pid); v && *v > 0 && *v <= 0x7fffffff) c.pid = static_cast<int>(*v);
        if (p[wmClass] && p[wmClass]->format == 8) {
            const QList<QByteArray> parts = p[wmClass]->data.split('\0');
            c.instanceName = X11Connection::latin1Text(parts.value(0));
            c.className = X11Connection::latin1Text(parts.value(1));
        }
        if (p[netName] && p[netName]->format == 8 && p[netName]->type == a.utf8String)
            c.title = X11Connection::text(p[netName]->data);
        else if (p[name] && p[name]->format == 8)
            c.title = p[name]->type == a.utf8String ? X11Connection::text(p[name]->data)
                                                    : X11Connection::latin1Text(p[name]->data);
        bool above = false;
        if (p[state])
            for (auto atom : p[state]->cardinals()) {
                c.hidden = c.hidden || atom == a.wmStateHidden;
                c.demandsAttention = c.demandsAttention || (demandsAttention && atom == demandsAttention);
                above = above || atom == a.wmStateAbove;
                c.fullScreen = c.fullScreen || atom == a.wmStateFullscreen;
                c.skipTaskbar = c.skipTaskbar || atom == a.wmStateSkipTaskbar;
            }
        if (const auto d = cardinal(desktop); d && currentDesktop && *d != 0xffffffffu && *d != *currentDesktop)
            c.otherDesktop = true;
        bool dock = false;
        // The first type the window names that is known decides; none: a normal window.
        if (p[type] && p[type]->type == XCB_ATOM_ATOM && !p[type]->cardinals().empty()) {
            const auto first = p[type]->cardinals().front();
            dock = first == a.typeDock;
            c.dialog = first == a.typeDialog;
            c.special = !c.dialog && first != a.typeNormal;
        }
        if (const auto owner = cardinal(transient); owner && *owner != 0 && !c.special) c.dialog = true;
        // Size hints: flags, then (after four obsolete fields) least and greatest width and height.
        if (p[hints] && p[hints]->cardinals().size() >= 9) {
            const auto h = p[hints]->cardinals();
            const bool least = h[0] & 16, greatest = h[0] & 32;
            c.fixedSize = least && greatest && h[5] == h[7] && h[6] == h[8];
        }
        // Hints: flags, then whether the window takes the input focus (when the first flag is set).
        if (p[wmHints] && p[wmHints]->cardinals().size() >= 2) {
            const auto h = p[wmHints]->cardinals();
            c.takesFocus = !(h[0] & 1) || h[1] != 0;
        }
        c.layer = dock ? dockLayer : above ? floatingLayer : 0;
        if (const auto o = cardinal(opacity)) c.alpha = static_cast<double>(*o) / 0xffffffffu;
        const auto& g = *geometries[i];
        if (p[extents] && p[extents]->cardinals().size() == 4) {
            const auto e = p[extents]->cardinals();
            // Bounded: a client cannot push its frame beyond any screen.
            const auto clamp = [](std::uint32_t v) { return static_cast<double>(std::min<std::uint32_t>(v, 4096)); };
            c.frameLeft = clamp(e[0]), c.frameRight = clamp(e[1]), c.frameTop = clamp(e[2]), c.frameBottom = clamp(e[3]);
        }
        c.bounds = Rect(g.x - c.frameLeft, g.y - c.frameTop, g.width + c.frameLeft + c.frameRight,
                        g.height + c.frameTop + c.frameBottom);
        result.push_back(std::move(c));
    }
    return result;
}

std::optional<X11Connection::Window> X11Desktop::activeWindow() const
{
    const auto p = m_connection->property(m_connection->root(), m_connection->atoms().activeWindow, 4);
    const auto windows = windowList(p);
    if (windows.empty() || windows.front() == 0) return std::nullopt;
    return windows.front();
}

Workspace::RunningApplication X11Desktop::application(const Client& client) const { return application(client, clients()); }

Workspace::RunningApplication X11Desktop::application(const Client& client, const std::vector<Client>& all) const
{
    Workspace::RunningApplication app;
    app.pid = client.pid;
    if (client.pid == int(::getpid())) return ownApplication();
    const Identity identity = identify(client.pid, client.instanceName, client.className);
    if (!identity.id.isEmpty()) app.bundleIdentifier = identity.id;
    if (!identity.name.isEmpty()) app.localizedName = identity.name;
    const bool regular = std::any_of(all.begin(), all.end(), [&](const Client& c) {
        return c.pid == client.pid && !c.dialog && !c.special && !c.skipTaskbar;
    });
    app.activationPolicy = regular ? RunningApplication::ActivationPolicy::regular
                                   : RunningApplication::ActivationPolicy::accessory;
    app.icon = applicationIcon(identity);
    return app;
}

// Read from the entry and the icon theme when first drawn: the front application is asked for at
// every switch, its icon only when a window shows it.
QIcon X11Desktop::applicationIcon(const Identity& identity) const
{
    const auto generic = [] { return QIcon::fromTheme(QStringLiteral("application-x-executable")); };
    if (!identity.location) return DeferredIcon::make(generic);
    std::lock_guard guard(m_mutex);
    // A program updated (its entry or its icon in the theme) shows its new icon.
    if (m_iconWatch->takeChange()) {
        m_icons.clear();
        // Qt keeps what it found in the themes until their folders are set again.
        const auto reread = [] { QIcon::setThemeSearchPaths(QIcon::themeSearchPaths()); };
        if (MainQueue::isCurrent())
            reread();
        else
            MainQueue::async(reread);
    }
    if (const auto it = m_icons.constFind(identity.id); it != m_icons.constEnd()) return *it;
    const QIcon icon = DeferredIcon::make([watch = m_iconWatch, location = *identity.location, generic] {
        watch->start();
        const QIcon own = DesktopEntries::icon(location);
        return own.isNull() ? generic() : own;
    });
    m_icons.insert(identity.id, icon);
    return icon;
}

// The entries' folders, and where the icon theme keeps applications' icons: each data folder's
// (and ~/.icons') folder of the current theme and of hicolor, with their applications folders
// ("48x48/apps", "scalable/apps"), and the data folders' pixmaps.
std::unique_ptr<FolderChanges> X11Desktop::watchIconSources(const DesktopEntries& entries)
{
    std::unique_ptr<FolderChanges> changes = entries.watchChanges();
    QStringList themes{QStringLiteral("hicolor")};
    if (const QString current = QIcon::themeName(); !current.isEmpty() && current != themes.first()) themes << current;
    QStringList iconFolders{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& data : entries.dataFolders()) {
        iconFolders << data + QStringLiteral("/icons");
        changes->watch(data + QStringLiteral("/pixmaps"));
    }
    for (const QString& icons : iconFolders)
        for (const QString& theme : themes) {
            const QString root = icons + QLatin1Char('/') + theme;
            changes->watch(root);
            for (const QString& size : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString apps = root + QLatin1Char('/') + size + QStringLiteral("/apps");
                if (QFileInfo(apps).isDir()) changes->watch(apps);
            }
        }
    return changes;
}

std::vector<Workspace::RunningApplication> X11Desktop::applications() const
{
    if (m_connection->broken()) return {};
    // The program itself runs whether or not it shows a window.
    std::vector<Workspace::RunningApplication> apps{ownApplication()};
    const std::vector<Client> all = clients();
    for (const Client& c : all) {
        if (c.pid == 0) continue;
        if (std::any_of(apps.begin(), apps.end(), [&](const auto& a) { return a.pid == c.pid; })) continue;
        apps.push_back(application(c, all));
    }
    return apps;
}

std::optional<Workspace::RunningApplication> X11Desktop::frontApplication() const
{
    const auto active = activeWindow();
    if (!active) return std::nullopt;
    const std::vector<Client> all = clients();
    for (const Client& c : all)
        if (c.window == *active) {
            if (c.pid == 0) return std::nullopt;
            return application(c, all);
        }
    return std::nullopt;
}

std::optional<Workspace::RunningApplication> X11Desktop::clipboardOwnerApplication(std::optional<std::uint32_t> heldOwner) const
{
    const std::optional<X11Connection::Window> owner = heldOwner ? std::optional<X11Connection::Window>(*heldOwner)
                                                                 : m_connection->selectionOwner("CLIPBOARD");
    std::optional<X11Connection::Window> window = owner;
    const X11Connection::Window root = m_connection->root();
    const X11Connection::Atoms& a = m_connection->atoms();
    // A terminal owns it from its text area inside the top-level window; a toolkit from a hidden
    // top-level window of its own. Bounded: a window tree is never this deep.
    for (int depth = 0; window && *window != 0 && *window != root && depth < 32; ++depth) {
        const auto p = m_connection->properties({{*window, a.wmPid, 4}, {*window, a.wmClass, 512}});
        Client c;
        c.window = *window;
        if (p[0] && p[0]->cardinals().size() == 1) {
            const std::uint32_t pid = p[0]->cardinals().front();
            if (pid > 0 && pid <= 0x7fffffff) c.pid = int(pid);
        }
        if (p[1] && p[1]->format == 8) {
            const QList<QByteArray> parts = p[1]->data.split('\0');
            c.instanceName = X11Connection::latin1Text(parts.value(0));
            c.className = X11Connection::latin1Text(parts.value(1));
        }
        if (c.pid == 0 && c.instanceName.isEmpty() && c.className.isEmpty()) {
            const auto tree = m_connection->trees({*window}, 0);
            window = tree.front() ? std::optional(tree.front()->parent) : std::nullopt;
            continue;
        }
        const std::vector<Client> all = clients();
        // A hidden window that names only its process: the class of that process's windows.
        if (c.className.isEmpty() && c.instanceName.isEmpty())
            for (const Client& managed : all)
                if (managed.pid == c.pid && !managed.className.isEmpty()) {
                    c.instanceName = managed.instanceName;
                    c.className = managed.className;
                    break;
                }
        return application(c, all);
    }
    // A toolkit's hidden owner window that names nothing (Qt's): the managed window of the same
    // client connection. A client without one (a command-line tool) stays unknown.
    if (owner && *owner != root) {
        const std::vector<Client> all = clients();
        for (const Client& managed : all)
            if (m_connection->sameClient(managed.window, *owner) && (managed.pid != 0 || !managed.className.isEmpty()))
                return application(managed, all);
    }
    return std::nullopt;
}

Workspace::RunningApplication X11Desktop::ownApplication()
{
    Workspace::RunningApplication own;
    own.pid = int(::getpid());
    own.bundleIdentifier = QStringLiteral(TOVRANE_BUNDLE_ID);
    own.localizedName = QStringLiteral("Tovrane");
    return own;
}

std::vector<QImage> X11Desktop::iconImages(const std::vector<std::uint32_t>& cardinals)
{
    std::vector<QImage> images;
    std::size_t at = 0;
    while (cardinals.size() - at >= 2) {
        const std::uint32_t width = cardinals[at], height = cardinals[at + 1];
        if (width == 0 || height == 0 || width > maxIconSide || height > maxIconSide) break;
        const std::size_t pixels = std::size_t(width) * height;
        if (cardinals.size() - at - 2 < pixels) break;
        QImage image(int(width), int(height), QImage::Format_ARGB32);
        for (std::uint32_t y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            for (std::uint32_t x = 0; x < width; ++x) line[x] = cardinals[at + 2 + std::size_t(y) * width + x];
        }
        images.push_back(std::move(image));
        at += 2 + pixels;
    }
    return images;
}

QIcon X11Desktop::windowIcon(X11Connection::Window window) const
{
    // 1 MiB: a few pictures up to 256 × 256.
    const auto p = m_connection->property(window, m_connection->atoms().wmIcon, 1024 * 1024);
    if (!p || p->type != XCB_ATOM_CARDINAL) return {};
    QIcon icon;
    for (const QImage& image : iconImages(p->cardinals())) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

bool X11Desktop::activate(X11Connection::Window window) const
{
    // Source indication 2: a pager, which the window manager obeys without focus-stealing rules.
    const std::uint32_t data[5] = {2, 0, 0, 0, 0};
    return m_connection->sendRootMessage(window, m_connection->atoms().activeWindow, data);
}

bool X11Desktop::moveResize(const Client& client, std::optional<Point> origin, std::optional<Size> size) const
{
    if (!origin && !size) return true;
    // North-west gravity: the place asked for is the frame's top-left corner (the window manager
    // puts the frame there); the size is the client window's, so the frame's widths come off it.
    constexpr std::uint32_t northWestGravity = 1, hasX = 1u << 8, hasY = 1u << 9, hasWidth = 1u << 10, hasHeight = 1u << 11,
                            fromPager = 2u << 12;
    std::uint32_t data[5] = {northWestGravity | fromPager, 0, 0, 0, 0};
    const auto number = [](double v) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(std::clamp(v, -32768.0, 32767.0))));
    };
    if (origin) {
        data[0] |= hasX | hasY;
        data[1] = number(origin->x);
        data[2] = number(origin->y);
    }
    if (size) {
        data[0] |= hasWidth | hasHeight;
        data[3] = number(std::max(1.0, size->width - client.frameLeft - client.frameRight));
        data[4] = number(std::max(1.0, size->height - client.frameTop - client.frameBottom));
    }
    return m_connection->sendRootMessage(client.window, m_connection->atoms().moveResizeWindow, data);
}

bool X11Desktop::moveOnWithFrame(const Client& client, Point origin, Size size, Point pointer) const
{
    // A window manager moving a window keeps the size the window had when the move began (openbox
    // puts it back at every step), so a new size holds only for a move that begins with it.
    constexpr std::uint32_t moveDirection = 8, cancelDirection = 11, leftButton = 1, normalSource = 1;
    const auto number = [](double v) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(std::clamp(v, -32768.0, 32767.0))));
    };
    const std::uint32_t cancel[5] = {number(pointer.x), number(pointer.y), cancelDirection, leftButton, normalSource};
    const std::uint32_t move[5] = {number(pointer.x), number(pointer.y), moveDirection, leftButton, normalSource};
    const auto request = m_connection->atoms().wmMoveResize;
    return m_connection->sendRootMessage(client.window, request, cancel) && moveResize(client, origin, size)
           && m_connection->sendRootMessage(client.window, request, move);
}

bool X11Desktop::cancelMove(const Client& client) const
{
    constexpr std::uint32_t cancelDirection = 11, normalSource = 1;
    const std::uint32_t cancel[5] = {0, 0, cancelDirection, 0, normalSource};
    return m_connection->sendRootMessage(client.window, m_connection->atoms().wmMoveResize, cancel);
}

bool X11Desktop::minimize(X11Connection::Window window) const
{
    const std::uint32_t iconic = 3;
    const std::uint32_t data[5] = {iconic, 0, 0, 0, 0};
    return m_connection->sendRootMessage(window, m_connection->atoms().changeState, data);
}

bool X11Desktop::close(X11Connection::Window window) const
{
    const std::uint32_t data[5] = {0 /* now */, 2 /* a pager */, 0, 0, 0};
    return m_connection->sendRootMessage(window, m_connection->atoms().closeWindow, data);
}

std::optional<QString> X11Desktop::launchedDesktopID(int pid) const
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray environment = file.read(maxEnvironmentBytes);
    QByteArray path, launchedPID;
    for (const QByteArray& entry : environment.split('\0')) {
        if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            path = entry.mid(26);
        else if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedPID = entry.mid(30);
    }
    // A child of the launched process inherits the variable: it names only the process launched.
    if (path.isEmpty() || !path.endsWith(".desktop") || launchedPID.toInt() != pid) return std::nullopt;
    const QString id = desktopIDFromPath(QString::fromUtf8(path), m_entries.dataFolders());
    if (!m_entries.location(id)) return std::nullopt;
    return id;
}

void X11Desktop::adoptEntryTables(std::future<EntryTables> tables)
{
    std::lock_guard guard(m_mutex);
    m_pendingTables = std::move(tables);
}

void X11Desktop::scanEntries() const
{
    if (m_pendingTables.valid()) m_entryTables = m_pendingTables.get();
    // A program installed since the last scan is recognised: the tables are made again.
    if (m_entryTables.changes && !m_entryTables.changes->changed()) return;
    m_entryTables = readEntryTables(m_entries);
}

X11Desktop::EntryTables X11Desktop::readEntryTables(const DesktopEntries& entries)
{
    EntryTables tables;
    tables.changes = entries.watchChanges();
    QHash<QString, QString>& byID = tables.byID;
    QHash<QString, QString>& byWMClass = tables.byWMClass;
    for (const QString& data : entries.dataFolders()) {
        const QString apps = data + QStringLiteral("/applications");
        // "*.desktop", compared by hand: a name filter would compile a regular expression for the
        // scan, which runs at the start.
        QDirIterator it(apps, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!it.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) continue;
            const QString id = desktopIDFromPath(path, {data});
            if (byID.contains(id)) continue;  // an earlier folder's entry decides
            const auto entry = DesktopEntries::read(path, {QStringLiteral("Hidden"), QStringLiteral("StartupWMClass")});
            if (!entry || entry->hidden()) continue;
            byID.insert(id, id);
            byID.insert(id.toCaseFolded(), id);
            const QString wmClass = entry->values.value(QStringLiteral("StartupWMClass"));
            if (wmClass.isEmpty()) continue;
            if (!byWMClass.contains(wmClass)) byWMClass.insert(wmClass, id);
            if (!byWMClass.contains(wmClass.toCaseFolded())) byWMClass.insert(wmClass.toCaseFolded(), id);
        }
    }
    return tables;
}

X11Desktop::Identity X11Desktop::identify(int pid, const QString& instanceName, const QString& className) const
{
    std::optional<QString> id = pid > 0 ? launchedDesktopID(pid) : std::nullopt;
    if (!id) {
        std::lock_guard guard(m_mutex);
        scanEntries();
        for (const auto* table : {&m_entryTables.byWMClass, &m_entryTables.byID}) {
            for (const QString& key : {className, className.toCaseFolded(), instanceName, instanceName.toCaseFolded()}) {
                if (key.isEmpty()) continue;
                if (const auto it = table->constFind(key); it != table->constEnd()) {
                    id = *it;
                    break;
                }
            }
            if (id) break;
        }
    }
    if (id)
        if (const auto location = m_entries.location(*id))
            return {*id, DesktopEntries::displayName(*location, m_locale), location};
    const QString name = className.isEmpty() ? instanceName : className;
    return {name, name, std::nullopt};
}
