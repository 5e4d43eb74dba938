#include "Platform/Sim/SimWorkspace.h"

#include <algorithm>

#include "Base/SerialQueue.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWorld.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

// The Mac's content types that the simulated desktop knows: each with the type it lies within.
struct SimContentType {
    const char* type;
    const char* parent;
};
constexpr SimContentType simContentTypes[] = {
    {"public.data", "public.item"},
    {"public.directory", "public.item"},
    {"public.folder", "public.directory"},
    {"public.text", "public.data"},
    {"public.plain-text", "public.text"},
    {"net.daringfireball.markdown", "public.plain-text"},
    {"public.source-code", "public.plain-text"},
    {"public.c-source", "public.source-code"},
    {"public.json", "public.text"},
    {"public.html", "public.text"},
    {"public.image", "public.data"},
    {"public.png", "public.image"},
    {"public.jpeg", "public.image"},
    {"com.compuserve.gif", "public.image"},
    {"com.adobe.pdf", "public.data"},
    {"public.zip-archive", "public.data"},
    {"com.apple.terminal.shell-script", "public.data"},
};

struct SimExtension {
    const char* extension;
    const char* type;
};
constexpr SimExtension simExtensions[] = {
    {"txt", "public.plain-text"}, {"text", "public.plain-text"}, {"md", "net.daringfireball.markdown"},
    {"c", "public.c-source"},     {"h", "public.c-source"},      {"json", "public.json"},
    {"html", "public.html"},      {"htm", "public.html"},        {"png", "public.png"},
    {"jpg", "public.jpeg"},       {"jpeg", "public.jpeg"},       {"gif", "com.compuserve.gif"},
    {"pdf", "com.adobe.pdf"},     {"zip", "public.zip-archive"}, {"command", "com.apple.terminal.shell-script"},
};

QString simParentType(const QString& type)
{
    for (const auto& t : simContentTypes)
        if (type == QLatin1String(t.type)) return QString::fromLatin1(t.parent);
    return {};
}

// The icon of a content type on the simulated desktop: a square of a colour of its own, named
// after the type (the simulated desktop has no artwork). Made without pixmaps, so on any thread.
class SimTypeIconEngine final : public QIconEngine {
public:
    explicit SimTypeIconEngine(QString type) : m_type(std::move(type)) { }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->fillRect(rect, QColor::fromHsv(int(qHash(m_type) % 360), 120, 220));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        painter.end();
        return QPixmap::fromImage(image);
    }
    QIconEngine* clone() const override { return new SimTypeIconEngine(m_type); }
    QString key() const override { return QStringLiteral("SimTypeIconEngine"); }
    QString iconName() override { return m_type; }
    bool isNull() override { return false; }

private:
    QString m_type;
};

const QString simUtilitiesFolder = QStringLiteral("/System/Applications/Utilities/");

// A utility of the simulated desktop: one window with its name.
class SimUtilityApplication final : public SimApplication {
public:
    SimUtilityApplication(SimWorld& world, SimDesktop::Application record) : SimApplication(world, record)
    {
        addWindow(Rect{{200, 120}, {720, 480}}, record.name.value_or(QString()));
    }
};

}  // namespace

