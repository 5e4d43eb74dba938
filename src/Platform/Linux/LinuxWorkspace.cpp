#include "Platform/Linux/LinuxFacilities.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/Linux/DesktopAnimations.h"
#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Linux/DesktopExec.h"
#include "Platform/Linux/DesktopSettingsPages.h"
#include "Platform/Linux/DesktopUtilities.h"
#include "Platform/Linux/FolderChanges.h"
#include "Platform/Linux/FreedesktopTrash.h"
#include "Platform/Linux/MimeAssociations.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWorkspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

const QString systemSettingsPath = QStringLiteral("/System/Applications/System Settings.app");
const QString utilitiesFolder = QStringLiteral("/System/Applications/Utilities/");

// Icons of the icon theme by name, the first name the theme has; kept once found. Reading the theme
// is serialised, so that icons may be asked for from any thread.
QIcon themeIcon(const QStringList& names)
{
    static std::mutex mutex;
    static QHash<QString, QIcon> found;
    std::lock_guard guard(mutex);
    static const bool themed = [] {
        // Without a theme chosen by the desktop, the one the setup installs.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)themed;
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        if (const auto it = found.constFind(name); it != found.constEnd()) return *it;
        QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull()) continue;
        found.insert(name, icon);
        return icon;
    }
    return {};
}

QIcon mimeIcon(const QMimeType& type)
{
    const bool folder = type.name() == QLatin1String("inode/directory");
    return themeIcon(
        {type.iconName(), type.genericIconName(), folder ? QStringLiteral("folder") : QStringLiteral("text-x-generic")});
}

class LinuxWorkspace final : public SimWorkspace {
public:
    LinuxWorkspace(std::shared_ptr<SimDesktop> desktop, DesktopEntries entries, bool explicitFolders)
        : SimWorkspace(std::move(desktop)), m_entries(std::move(entries)),
          m_associations([folders = m_entries.dataFolders(), explicitFolders] {
              auto env = MimeAssociations::fromEnvironment();
              if (explicitFolders) env.dataFolders = folders;
              return env;
          }),
          m_trashQueue(QStringLiteral("Tovrane.Workspace.trash"))
    {
        if (QCoreApplication::instance()) m_replies->moveToThread(QCoreApplication::instance()->thread());
    }

    ~LinuxWorkspace() override
    {
        m_replies.reset();
        if (!m_busName.isEmpty()) QDBusConnection::disconnectFromBus(m_busName);
    }

