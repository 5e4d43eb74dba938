#include "Platform/Linux/SwayWorkspace.h"

#include "Base/ObserverList.h"
#include "Base/SerialQueue.h"
#include "Platform/PasteKeys.h"
#include "Platform/RunningApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr char ipcMagic[] = "i3-ipc";
constexpr std::size_t ipcHeader = 6 + 4 + 4;

int connectIpc(const QString& socket)
{
    const QByteArray path = QFile::encodeName(socket);
    sockaddr_un address{};
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendMessage(int fd, std::uint32_t type, const QByteArray& payload)
{
    QByteArray message(ipcMagic, 6);
    const std::uint32_t length = std::uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message.append(payload);
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.constData() + sent, std::size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// Reads `size` bytes, each wait at most `timeout` (forever when negative).
bool readExactly(int fd, char* into, std::size_t size, int timeoutMs)
{
    std::size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, into + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// One message: its type and payload. None when the connection ended, timed out or spoke otherwise.
std::optional<std::pair<std::uint32_t, QByteArray>> readMessage(int fd, int timeoutMs)
{
    char header[ipcHeader];
    if (!readExactly(fd, header, ipcHeader, timeoutMs) || std::memcmp(header, ipcMagic, 6) != 0) return std::nullopt;
    std::uint32_t length = 0, type = 0;
    std::memcpy(&length, header + 6, 4);
    std::memcpy(&type, header + 10, 4);
    // A tree of a large session is a few hundred kilobytes; anything far larger is no sway.
    if (length > 64u * 1024 * 1024) return std::nullopt;
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    if (length && !readExactly(fd, payload.data(), length, timeoutMs)) return std::nullopt;
    return std::make_pair(type, payload);
}

std::optional<Workspace::RunningApplication> applicationOf(const QJsonObject& node)
{
    const int pid = node.value(QStringLiteral("pid")).toInt();
    if (pid <= 0) return std::nullopt;
    QString id = node.value(QStringLiteral("app_id")).toString();
    if (id.isEmpty()) id = node.value(QStringLiteral("window_properties")).toObject().value(QStringLiteral("class")).toString();
    Workspace::RunningApplication app(pid);
    if (!id.isEmpty()) {
        app.bundleIdentifier = id;
        app.localizedName = id;
    }
    return app;
}

class SwayWorkspace final : public Workspace {
public:
    SwayWorkspace(QString socket, Workspace& rest) : m_socket(std::move(socket)), m_rest(rest)
    {
        // Events first, then the state as it is, so that no change in between goes unseen.
        m_events = connectIpc(m_socket);
        if (m_events >= 0 && sendMessage(m_events, SwayIpc::subscribe, QByteArrayLiteral("[\"window\"]"))
            && readMessage(m_events, 1000)) {
            auto step = m_lifetime.guard([this] { frontMayHaveChanged(); });
            m_thread = std::thread([this, step] { readEvents(step); });
        }
        if (const auto tree = SwayIpc::request(m_socket, SwayIpc::getTree, {})) m_front = SwayIpc::focusedApplication(*tree);
    }
    ~SwayWorkspace() override
    {
        if (m_events >= 0) ::shutdown(m_events, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        if (m_events >= 0) ::close(m_events);
    }

    std::optional<RunningApplication> frontmostApplication() const override
    {
        if (const auto front = external()) return front;
        return m_rest.frontmostApplication();
    }
    std::vector<RunningApplication> runningApplications() const override
    {
        auto all = m_rest.runningApplications();
        if (const auto front = external()) {
            const bool listed = std::any_of(all.begin(), all.end(),
                                            [&](const RunningApplication& a) { return a.pid == front->pid; });
            if (!listed) all.push_back(*front);
        }
        return all;
    }
    bool activate(int pid) override
    {
        if (pid == ownPID()) return m_rest.activate(pid);
        const auto answer = SwayIpc::request(m_socket, SwayIpc::runCommand, QStringLiteral("[pid=%1] focus").arg(pid).toUtf8());
        return answer && answer->contains("\"success\": true");
    }
    Subscription addActivationObserver(ActivationObserver observer) override { return m_observers.add(std::move(observer)); }
    Subscription addActiveSpaceObserver(std::function<void()> observer) override
    {
        return m_rest.addActiveSpaceObserver(std::move(observer));
    }
    bool isFileManager(const RunningApplication& application) const override { return m_rest.isFileManager(application); }
    PasteKeys pasteKeys(int pid) const override { return m_rest.pasteKeys(pid); }
    bool setPrimarySelection(const QString& text) override { return m_rest.setPrimarySelection(text); }
    bool open(const QUrl& url) override { return m_rest.open(url); }
    bool hasSystemPlace(const QUrl& url) const override { return m_rest.hasSystemPlace(url); }
    bool activateFileViewerSelecting(const QList<QUrl>& files) override { return m_rest.activateFileViewerSelecting(files); }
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
    static int ownPID() { return int(QCoreApplication::applicationPid()); }

    // The focused window's application when it is another program's: asked of sway now (a paste
    // checks its target right after the panel went, before the focus event may have come), else as
    // the last event told.
    std::optional<RunningApplication> external() const
    {
        std::optional<RunningApplication> front;
        if (const auto tree = SwayIpc::request(m_socket, SwayIpc::getTree, {}, std::chrono::milliseconds(250)))
            front = SwayIpc::focusedApplication(*tree);
        else {
            std::lock_guard lock(m_mutex);
            front = m_front;
        }
        if (front && front->pid != ownPID()) return front;
        return std::nullopt;
    }

    void readEvents(const std::function<void()>& step)
    {
        while (const auto message = readMessage(m_events, -1)) {
            // Window events (their type has the high bit): only a change of the focus matters.
            if (!(message->first & 0x80000000u)) continue;
            const QJsonObject event = QJsonDocument::fromJson(message->second).object();
            if (event.value(QStringLiteral("change")).toString() != QLatin1String("focus")) continue;
            const auto app = applicationOf(event.value(QStringLiteral("container")).toObject());
            {
                std::lock_guard lock(m_mutex);
                m_pending = app;
            }
            MainQueue::async(step);
        }
    }

    void frontMayHaveChanged()
    {
        std::optional<RunningApplication> front;
        {
            std::lock_guard lock(m_mutex);
            if (!m_pending || m_pending == m_front) return;
            front = m_pending;
        }
        const auto told = front->pid == ownPID() ? m_rest.frontmostApplication() : front;
        m_observers.notify(ActivationChange::willActivate, told);
        {
            std::lock_guard lock(m_mutex);
            m_front = front;
        }
        m_observers.notify(ActivationChange::didActivate, told);
    }

    QString m_socket;
    Workspace& m_rest;
    mutable std::mutex m_mutex;
    std::optional<RunningApplication> m_front;  // the focused window's application, the program's own too
    std::optional<RunningApplication> m_pending;  // the last one an event named
    ObserverList<ActivationChange, const std::optional<RunningApplication>&> m_observers;
    int m_events = -1;
    std::thread m_thread;
    Lifetime m_lifetime;  // last: queued steps run only while the workspace lasts
};

}  // namespace

std::optional<QByteArray> SwayIpc::request(const QString& socket, std::uint32_t type, const QByteArray& payload,
                                           std::chrono::milliseconds timeout)
{
    const int fd = connectIpc(socket);
    if (fd < 0) return std::nullopt;
    std::optional<QByteArray> answer;
    if (sendMessage(fd, type, payload))
        if (const auto message = readMessage(fd, int(timeout.count())); message && message->first == type)
            answer = message->second;
    ::close(fd);
    return answer;
}

std::optional<Workspace::RunningApplication> SwayIpc::focusedApplication(const QByteArray& tree)
{
    std::function<std::optional<Workspace::RunningApplication>(const QJsonObject&)> find =
        [&](const QJsonObject& node) -> std::optional<Workspace::RunningApplication> {
        if (node.value(QStringLiteral("focused")).toBool()) return applicationOf(node);
        for (const char* key : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
                if (auto found = find(child.toObject())) return found;
        return std::nullopt;
    };
    return find(QJsonDocument::fromJson(tree).object());
}

std::unique_ptr<Workspace> makeSwayWorkspace(const QString& socket, Workspace& rest)
{
    return std::make_unique<SwayWorkspace>(socket, rest);
}