SimWorkspace::SimWorkspace(std::shared_ptr<SimDesktop> desktop)
    : m_desktop(std::move(desktop)), m_completions(std::make_unique<SerialQueue>(QStringLiteral("Tovrane.SimWorkspace.recycle")))
{
    const auto app = [](const char* location, const char* name, QStringList types, QStringList defaults) {
        return DocumentApplication{
            QString::fromUtf8(location), QString::fromUtf8(name), {}, std::move(types), std::move(defaults)};
    };
    const QString text = QStringLiteral("public.text"), plain = QStringLiteral("public.plain-text"),
                  html = QStringLiteral("public.html"), image = QStringLiteral("public.image"),
                  pdf = QStringLiteral("com.adobe.pdf"), folder = QStringLiteral("public.folder");
    m_documentApps[QStringLiteral("com.apple.TextEdit")] = app("/System/Applications/TextEdit.app", "TextEdit", {text}, {plain});
    m_documentApps[QStringLiteral("com.google.Chrome")] = app("/Applications/Google Chrome.app", "Google Chrome",
                                                              {html, image, pdf}, {html});
    m_documentApps[QStringLiteral("com.apple.Preview")] = app("/System/Applications/Preview.app", "Preview", {image, pdf},
                                                              {image, pdf});
    m_documentApps[QStringLiteral("com.apple.finder")] = app("/System/Library/CoreServices/Finder.app", "Finder", {folder},
                                                             {folder});
    const QString shellScript = QStringLiteral("com.apple.terminal.shell-script");
    m_documentApps[QStringLiteral("com.apple.Terminal")] = app("/System/Applications/Utilities/Terminal.app", "Terminal",
                                                               {shellScript}, {shellScript});
    m_documentApps[QStringLiteral("com.apple.ActivityMonitor")] = app("/System/Applications/Utilities/Activity Monitor.app",
                                                                      "Activity Monitor", {}, {});
    m_documentApps[QStringLiteral("com.apple.DiskUtility")] = app("/System/Applications/Utilities/Disk Utility.app",
                                                                  "Disk Utility", {}, {});
    m_documentApps[QStringLiteral("com.apple.systempreferences")] = app("/System/Applications/System Settings.app",
                                                                        "System Settings", {}, {});

    if (auto front = m_desktop->frontApplication()) m_front = running(*front);
    m_desktopObserver = m_desktop->addObserver([this](SimDesktop::Change change, const SimDesktop::Application& app) {
        if (change == SimDesktop::Change::activated) frontChanged(app.pid);
    });
}

SimWorkspace::~SimWorkspace() = default;

Workspace::RunningApplication SimWorkspace::running(const SimDesktop::Application& app) const
{
    RunningApplication out;
    out.pid = app.pid;
    out.bundleIdentifier = app.bundleID;
    out.localizedName = app.name;
    if (app.bundlePath) out.bundleURL = QUrl::fromLocalFile(*app.bundlePath);
    std::lock_guard guard(m_mutex);
    if (auto it = m_policies.find(app.pid); it != m_policies.end()) out.activationPolicy = it->second;
    auto icon = m_icons.find(app.pid);
    out.icon = icon != m_icons.end() ? icon->second : genericApplicationIcon();
    return out;
}

QIcon SimWorkspace::genericApplicationIcon()
{
    static const QIcon generic(new SimTypeIconEngine(QStringLiteral("com.apple.application")));
    return generic;
}

void SimWorkspace::setActivationPolicy(int pid, RunningApplication::ActivationPolicy policy)
{
    std::lock_guard guard(m_mutex);
    m_policies[pid] = policy;
}

void SimWorkspace::setApplicationIcon(int pid, QIcon icon)
{
    std::lock_guard guard(m_mutex);
    m_icons[pid] = std::move(icon);
}

Subscription SimWorkspace::addActiveSpaceObserver(std::function<void()> observer)
{
    return m_spaceObservers.add(std::move(observer));
}

void SimWorkspace::switchSpace()
{
    const auto step = [this] { m_spaceObservers.notify(); };
    if (MainQueue::isCurrent())
        step();
    else
        MainQueue::async(m_lifetime.guard(step));
}

void SimWorkspace::frontChanged(int pid)
{
    const auto app = m_desktop->application(pid);
    if (!app) return;
    const std::optional<RunningApplication> next = running(*app);
    // One step on the main thread: "will" while the workspace still answers the previous front
    // application, then the change, then "did".
    auto step = [this, next] {
        m_activationObservers.notify(ActivationChange::willActivate, next);
        {
            std::lock_guard guard(m_mutex);
            m_front = next;
        }
        m_activationObservers.notify(ActivationChange::didActivate, next);
    };
    if (MainQueue::isCurrent())
        step();
    else
        MainQueue::async(m_lifetime.guard(step));
}

std::optional<Workspace::RunningApplication> SimWorkspace::frontmostApplication() const
{
    std::lock_guard guard(m_mutex);
    return m_front;
}

std::vector<Workspace::RunningApplication> SimWorkspace::runningApplications() const
{
    std::vector<RunningApplication> out;
    for (const auto& app : m_desktop->applications()) out.push_back(running(app));
    return out;
}

Subscription SimWorkspace::addActivationObserver(ActivationObserver observer)
{
    return m_activationObservers.add(std::move(observer));
}

bool SimWorkspace::activate(int pid)
{
    if (!m_desktop->application(pid)) return false;
    // An application brought forward shows its windows again.
    if (isHidden(pid)) unhide(pid);
    m_desktop->activate(pid);
    return true;
}