    // Installed applications are desktop entries.
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) const override
    {
        return m_entries.location(bundleIdentifier);
    }
    QString displayName(const QString& location, const QLocale& locale) const override
    {
        return DesktopEntries::displayName(location, locale);
    }
    // The desktop-file ID of an application entry in one of the applications folders.
    std::optional<QString> applicationIdentifier(const QString& location) const override
    {
        const QString path = QDir::cleanPath(QFileInfo(location).absoluteFilePath());
        if (!path.endsWith(QLatin1String(".desktop"))) return std::nullopt;
        for (const QString& folder : m_entries.dataFolders()) {
            const QString apps = QDir::cleanPath(folder + QStringLiteral("/applications")) + QLatin1Char('/');
            if (!path.startsWith(apps)) continue;
            const auto entry = DesktopEntries::read(path);
            if (!entry || entry->hidden() || entry->type() != QLatin1String("Application")) return std::nullopt;
            const QString id = path.mid(apps.size()).chopped(8).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (id.isEmpty() || id.startsWith(QLatin1Char('.'))) return std::nullopt;
            return id;
        }
        return std::nullopt;
    }

    // The desktop's animation setting, read on first use on the main thread (the application
    // exists by then).
    bool accessibilityDisplayShouldReduceMotion() const override
    {
        if (!MainQueue::isCurrent()) return false;  // main thread only
        return animations().reduceMotion();
    }
    Subscription addAccessibilityDisplayObserver(std::function<void()> observer) override
    {
        return animations().addObserver(std::move(observer));
    }

    QIcon icon(const QString& path) const override
    {
        if (path.endsWith(QLatin1String(".desktop"))) {
            if (const auto entry = DesktopEntries::read(path)) {
                const QString icon = entry->icon();
                if (icon.isEmpty()) return themeIcon({QStringLiteral("application-x-executable")});
                if (QDir::isAbsolutePath(icon)) return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
                return themeIcon({icon, QStringLiteral("application-x-executable")});
            }
        }
        return mimeIcon(QMimeDatabase().mimeTypeForFile(path));
    }
    QIcon iconForContentType(const QString& typeName) const override
    {
        const QMimeType type = QMimeDatabase().mimeTypeForName(typeName);
        return type.isValid() ? mimeIcon(type) : QIcon();
    }
    std::optional<QString> contentType(const QString& extension) const override
    {
        if (extension.isEmpty() || extension.contains(QLatin1Char('/'))) return std::nullopt;
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        if (!type.isValid() || type.isDefault() || type.name().startsWith(QLatin1String("inode/"))) return std::nullopt;
        return type.name();
    }
    QString folderContentType() const override { return QStringLiteral("inode/directory"); }
    QString dataContentType() const override { return QStringLiteral("application/octet-stream"); }

    std::optional<QUrl> defaultApplication(const QUrl& url) const override
    {
        if (m_simulated) return SimWorkspace::defaultApplication(url);
        const auto path = m_associations.defaultApplication(mimeTypeName(url));
        if (!path) return std::nullopt;
        return QUrl::fromLocalFile(*path);
    }
    std::vector<QUrl> applications(const QUrl& url) const override
    {
        if (m_simulated) return SimWorkspace::applications(url);
        std::vector<QUrl> out;
        for (const QString& path : m_associations.applications(mimeTypeName(url))) out.push_back(QUrl::fromLocalFile(path));
        return out;
    }

    // Off the real desktop a run can stand on the simulated applications: then nothing the program
    // opens or reveals reaches the user's own applications.
    void setSimulatedApplications(bool on) { m_simulated = on; }
    void setSessionBus(const QString& address)
    {
        std::lock_guard guard(m_busMutex);
        m_busName = QStringLiteral("tovrane-workspace-%1").arg(quintptr(this));
        QDBusConnection::connectToBus(address, m_busName);
    }

    // Only the simulated applications can be hidden; the desktop's own are left alone.
    bool hide(int pid) override { return m_simulated && SimWorkspace::hide(pid); }
    bool unhide(int pid) override { return m_simulated && SimWorkspace::unhide(pid); }

    bool open(const QUrl& url) override
    {
        if (m_simulated) return SimWorkspace::open(url);
        if (url.isEmpty() || !url.isValid()) return false;
        // Addresses of the Mac's System Settings and utilities: the desktop's own equivalents where
        // it has them, else the simulated desktop's.
        if (const auto page = settingsPage(url)) return startPage(*page, url);
        if (const auto program = standaloneSettings(url)) return launch(*program, {});
        if (url.scheme() == SimSystemSettings::scheme()) return SimWorkspace::open(url);
        if (url.isLocalFile()) {
            const QString path = QDir::cleanPath(url.toLocalFile());
            if (path == systemSettingsPath) return SimWorkspace::open(url);
            if (path.startsWith(utilitiesFolder) && path.endsWith(QLatin1String(".app"))) {
                const QString name = path.mid(utilitiesFolder.size()).chopped(4);
                if (const auto entry = utilityEntry(name)) return launch(*entry, {});
                return SimWorkspace::open(url);
            }
        }
        const auto application = defaultApplication(url);
        if (!application) {
            Log::app().notice(QStringLiteral("没有打开“%1”的应用程序").arg(url.toDisplayString()));
            return false;
        }
        return open(url, *application);
    }

    bool hasSystemPlace(const QUrl& url) const override
    {
        if (m_simulated) return SimWorkspace::hasSystemPlace(url);
        if (const auto page = settingsPage(url)) return !installedProgram(page->program).isEmpty() && pageInstalled(*page);
        if (standaloneSettings(url)) return true;
        if (url.scheme() == SimSystemSettings::scheme()) return false;
        if (!url.isLocalFile()) return true;
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (path == systemSettingsPath) return false;
        if (path.startsWith(utilitiesFolder) && path.endsWith(QLatin1String(".app")))
            return utilityEntry(path.mid(utilitiesFolder.size()).chopped(4)).has_value();
        return true;
    }

    bool open(const QUrl& url, const QUrl& applicationURL) override
    {
        if (m_simulated) return SimWorkspace::open(url, applicationURL);
        if (url.isEmpty() || !url.isValid() || !applicationURL.isLocalFile()) return false;
        return launch(applicationURL.toLocalFile(), {url});
    }

    void recycle(const QList<QUrl>& urls, RecycleCompletion completion) override
    {
        // Options are read now, on the caller's thread; the moves happen on the queue.
        m_trashQueue.async([urls, completion = std::move(completion), options = FreedesktopTrash::defaultOptions()] {
            std::vector<Recycled> out;
            for (const QUrl& url : urls) {
                Recycled r{url, std::nullopt, std::nullopt};
                if (!url.isLocalFile()) {
                    r.error = RecycleError{RecycleError::Code::notFound,
                                           QStringLiteral("“%1”不是本地文件").arg(url.toDisplayString())};
                } else {
                    auto moved = FreedesktopTrash::trash(url.toLocalFile(), options);
                    if (auto* path = std::get_if<QString>(&moved))
                        r.newURL = QUrl::fromLocalFile(*path);
                    else
                        r.error = std::get<RecycleError>(moved);
                }
                out.push_back(std::move(r));
            }
            if (completion) completion(out);
        });
    }

    // One file manager: the user's folder handler. Its D-Bus interface selects the files where the
    // program that provides org.freedesktop.FileManager1 on the session bus (the one running it,
    // else the one the bus would start) is that handler; otherwise the handler is started the way
    // it selects files (its own option or D-Bus interface), and where it has none it opens their
    // folders. Every file goes to a program that can select several. The calls to the file
    // manager are answered later, on the main thread: one that never answers holds up nothing, and
    // when it fails or gives up the next way is taken.
    bool activateFileViewerSelecting(const QList<QUrl>& files) override
    {
        if (m_simulated) return SimWorkspace::activateFileViewerSelecting(files);
        if (files.isEmpty()) return false;
        if (!fileManagerServesFolders()) return handlerSelects(files);
        // A plain call, so that the bus starts the program where it is not running yet.
        callFileManager(showItemsCall(fileManagerService(), files), [this, files](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ReplyMessage) return;
            // A file manager that holds the name but no longer serves the interface is on its way
            // out (its last window just closed): a copy started now would hand over to it and end
            // with it, so the handler starts once it has left.
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")) {
                Log::app().notice(
                    QStringLiteral("文件管理器正在退出，等它退出后再显示“%1”").arg(files.first().toDisplayString()));
                afterLeaving(fileManagerService(), [this, files] { handlerSelects(files); });
                return;
            }
            Log::app().notice(QStringLiteral("文件管理器没有显示“%1”（%2），改由文件夹的默认程序打开")
                                  .arg(files.first().toDisplayString(), reply.errorMessage()));
            handlerSelects(files);
        });
        return true;
    }

