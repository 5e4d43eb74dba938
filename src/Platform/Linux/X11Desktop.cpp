#include "Platform/Linux/X11Desktop.h"

#include "Platform/WindowLevel.h"

#include <xcb/xproto.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <unistd.h>

namespace {

constexpr std::uint32_t maxListBytes = 4 * 4096;  // 4096 windows
constexpr std::uint32_t maxTitleBytes = 4096;
constexpr qint64 maxEnvironmentBytes = 256 * 1024;
// Window levels as the program knows them: floating windows, then the dock.
constexpr int floatingLayer = WindowLevel::floating;
constexpr int dockLayer = WindowLevel::dock;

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

} // namespace

X11Desktop::X11Desktop(std::shared_ptr<X11Connection> connection, DesktopEntries entries, QLocale locale)
    : m_connection(std::move(connection)), m_entries(std::move(entries)), m_locale(std::move(locale))
{
}

std::vector<X11Desktop::Client> X11Desktop::clients() const
{
    const auto& a = m_connection->atoms();
    auto windows = windowList(m_connection->property(m_connection->root(), a.clientListStacking, maxListBytes));
    std::reverse(windows.begin(), windows.end());  // the hint lists bottom to top
    return describe(windows);
}

std::vector<X11Desktop::Popup> X11Desktop::popups(const std::vector<Client>& clients, int pid) const
{
    X11Connection& x = *m_connection;
    const auto rootTree = x.trees({x.root()}).front();
    if (!rootTree || rootTree->children.empty()) return {};
    const std::vector<X11Connection::Window>& stack = rootTree->children;  // bottom to top
    std::unordered_map<X11Connection::Window, std::size_t> place;
    for (std::size_t i = 0; i < stack.size(); ++i) place.emplace(stack[i], i);

    // Override-redirect windows of the root that are shown and say they are the process's.
    const auto attributes = x.attributes(stack);
    std::vector<X11Connection::Window> candidates;
    for (std::size_t i = 0; i < stack.size(); ++i)
        if (attributes[i] && attributes[i]->viewable && attributes[i]->overrideRedirect) candidates.push_back(stack[i]);
    if (candidates.empty()) return {};
    std::vector<X11Connection::PropertyRequest> requests;
    for (auto w : candidates) requests.push_back({w, x.atoms().wmPid, 4});
    const auto owners = x.properties(requests);
    std::vector<X11Connection::Window> own;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (owners[i] && !owners[i]->cardinals().empty() && owners[i]->cardinals().front() == std::uint32_t(pid))
            own.push_back(candidates[i]);
    if (own.empty()) return {};

    // Each managed window's place: that of its ancestor among the root's children (its frame),
    // found a level at a time (a window manager nests a client a few levels deep at most).
    std::vector<std::optional<std::size_t>> clientPlace(clients.size());
    std::vector<X11Connection::Window> at;
    for (const Client& c : clients) at.push_back(c.window);
    for (int level = 0; level < 8; ++level) {
        std::vector<std::size_t> open;
        std::vector<X11Connection::Window> ask;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clientPlace[i] || at[i] == 0) continue;
            if (const auto it = place.find(at[i]); it != place.end()) {
                clientPlace[i] = it->second;
                continue;
            }
            open.push_back(i);
            ask.push_back(at[i]);
        }
        if (ask.empty()) break;
        const auto trees = x.trees(ask);
        for (std::size_t k = 0; k < open.size(); ++k)
            at[open[k]] = trees[k] && trees[k]->parent != 0 && trees[k]->parent != at[open[k]] ? trees[k]->parent : 0;
    }

    const auto geometries = x.geometries(own);
    std::vector<Popup> result;
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (!geometries[i]) continue;
        const std::size_t mine = place.at(own[i]);
        Popup popup;
        popup.window = own[i];
        popup.bounds = Rect(geometries[i]->x, geometries[i]->y, geometries[i]->width, geometries[i]->height);
        for (const auto& p : clientPlace)
            if (p && *p > mine) ++popup.below;
        result.push_back(popup);
    }
    std::sort(result.begin(), result.end(),
              [&place](const Popup& a, const Popup& b) { return place.at(a.window) > place.at(b.window); });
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

Workspace::RunningApplication X11Desktop::application(const Client& client) const
{
    return application(client, clients());
}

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
    app.activationPolicy = regular ? Workspace::ActivationPolicy::regular : Workspace::ActivationPolicy::accessory;
    app.icon = applicationIcon(identity);
    return app;
}

QIcon X11Desktop::applicationIcon(const Identity& identity) const
{
    if (identity.location) {
        {
            std::lock_guard guard(m_mutex);
            if (const auto it = m_icons.constFind(identity.id); it != m_icons.constEnd()) return *it;
        }
        const QIcon icon = DesktopEntries::icon(*identity.location);
        std::lock_guard guard(m_mutex);
        m_icons.insert(identity.id, icon);
        if (!icon.isNull()) return icon;
    }
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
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

Workspace::RunningApplication X11Desktop::ownApplication()
{
    Workspace::RunningApplication own;
    own.pid = int(::getpid());
    own.bundleIdentifier = QStringLiteral(TOVRANE_BUNDLE_ID);
    own.localizedName = QStringLiteral("Tovrane");
    return own;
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
    constexpr std::uint32_t northWestGravity = 1, hasX = 1u << 8, hasY = 1u << 9, hasWidth = 1u << 10,
                            hasHeight = 1u << 11, fromPager = 2u << 12;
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
        if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE=")) path = entry.mid(26);
        else if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID=")) launchedPID = entry.mid(30);
    }
    // A child of the launched process inherits the variable: it names only the process launched.
    if (path.isEmpty() || !path.endsWith(".desktop") || launchedPID.toInt() != pid) return std::nullopt;
    const QString id = desktopIDFromPath(QString::fromUtf8(path), m_entries.dataFolders());
    if (!m_entries.location(id)) return std::nullopt;
    return id;
}

void X11Desktop::scanEntries() const
{
    if (m_scanned) return;
    m_scanned = true;
    for (const QString& data : m_entries.dataFolders()) {
        const QString apps = data + QStringLiteral("/applications");
        QDirIterator it(apps, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = desktopIDFromPath(path, {data});
            if (m_byID.contains(id)) continue;  // an earlier folder's entry decides
            const auto entry = DesktopEntries::read(path);
            if (!entry || entry->hidden()) continue;
            m_byID.insert(id, id);
            m_byID.insert(id.toCaseFolded(), id);
            const QString wmClass = entry->values.value(QStringLiteral("StartupWMClass"));
            if (wmClass.isEmpty()) continue;
            if (!m_byWMClass.contains(wmClass)) m_byWMClass.insert(wmClass, id);
            if (!m_byWMClass.contains(wmClass.toCaseFolded())) m_byWMClass.insert(wmClass.toCaseFolded(), id);
        }
    }
}

X11Desktop::Identity X11Desktop::identify(int pid, const QString& instanceName, const QString& className) const
{
    std::optional<QString> id = pid > 0 ? launchedDesktopID(pid) : std::nullopt;
    if (!id) {
        std::lock_guard guard(m_mutex);
        scanEntries();
        for (const auto* table : {&m_byWMClass, &m_byID}) {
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