bool SimWorkspace::hide(int pid)
{
    const auto app = m_desktop->application(pid);
    if (!app || app->isOwn) return false;
    SimWorld* world = nullptr;
    {
        std::lock_guard guard(m_mutex);
        world = m_world;
        if (m_hidden.contains(pid)) return true;
        m_hidden[pid];
    }
    std::vector<std::uint32_t> taken;
    if (world) {
        for (const std::uint32_t number : world->windowServer.windows(pid)) {
            const auto window = world->windowServer.window(number);
            if (!window || window->minimized) continue;
            world->windowServer.setMinimized(number, true);
            taken.push_back(number);
        }
    }
    {
        std::lock_guard guard(m_mutex);
        m_hidden[pid] = taken;
    }
    const auto front = m_desktop->frontApplication();
    if (front && front->pid == pid) {
        std::optional<int> next;
        for (const SimDesktop::Application& other : m_desktop->recentApplications()) {
            if (other.pid == pid || isHidden(other.pid)) continue;
            next = other.pid;
            break;
        }
        m_desktop->activate(next.value_or(m_desktop->ownApplication().pid));
    }
    return true;
}

bool SimWorkspace::unhide(int pid)
{
    if (!m_desktop->application(pid)) return false;
    SimWorld* world = nullptr;
    std::vector<std::uint32_t> taken;
    {
        std::lock_guard guard(m_mutex);
        world = m_world;
        const auto it = m_hidden.find(pid);
        if (it == m_hidden.end()) return true;
        taken = it->second;
        m_hidden.erase(it);
    }
    if (world)
        for (const std::uint32_t number : taken) world->windowServer.setMinimized(number, false);
    return true;
}

bool SimWorkspace::isHidden(int pid) const
{
    std::lock_guard guard(m_mutex);
    return m_hidden.contains(pid);
}

bool SimWorkspace::terminate(int pid)
{
    const auto app = m_desktop->application(pid);
    if (!app || app->isOwn) return false;
    SimWorld* world = nullptr;
    {
        std::lock_guard guard(m_mutex);
        world = m_world;
    }
    // System Settings closes its window as it quits.
    if (world)
        if (const auto settings = std::dynamic_pointer_cast<SimSystemSettings>(world->application(pid))) {
            settings->quit();
            return true;
        }
    m_desktop->terminate(pid);
    return true;
}

void SimWorkspace::attach(SimWorld& world)
{
    std::lock_guard guard(m_mutex);
    m_world = &world;
}

bool SimWorkspace::open(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid()) return false;
    std::function<void(const QUrl&)> handler;
    {
        std::lock_guard guard(m_mutex);
        m_opened.append(url);
        if (!m_openSucceeds) return false;
        handler = m_openHandler;
    }
    if (url.isLocalFile()) {
        const QString path = QDir::cleanPath(url.toLocalFile());
        // An application: it starts, or comes forward.
        if (const auto app = documentApplicationAt(path)) {
            if (*app == SimSystemSettings::defaultBundleID()) {
                if (handler) handler(url);
                return true;
            }
            return openDocument(QUrl(), *app);
        }
        if (path.startsWith(simUtilitiesFolder) || path.endsWith(QLatin1String(".app"))) return false;  // not installed
        const auto application = defaultApplication(url);
        if (!application) return false;
        const auto id = documentApplicationAt(application->toLocalFile());
        return id && openDocument(url, *id);
    }
    if (handler) handler(url);
    return true;
}

std::optional<QString> SimWorkspace::documentApplicationAt(const QString& location) const
{
    std::lock_guard guard(m_mutex);
    for (const auto& [id, app] : m_documentApps)
        if (app.location == location) return id;
    return std::nullopt;
}

bool SimWorkspace::open(const QUrl& url, const QUrl& applicationURL)
{
    if (url.isEmpty() || !url.isValid() || !applicationURL.isLocalFile()) return false;
    const auto id = documentApplicationAt(QDir::cleanPath(applicationURL.toLocalFile()));
    return id && openDocument(url, *id);
}