private:
    // The program a desktop entry starts (behind `env` or `flatpak run` too), as the entry names
    // it; empty when the entry has none.
    static QString entryProgram(const QString& entryPath) { return DesktopEntries::launchedCommand(entryPath); }

    // The program that provides the file manager interface: the running owner of the name on the
    // session bus, else the one its service file (in the session bus's service folders) starts; as
    // a path where the command line or the service file gives one.
    QString fileManagerProgram() const
    {
        QDBusConnection bus = sessionBus();
        if (bus.isConnected()) {
            const QDBusReply<uint> pid = bus.interface()->servicePid(fileManagerService());
            if (pid.isValid() && pid.value() > 0) {
                QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid.value()));
                if (commandLine.open(QIODevice::ReadOnly)) {
                    const QByteArray first = commandLine.readAll().split('\0').value(0);
                    if (!first.isEmpty()) return QString::fromLocal8Bit(first);
                }
            }
        }
        QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
        const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
        for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) folders << dir;
        for (const QString& folder : folders) {
            const QDir services(folder + QStringLiteral("/dbus-1/services"));
            for (const QString& name : services.entryList({QStringLiteral("*.service")}, QDir::Files, QDir::Name)) {
                QFile file(services.filePath(name));
                if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
                QString serviceName, exec;
                for (const QByteArray& raw : file.readAll().split('\n')) {
                    const QString line = QString::fromUtf8(raw).trimmed();
                    if (line.startsWith(QLatin1String("Name=")))
                        serviceName = line.mid(5).trimmed();
                    else if (line.startsWith(QLatin1String("Exec=")))
                        exec = line.mid(5).trimmed();
                }
                if (serviceName != fileManagerService()) continue;
                const auto command = DesktopExec::expand(exec, {});
                return command ? DesktopExec::launched(*command).program : QString();
            }
        }
        return {};
    }

    // The installed file a program name or path stands for, links followed (so that "Thunar" and
    // "thunar" are one program); empty when it is not found.
    static QString installedFile(const QString& program)
    {
        const QString found = QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
        return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
    }

    // Whether two program names or paths stand for one program: the same installed file, or the
    // same file name.
    static bool sameProgram(const QString& a, const QString& b)
    {
        if (a.isEmpty() || b.isEmpty()) return false;
        const QString file = installedFile(a);
        if (!file.isEmpty() && file == installedFile(b)) return true;
        return QFileInfo(a).fileName() == QFileInfo(b).fileName();
    }

    // Whether the file manager interface is the folder handler's own.
    bool fileManagerServesFolders() const
    {
        const auto handler = m_associations.defaultApplication(folderContentType());
        if (!handler) return true;  // no handler of its own: the desktop's interface
        return sameProgram(entryProgram(*handler), fileManagerProgram());
    }

    // The folder handler selects the local files itself where it has a way to: Nautilus, Nemo and
    // Dolphin take `--select` with the files, Thunar its own D-Bus interface; where the handler has
    // none (pcmanfm, Caja, an unknown program) or does not start, it opens their folders.
    bool handlerSelects(const QList<QUrl>& files)
    {
        const auto handler = m_associations.defaultApplication(folderContentType());
        if (!handler) return openFolders(files);
        QStringList paths;
        for (const QUrl& url : files) {
            if (!url.isLocalFile()) return openFolders(files);
            paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
        }
        const QString program = QFileInfo(entryProgram(*handler)).fileName().toLower();
        if (program == QLatin1String("nautilus") || program == QLatin1String("nemo") || program == QLatin1String("dolphin")) {
            if (launch(*handler, {}, QStringList{QStringLiteral("--select")} + paths)) return true;
            return openFolders(files);
        }
        if (program == QLatin1String("thunar")) {
            thunarSelects(files);
            return true;
        }
        return openFolders(files);
    }

    // Thunar under its own name: the file manager interface it serves there too selects every file;
    // a Thunar without it selects one file in each folder; one that does not answer opens the
    // folders.
    void thunarSelects(const QList<QUrl>& files)
    {
        const QString thunar = QStringLiteral("org.xfce.FileManager");
        callFileManager(showItemsCall(thunar, files), [this, files, thunar](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ReplyMessage) return;
            const QString error = reply.errorName();
            if (error != QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
                && error != QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
                && error != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
                Log::app().notice(QStringLiteral("Thunar 没有选中“%1”（%2），改为打开它所在的文件夹")
                                      .arg(files.first().toDisplayString(), reply.errorMessage()));
                openFolders(files);
                return;
            }
            for (const auto& group : byFolder(files)) {
                const QString folder = group.first;
                const QStringList names = group.second;
                QDBusMessage call = QDBusMessage::createMethodCall(thunar, QStringLiteral("/org/xfce/FileManager"), thunar,
                                                                   QStringLiteral("DisplayFolderAndSelect"));
                call << QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded) << names.first()
                     << qEnvironmentVariable("DISPLAY") << QString();
                callFileManager(call, [this, folder, names](const QDBusMessage& answer) {
                    if (answer.type() == QDBusMessage::ReplyMessage) return;
                    Log::app().notice(QStringLiteral("Thunar 没有选中“%1”（%2），改为打开它所在的文件夹")
                                          .arg(names.first(), answer.errorMessage()));
                    open(QUrl::fromLocalFile(folder));
                });
            }
        });
    }

    // The local files by their folder, in the order the folders first come, each folder's names in
    // order.
    static std::vector<std::pair<QString, QStringList>> byFolder(const QList<QUrl>& files)
    {
        std::vector<std::pair<QString, QStringList>> groups;
        for (const QUrl& url : files) {
            if (!url.isLocalFile()) continue;
            const QFileInfo info(url.toLocalFile());
            const QString folder = info.absolutePath();
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == folder; });
            if (it == groups.end()) it = groups.insert(groups.end(), {folder, {}});
            it->second << info.fileName();
        }
        return groups;
    }

    // The folder handler opens each folder that holds one of the files.
    bool openFolders(const QList<QUrl>& files)
    {
        bool opened = false;
        for (const auto& group : byFolder(files)) opened = open(QUrl::fromLocalFile(group.first)) || opened;
        return opened;
    }

    // The file manager interface's ShowItems with every file.
    static QDBusMessage showItemsCall(const QString& service, const QList<QUrl>& files)
    {
        QStringList uris;
        for (const QUrl& url : files) uris.append(url.toString(QUrl::FullyEncoded));
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           fileManagerService(), QStringLiteral("ShowItems"));
        call << uris << QString();
        return call;
    }

    // Sends a call to a file manager without waiting; `done` gets the answer (or the error, after
    // at most the time-out) on the main thread, unless the workspace has gone by then.
    void callFileManager(const QDBusMessage& call, std::function<void(const QDBusMessage&)> done)
    {
        auto send = [this, call, done = std::move(done)]() mutable {
            auto* watcher = new QDBusPendingCallWatcher(sessionBus().asyncCall(call, fileManagerTimeoutMs), m_replies.get());
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_replies.get(),
                             [watcher, done = std::move(done)](QDBusPendingCallWatcher*) {
                                 watcher->deleteLater();
                                 done(watcher->reply());
                             });
        };
        if (QThread::currentThread() == m_replies->thread())
            send();
        else
            QMetaObject::invokeMethod(m_replies.get(), std::move(send), Qt::QueuedConnection);
    }

    // Runs `then` on the main thread once `service` has no owner on the session bus, or after
    // `leavingTimeoutMs` if it keeps one.
    void afterLeaving(const QString& service, std::function<void()> then)
    {
        QObject* waiting = new QObject(m_replies.get());
        auto once = std::make_shared<std::function<void()>>(std::move(then));
        const auto go = [waiting, once] {
            if (!*once) return;
            const auto run = std::exchange(*once, {});
            waiting->deleteLater();
            run();
        };
        QDBusConnection bus = sessionBus();
        auto* watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForUnregistration, waiting);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, waiting, go);
        auto* timer = new QTimer(waiting);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, waiting, [go, service] {
            Log::app().notice(QStringLiteral("%1 没有退出，照样打开").arg(service));
            go();
        });
        timer->start(leavingTimeoutMs);
        // It may have left before the watcher was there.
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered(service).value()) go();
    }

    // How long a file manager on its way out may take to leave the bus.
    static constexpr int leavingTimeoutMs = 5000;

    // How long a file manager (one the bus starts included) may take to answer.
    static constexpr int fileManagerTimeoutMs = 10000;

    static QString fileManagerService() { return QStringLiteral("org.freedesktop.FileManager1"); }

    QDBusConnection sessionBus() const
    {
        std::lock_guard guard(m_busMutex);
        return m_busName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_busName);
    }

    DesktopAnimations& animations() const
    {
        if (!m_animations) {
            m_animations = std::make_unique<DesktopAnimations>();
            m_animations->start();
        }
        return *m_animations;
    }

    // The MIME type of a file by its contents and name (a folder is "inode/directory"); of another
    // address by its scheme.
    static QString mimeTypeName(const QUrl& url)
    {
        if (url.isLocalFile()) return QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
        if (url.scheme().isEmpty()) return {};
        return QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
    }

    // Starts the application of the entry at `entryPath` with the documents, from the entry's Exec
    // as an argument list in the home folder, never through a shell.
    bool launch(const QString& entryPath, const QList<QUrl>& documents, const QStringList& extraArguments = {}) const
    {
        const auto entry = DesktopEntries::read(entryPath);
        if (!entry || entry->hidden() || entry->type() != QLatin1String("Application")) {
            Log::app().error(QStringLiteral("无法启动“%1”：不是可用的应用程序").arg(entryPath));
            return false;
        }
        DesktopExec::Fields fields;
        fields.urls = documents;
        fields.icon = entry->icon();
        fields.name = entry->name(QLocale());
        fields.entryPath = entryPath;
        QString why;
        auto command = DesktopExec::expand(entry->values.value(QStringLiteral("Exec")), fields, &why);
        if (!command) {
            Log::app().error(QStringLiteral("无法启动“%1”：命令行无效（%2）").arg(entryPath, why));
            return false;
        }
        command->arguments += extraArguments;
        if (entry->flag(QStringLiteral("Terminal"))) {
            const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
            if (terminal.isEmpty()) {
                Log::app().error(QStringLiteral("无法启动“%1”：它需要终端，但找不到终端程序").arg(entryPath));
                return false;
            }
            command->arguments.prepend(command->program);
            command->arguments.prepend(QStringLiteral("-e"));
            command->program = terminal;
        }
        qint64 pid = 0;
        if (!QProcess::startDetached(command->program, command->arguments, QDir::homePath(), &pid)) {
            Log::app().error(QStringLiteral("无法启动“%1”（%2）").arg(entryPath, command->program));
            return false;
        }
        return true;
    }

    // The running desktop's page for a System Settings address (a pane, a section, the settings
    // application); none when the desktop has none.
    std::optional<DesktopSettingsPages::Command> settingsPage(const QUrl& url) const
    {
        using namespace DesktopSettingsPages;
        const Desktop desktop = DesktopSettingsPages::current();
        std::optional<Command> page;
        if (url.scheme() == SimSystemSettings::scheme())
            page = pane(desktop, url.path(QUrl::FullyDecoded)
                                     + (url.hasQuery() ? QLatin1Char('?') + url.query(QUrl::FullyDecoded) : QString()));
        else if (url.isLocalFile() && QDir::cleanPath(url.toLocalFile()) == systemSettingsPath)
            page = settingsApplication(desktop);
        return page;
    }

    // Whether the desktop has the page installed. Plasma's pages are modules of its own that
    // System Settings finds by their entries (since Plasma 5.26 in applications/, before in
    // kservices5/); asked for one that is not installed, it opens on its start page instead.
    bool pageInstalled(const DesktopSettingsPages::Command& page) const
    {
        if (DesktopSettingsPages::current() != DesktopSettingsPages::Desktop::kde || page.arguments.isEmpty()) return true;
        const QString entry = page.arguments.front() + QStringLiteral(".desktop");
        for (const QString& folder : m_entries.dataFolders())
            for (const QString& kind : {QStringLiteral("/applications/"), QStringLiteral("/kservices5/")})
                if (QFileInfo::exists(folder + kind + entry)) return true;
        return false;
    }

    // Where the desktop names no settings program, the standalone one installed for a System
    // Settings pane; none otherwise.
    std::optional<QString> standaloneSettings(const QUrl& url) const
    {
        using namespace DesktopSettingsPages;
        if (url.scheme() != SimSystemSettings::scheme() || settingsApplication(DesktopSettingsPages::current()))
            return std::nullopt;
        const QString pane = url.path(QUrl::FullyDecoded)
                             + (url.hasQuery() ? QLatin1Char('?') + url.query(QUrl::FullyDecoded) : QString());
        return DesktopUtilities::settingsProgram(m_entries, pane);
    }

    // Where a settings program is installed; empty when it is not. Looked up each time, so that a
    // program installed since is found (the search panel asks once each time it shows).
    static QString installedProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

    // Starts a settings page as an argument list in the home folder, never through a shell.
    static bool startPage(const DesktopSettingsPages::Command& page, const QUrl& url)
    {
        const QString shown = (QStringList{page.program} + page.arguments).join(QLatin1Char(' '));
        const QString program = installedProgram(page.program);
        qint64 pid = 0;
        if (program.isEmpty() || !QProcess::startDetached(program, page.arguments, QDir::homePath(), &pid)) {
            Log::app().error(QStringLiteral("无法打开设置页面“%1”：%2 没有启动").arg(url.toDisplayString(), shown));
            return false;
        }
        Log::app().notice(QStringLiteral("打开设置页面：%1").arg(shown));
        return true;
    }

    // The desktop's equivalent of a Mac utility, kept until an entry is installed, removed or
    // changed.
    std::optional<QString> utilityEntry(const QString& name) const
    {
        std::lock_guard guard(m_utilitiesMutex);
        if (!m_utilitiesChanges || m_utilitiesChanges->changed()) {
            m_utilities.clear();
            m_utilitiesChanges = m_entries.watchChanges();
        }
        if (const auto it = m_utilities.find(name); it != m_utilities.end()) return it->second;
        const std::optional<QString> chosen = DesktopUtilities::entry(m_entries, name);
        m_utilities[name] = chosen;
        return chosen;
    }

    DesktopEntries m_entries;
    MimeAssociations m_associations;
    mutable std::unique_ptr<DesktopAnimations> m_animations;
    mutable std::mutex m_utilitiesMutex;
    mutable std::map<QString, std::optional<QString>> m_utilities;
    mutable std::unique_ptr<FolderChanges> m_utilitiesChanges;
    std::atomic<bool> m_simulated{false};
    mutable std::mutex m_busMutex;
    QString m_busName;  // a bus of its own (useSessionBus), else the process's session bus
    // Where the file managers' answers arrive: the main thread; going, it drops those still due.
    std::unique_ptr<QObject> m_replies = std::make_unique<QObject>();
    SerialQueue m_trashQueue;  // last: finishes the moves under way before the rest goes
};

}  // namespace

std::unique_ptr<SimWorkspace> makeLinuxWorkspace(std::shared_ptr<SimDesktop> desktop)
{
    return std::make_unique<LinuxWorkspace>(std::move(desktop), DesktopEntries::fromEnvironment(), false);
}

std::unique_ptr<SimWorkspace> makeLinuxWorkspace(std::shared_ptr<SimDesktop> desktop, const QStringList& dataFolders)
{
    return std::make_unique<LinuxWorkspace>(std::move(desktop), DesktopEntries(dataFolders), true);
}

void useSimulatedApplications(SimWorkspace& workspace, bool on)
{
    if (auto* ours = dynamic_cast<LinuxWorkspace*>(&workspace)) ours->setSimulatedApplications(on);
}

void useSessionBus(SimWorkspace& workspace, const QString& address)
{
    if (auto* ours = dynamic_cast<LinuxWorkspace*>(&workspace)) ours->setSessionBus(address);
}