bool SimWorkspace::openDocument(const QUrl& url, const QString& bundleIdentifier)
{
    DocumentApplication app;
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_documentApps.find(bundleIdentifier);
        if (it == m_documentApps.end() || m_refuses.value(bundleIdentifier) || !m_world) return false;
        app = it->second;
    }
    if (!url.isEmpty() && url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return false;  // the file vanished
    const auto running = bringUp(bundleIdentifier, app);
    if (!running) return false;
    // A command file runs in a new terminal window.
    if (auto terminal = std::dynamic_pointer_cast<SimTerminal>(running);
        terminal && url.isLocalFile() && !terminal->runCommand(url.toLocalFile()))
        return false;
    if (!url.isEmpty()) {
        std::lock_guard guard(m_mutex);
        m_documents[bundleIdentifier].append(url);
    }
    if (auto finder = std::dynamic_pointer_cast<SimFinder>(running);
        finder && url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
        finder->open(url.toLocalFile());
    if (auto browser = std::dynamic_pointer_cast<SimBrowser>(running); browser && !url.isEmpty()) browser->open(url.toString());
    return true;
}

std::shared_ptr<SimApplication> SimWorkspace::bringUp(const QString& bundleIdentifier, const DocumentApplication& app)
{
    SimWorld& world = *m_world;
    std::shared_ptr<SimApplication> running;
    if (const auto record = m_desktop->applicationWithBundleID(bundleIdentifier)) running = world.application(record->pid);
    if (!running) {
        if (bundleIdentifier == SimTextEditor::defaultBundleID())
            running = world.launch<SimTextEditor>(bundleIdentifier, app.displayName);
        else if (bundleIdentifier == SimBrowser::defaultBundleID())
            running = world.launch<SimBrowser>(bundleIdentifier, app.displayName);
        else if (bundleIdentifier == SimFinder::defaultBundleID())
            running = world.launch<SimFinder>(bundleIdentifier, app.displayName);
        else if (bundleIdentifier == SimTerminal::defaultBundleID())
            running = world.launch<SimTerminal>(bundleIdentifier, app.displayName);
        else
            running = world.launch<SimUtilityApplication>(bundleIdentifier, app.displayName);
    }
    m_desktop->activate(running->pid());
    return running;
}

QString SimWorkspace::contentTypeOfFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && info.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("public.folder");
    const QString extension = info.suffix().toLower();
    for (const auto& e : simExtensions)
        if (extension == QLatin1String(e.extension)) return QString::fromLatin1(e.type);
    return QStringLiteral("public.data");
}

bool SimWorkspace::conforms(const QString& type, const QString& to)
{
    for (QString t = type; !t.isEmpty(); t = simParentType(t))
        if (t == to) return true;
    return false;
}

std::optional<QString> SimWorkspace::contentType(const QString& extension) const
{
    const QString lower = extension.toLower();
    for (const auto& e : simExtensions)
        if (lower == QLatin1String(e.extension)) return QString::fromLatin1(e.type);
    return std::nullopt;
}

std::optional<QUrl> SimWorkspace::defaultApplication(const QUrl& url) const
{
    if (!url.isLocalFile()) return std::nullopt;
    const QString type = contentTypeOfFile(url.toLocalFile());
    std::lock_guard guard(m_mutex);
    // The nearest type with a default decides.
    for (QString t = type; !t.isEmpty(); t = simParentType(t))
        for (const auto& [id, app] : m_documentApps)
            if (app.defaultFor.contains(t)) return QUrl::fromLocalFile(app.location);
    return std::nullopt;
}

std::vector<QUrl> SimWorkspace::applications(const QUrl& url) const
{
    std::vector<QUrl> out;
    if (!url.isLocalFile()) return out;
    const QString type = contentTypeOfFile(url.toLocalFile());
    std::lock_guard guard(m_mutex);
    for (const auto& [id, app] : m_documentApps)
        for (const QString& opens : app.contentTypes)
            if (conforms(type, opens)) {
                out.push_back(QUrl::fromLocalFile(app.location));
                break;
            }
    return out;
}

void SimWorkspace::installDocumentApplication(const QString& bundleIdentifier, DocumentApplication application)
{
    std::lock_guard guard(m_mutex);
    m_documentApps[bundleIdentifier] = std::move(application);
}

void SimWorkspace::removeDocumentApplication(const QString& bundleIdentifier)
{
    std::lock_guard guard(m_mutex);
    m_documentApps.erase(bundleIdentifier);
}

void SimWorkspace::setRefusesToOpen(const QString& bundleIdentifier, bool refuses)
{
    std::lock_guard guard(m_mutex);
    m_refuses[bundleIdentifier] = refuses;
}

QList<QUrl> SimWorkspace::openedDocuments(const QString& bundleIdentifier) const
{
    std::lock_guard guard(m_mutex);
    return m_documents.value(bundleIdentifier);
}

void SimWorkspace::setTrash(const QString& folder)
{
    std::lock_guard guard(m_mutex);
    m_trash = folder;
}

void SimWorkspace::setRecycleDelay(Duration delay)
{
    std::lock_guard guard(m_mutex);
    m_recycleDelay = delay;
}

void SimWorkspace::setRecycleFailure(const QString& path, RecycleError error)
{
    std::lock_guard guard(m_mutex);
    m_recycleFailures.insert(QDir::cleanPath(path), std::move(error));
}

void SimWorkspace::finishRecycling()
{
    m_completions->sync([] {});
}

void SimWorkspace::recycle(const QList<QUrl>& urls, RecycleCompletion completion)
{
    Duration delay;
    SimWorld* world = nullptr;
    {
        std::lock_guard guard(m_mutex);
        delay = m_recycleDelay;
        world = m_world;
    }
    Scheduler& scheduler = world ? world->scheduler : Scheduler::system();
    // The moves happen when the delay has passed; the completion then runs on a thread of its own.
    scheduler.schedule(delay, m_lifetime.guard([this, urls, completion = std::move(completion)] {
        auto results = moveToTrash(urls);
        m_completions->async([results = std::move(results), completion] {
            if (completion) completion(results);
        });
    }));
}

std::vector<Workspace::Recycled> SimWorkspace::moveToTrash(const QList<QUrl>& urls)
{
    using Code = RecycleError::Code;
    QString trash;
    QMap<QString, RecycleError> failures;
    SimWorld* world = nullptr;
    {
        std::lock_guard guard(m_mutex);
        trash = m_trash;
        failures = m_recycleFailures;
        world = m_world;
    }
    if (world)
        if (const auto record = m_desktop->applicationWithBundleID(SimFinder::defaultBundleID()))
            if (const auto finder = std::dynamic_pointer_cast<SimFinder>(world->application(record->pid)))
                trash = finder->trash();
    std::vector<Recycled> out;
    for (const QUrl& url : urls) {
        Recycled r{url, std::nullopt, std::nullopt};
        const QString path = QDir::cleanPath(url.toLocalFile());
        const QFileInfo info(path);
        if (!url.isLocalFile() || (!info.exists() && !info.isSymLink())) {
            r.error = RecycleError{Code::notFound, QStringLiteral("“%1”不存在").arg(url.toDisplayString())};
        } else if (failures.contains(path)) {
            r.error = failures.value(path);
        } else if (trash.isEmpty()) {
            r.error = RecycleError{Code::noTrash, QStringLiteral("没有废纸篓")};
        } else {
            // A free name in the Trash: "a.txt", then "a 2.txt", as the Finder names them.
            QString target = trash + QLatin1Char('/') + info.fileName();
            for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
                const QString suffix = info.isDir() || info.completeSuffix().isEmpty() ? QString()
                                                                                       : QLatin1Char('.') + info.completeSuffix();
                const QString base = info.isDir() || info.completeSuffix().isEmpty() ? info.fileName() : info.baseName();
                target = trash + QLatin1Char('/') + base + QStringLiteral(" %1").arg(n) + suffix;
            }
            if (QDir().rename(path, target))
                r.newURL = QUrl::fromLocalFile(target);
            else
                r.error = RecycleError{Code::permissionDenied, QStringLiteral("没有权限移动“%1”").arg(path)};
        }
        out.push_back(std::move(r));
    }
    return out;
}

void SimWorkspace::setOpenHandler(std::function<void(const QUrl&)> handler)
{
    std::lock_guard guard(m_mutex);
    m_openHandler = std::move(handler);
}

std::optional<QString> SimWorkspace::currentInputSourceID() const
{
    std::lock_guard guard(m_mutex);
    return m_inputSource;
}

Subscription SimWorkspace::addInputSourceObserver(InputSourceObserver observer)
{
    return m_inputSourceObservers.add(std::move(observer));
}

void SimWorkspace::setOpenSucceeds(bool succeeds)
{
    std::lock_guard guard(m_mutex);
    m_openSucceeds = succeeds;
}

bool SimWorkspace::activateFileViewerSelecting(const QList<QUrl>& files)
{
    if (files.isEmpty()) return false;
    std::function<void(const QList<QUrl>&)> handler;
    {
        std::lock_guard guard(m_mutex);
        m_revealed.append(files);
        handler = m_revealHandler;
    }
    if (handler) handler(files);
    return true;
}

QList<QList<QUrl>> SimWorkspace::revealedSelections() const
{
    std::lock_guard guard(m_mutex);
    return m_revealed;
}

void SimWorkspace::setRevealHandler(std::function<void(const QList<QUrl>&)> handler)
{
    std::lock_guard guard(m_mutex);
    m_revealHandler = std::move(handler);
}

QList<QUrl> SimWorkspace::openedURLs() const
{
    std::lock_guard guard(m_mutex);
    return m_opened;
}

void SimWorkspace::setInputSourceID(std::optional<QString> id)
{
    {
        std::lock_guard guard(m_mutex);
        m_inputSource = std::move(id);
    }
    if (MainQueue::isCurrent()) {
        m_inputSourceObservers.notify();
        return;
    }
    MainQueue::async(m_lifetime.guard([this] { m_inputSourceObservers.notify(); }));
}

bool SimWorkspace::accessibilityDisplayShouldReduceMotion() const
{
    std::lock_guard guard(m_mutex);
    return m_reduceMotion;
}

Subscription SimWorkspace::addAccessibilityDisplayObserver(std::function<void()> observer)
{
    return m_displayObservers.add(std::move(observer));
}

void SimWorkspace::setReduceMotion(bool reduce)
{
    {
        std::lock_guard guard(m_mutex);
        if (m_reduceMotion == reduce) return;
        m_reduceMotion = reduce;
    }
    if (MainQueue::isCurrent()) {
        m_displayObservers.notify();
        return;
    }
    MainQueue::async(m_lifetime.guard([this] { m_displayObservers.notify(); }));
}

void SimWorkspace::installApplication(const QString& bundleIdentifier, InstalledApplication application)
{
    std::lock_guard guard(m_mutex);
    m_installed.insert(bundleIdentifier, std::move(application));
}

int SimWorkspace::locationLookups(const QString& bundleIdentifier) const
{
    std::lock_guard guard(m_mutex);
    return m_locationLookups.value(bundleIdentifier);
}

std::optional<QString> SimWorkspace::applicationIdentifier(const QString& location) const
{
    const QString wanted = QDir::cleanPath(location);
    std::lock_guard guard(m_mutex);
    for (auto it = m_installed.constBegin(); it != m_installed.constEnd(); ++it)
        if (!it->location.isEmpty() && QDir::cleanPath(it->location) == wanted) return it.key();
    return std::nullopt;
}

std::optional<QString> SimWorkspace::applicationLocation(const QString& bundleIdentifier) const
{
    std::lock_guard guard(m_mutex);
    ++m_locationLookups[bundleIdentifier];
    const auto it = m_installed.constFind(bundleIdentifier);
    if (it == m_installed.constEnd()) return std::nullopt;
    return it->location;
}

QString SimWorkspace::displayName(const QString& location, const QLocale& locale) const
{
    {
        std::lock_guard guard(m_mutex);
        for (const auto& app : m_installed)
            if (app.location == location) return app.displayName;
        for (const auto& [id, app] : m_documentApps)
            if (app.location == location) return app.displayName;
    }
    return Workspace::displayName(location, locale);
}

QIcon SimWorkspace::icon(const QString& path) const
{
    {
        std::lock_guard guard(m_mutex);
        for (const auto& app : m_installed)
            if (app.location == path) return app.icon;
        for (const auto& [id, app] : m_documentApps)
            if (app.location == path && !app.icon.isNull()) return app.icon;
    }
    // An application without an icon of its own shows the generic application icon.
    if (path.endsWith(QLatin1String(".app"))) return iconForContentType(QStringLiteral("com.apple.application-bundle"));
    return iconForContentType(contentTypeOfFile(path));
}

QIcon SimWorkspace::iconForContentType(const QString& typeName) const
{
    // One icon per type, kept.
    static std::mutex mutex;
    static QMap<QString, QIcon> icons;
    std::lock_guard guard(mutex);
    if (typeName.isEmpty()) return {};
    auto it = icons.find(typeName);
    if (it == icons.end()) it = icons.insert(typeName, QIcon(new SimTypeIconEngine(typeName)));
    return *it;
}

bool SimWorkspace::hasSystemPlace(const QUrl& url) const
{
    return std::find(m_missingSystemPlaces.begin(), m_missingSystemPlaces.end(), url) == m_missingSystemPlaces.end();
}
