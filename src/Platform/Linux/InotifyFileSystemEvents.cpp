#include "Platform/Linux/InotifyFileSystemEvents.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/Volumes.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <set>
#include <thread>
#include <utility>

namespace {

std::atomic<std::uint64_t> lastInotifyEventID{0};

constexpr std::uint32_t inotifyFolderMask = IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                                            | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF
                                            | IN_MOVE_SELF;

QByteArray inotifyChild(const QByteArray& folder, const QByteArray& name)
{
    return folder == "/" ? "/" + name : folder + '/' + name;
}

bool inotifyUnder(const QByteArray& path, const QByteArray& folder)
{
    if (folder == "/") return path.startsWith('/');
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

std::vector<Volumes::Mount> readMountTable(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return Volumes::parseMountInfo(f.readAll());
}

}  // namespace

// MARK: - Records

std::uint64_t InotifyFileSystemEvents::nextEventID() { return ++lastInotifyEventID; }

std::vector<InotifyFileSystemEvents::Record> InotifyFileSystemEvents::parse(const char* data, std::size_t length)
{
    std::vector<Record> out;
    std::size_t offset = 0;
    while (offset + sizeof(inotify_event) <= length) {
        inotify_event header;
        std::memcpy(&header, data + offset, sizeof header);
        const std::size_t size = sizeof(inotify_event) + header.len;
        if (offset + size > length) break;
        Record r;
        r.wd = header.wd;
        r.mask = header.mask;
        r.cookie = header.cookie;
        if (header.len > 0) {
            const char* name = data + offset + sizeof(inotify_event);
            r.name = QByteArray(name, int(strnlen(name, header.len)));
        }
        out.push_back(std::move(r));
        offset += size;
    }
    return out;
}

InotifyFileSystemEvents::Translation InotifyFileSystemEvents::translate(const std::vector<Record>& records,
                                                                        const QHash<int, QByteArray>& watched,
                                                                        const QStringList& roots, bool fileEvents)
{
    Translation t;
    for (const Record& r : records) {
        if (r.mask & IN_Q_OVERFLOW) {
            for (const QString& root : roots) t.events.emplace_back(root, mustScanSubDirs);
            continue;
        }
        const auto found = watched.constFind(r.wd);
        if (found == watched.cend()) continue;
        const QByteArray& folder = *found;
        const QString folderPath = QFile::decodeName(folder);
        if (r.mask & IN_IGNORED) {
            t.ignored.push_back(r.wd);
            continue;
        }
        if (r.mask & IN_UNMOUNT) {
            t.events.emplace_back(folderPath, unmount);
            continue;
        }
        if (r.name.isEmpty()) {
            if (r.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (roots.contains(folderPath)) t.events.emplace_back(folderPath, rootChanged);
            } else if (r.mask & IN_ATTRIB) {
                t.events.emplace_back(folderPath, fileEvents ? std::uint32_t(itemIsDir | itemInodeMetaMod) : 0u);
            }
            continue;
        }
        const bool isDir = (r.mask & IN_ISDIR) != 0;
        const QByteArray child = inotifyChild(folder, r.name);
        const QString childPath = QFile::decodeName(child);
        std::uint32_t kind = isDir ? std::uint32_t(itemIsDir) : std::uint32_t(itemIsFile);
        if (!isDir && fileEvents && (r.mask & (IN_CREATE | IN_MOVED_TO))) {
            struct stat st { };
            if (::lstat(child.constData(), &st) == 0 && S_ISLNK(st.st_mode)) kind = itemIsSymlink;
        }
        std::uint32_t what = 0;
        if (r.mask & IN_CREATE) what |= itemCreated;
        if (r.mask & IN_DELETE) what |= itemRemoved;
        if (r.mask & (IN_MOVED_FROM | IN_MOVED_TO)) what |= itemRenamed;
        if (r.mask & (IN_CLOSE_WRITE | IN_MODIFY)) what |= itemModified;
        if (r.mask & IN_ATTRIB) what |= itemInodeMetaMod;
        if (isDir && (r.mask & (IN_CREATE | IN_MOVED_TO))) t.created << childPath;
        if (isDir && (r.mask & IN_MOVED_FROM)) t.gone << childPath;
        if (fileEvents) {
            t.events.emplace_back(childPath, kind | what);
        } else if (isDir && (what & (itemCreated | itemRemoved | itemRenamed))) {
            t.events.emplace_back(childPath, itemIsDir | (what & (itemCreated | itemRemoved | itemRenamed)));
        } else {
            t.events.emplace_back(folderPath, 0u);
        }
    }
    return t;
}

// MARK: - Stream

class InotifyFileSystemEvents::InotifyStream final : public FileSystemEvents::Stream {
public:
    InotifyStream(Scheduler& scheduler, StreamOptions options, SerialQueue& queue, Callback callback, AddWatch addWatch,
                  QString mountInfoPath)
        : m_state(std::make_shared<State>(scheduler))
    {
        m_state->options = std::move(options);
        m_state->queue = &queue;
        m_state->callback = std::move(callback);
        m_state->addWatch = addWatch ? std::move(addWatch) : AddWatch([](int fd, const char* path, std::uint32_t mask) {
            return ::inotify_add_watch(fd, path, mask);
        });
        m_state->mountInfoPath = std::move(mountInfoPath);
        for (const QString& r : m_state->options.paths) m_state->roots << QFile::encodeName(r);
        for (const QString& e : m_state->options.exclusions) m_state->exclusions << QFile::encodeName(e);
    }
    ~InotifyStream() override { stop(); }

    bool start() override
    {
        State& s = *m_state;
        if (s.thread.joinable()) return true;
        s.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (s.fd < 0) {
            if (errno == EMFILE) Log::app().error(QStringLiteral("文件变化跟踪：已到 fs.inotify.max_user_instances 的上限"));
            return false;
        }
        if (::pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
            ::close(s.fd);
            s.fd = -1;
            return false;
        }
        {
            std::lock_guard guard(s.mutex);
            s.running = true;
        }
        s.thread = std::thread([state = m_state] { state->run(); });
        return true;
    }

    void stop() override
    {
        State& s = *m_state;
        {
            std::lock_guard guard(s.mutex);
            s.running = false;
            s.pending.clear();
            if (s.timer) s.scheduler.cancel(*s.timer);
            s.timer.reset();
        }
        if (s.thread.joinable()) {
            s.command('q');
            if (s.thread.get_id() == std::this_thread::get_id())
                s.thread.detach();
            else
                s.thread.join();
        }
        s.closeDescriptors();
        s.flushCondition.notify_all();
    }

    void flushAsync() override { m_state->command('a'); }

    void flushSync() override
    {
        State& s = *m_state;
        std::unique_lock lock(s.mutex);
        if (!s.running || !s.thread.joinable()) return;
        const std::uint64_t ticket = ++s.flushRequested;
        lock.unlock();
        s.command('s');
        lock.lock();
        s.flushCondition.wait_for(lock, std::chrono::seconds(30), [&] { return s.flushDone >= ticket || !s.running; });
    }

    std::uint64_t latestEventID() const override
    {
        std::lock_guard guard(m_state->mutex);
        return m_state->latest;
    }

private:
    struct State {
        explicit State(Scheduler& s) : scheduler(s) { }
        Scheduler& scheduler;
        StreamOptions options;
        SerialQueue* queue = nullptr;
        Callback callback;
        AddWatch addWatch;
        QString mountInfoPath;
        QList<QByteArray> roots;
        QList<QByteArray> exclusions;
        int fd = -1;
        int wake[2] = {-1, -1};
        std::thread thread;

        // Guarded by `mutex`.
        std::mutex mutex;
        std::condition_variable flushCondition;
        bool running = false;
        std::vector<Event> pending;
        QSet<QPair<QString, std::uint32_t>> pendingSet;
        std::optional<Scheduler::TimerId> timer;
        std::uint64_t latest = sinceNow;
        std::uint64_t flushRequested = 0;
        std::uint64_t flushDone = 0;

        // Reader thread only.
        QHash<int, QByteArray> watched;
        QSet<QByteArray> nonLocalMounts;
        std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
        bool exhausted = false;
        int exhaustedErrno = 0;
        qint64 unwatched = 0;
        bool loggedExhaustion = false;

        void command(char c)
        {
            if (wake[1] >= 0) (void)!::write(wake[1], &c, 1);
        }

        void closeDescriptors()
        {
            if (fd >= 0) ::close(fd);
            for (int& w : wake)
                if (w >= 0) ::close(w);
            fd = -1;
            wake[0] = wake[1] = -1;
        }

        bool excluded(const QByteArray& path) const
        {
            for (const QByteArray& e : exclusions)
                if (inotifyUnder(path, e)) return true;
            return false;
        }

        // Watches `top` and every folder below it, breadth first; the folders newly watched.
        QList<QByteArray> watchTree(const QByteArray& top, bool isRoot)
        {
            QList<QByteArray> placed;
            std::deque<QByteArray> queue{top};
            while (!queue.empty()) {
                const QByteArray folder = std::move(queue.front());
                queue.pop_front();
                if (excluded(folder)) continue;
                if (!(isRoot && folder == top) && nonLocalMounts.contains(folder)) continue;
                const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (dfd < 0) continue;
                struct stat st { };
                if (::fstat(dfd, &st) != 0 || !visited.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).second) {
                    ::close(dfd);
                    continue;
                }
                if (exhausted) {
                    ++unwatched;
                } else {
                    const int wd = addWatch(fd, folder.constData(), inotifyFolderMask);
                    if (wd >= 0) {
                        watched.insert(wd, folder);
                        placed << folder;
                    } else if (errno == ENOSPC || errno == EMFILE) {
                        exhausted = true;
                        exhaustedErrno = errno;
                        ++unwatched;
                    }
                }
                DIR* dir = ::fdopendir(dfd);
                if (!dir) {
                    ::close(dfd);
                    continue;
                }
                while (const dirent* e = ::readdir(dir)) {
                    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                    bool isDir = e->d_type == DT_DIR;
                    if (e->d_type == DT_UNKNOWN) {
                        struct stat cs { };
                        isDir = ::fstatat(::dirfd(dir), e->d_name, &cs, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(cs.st_mode);
                    }
                    if (isDir) queue.push_back(inotifyChild(folder, QByteArray(e->d_name)));
                }
                ::closedir(dir);
            }
            return placed;
        }

        void logExhaustion()
        {
            if (!exhausted || loggedExhaustion) return;
            loggedExhaustion = true;
            const QString limit = exhaustedErrno == EMFILE ? QStringLiteral("fs.inotify.max_user_instances")
                                                           : QStringLiteral("fs.inotify.max_user_watches");
            Log::app().notice(QStringLiteral("文件变化跟踪：%1 个文件夹没有跟踪（已到 %2 的上限）").arg(unwatched).arg(limit));
        }

        void add(const QString& path, std::uint32_t flags, std::vector<Event>& into)
        {
            if (!options.fileEvents) {
                const auto key = qMakePair(path, flags);
                if (pendingSet.contains(key)) return;
                pendingSet.insert(key);
            }
            into.push_back(Event{path, flags, nextEventID()});
        }

        void queueEvents(const std::vector<std::pair<QString, std::uint32_t>>& events)
        {
            if (events.empty()) return;
            std::lock_guard guard(mutex);
            if (!running) return;
            for (const auto& [path, flags] : events) add(path, flags, pending);
            if (!timer && !pending.empty()) {
                std::weak_ptr<State> weak = self;
                timer = scheduler.schedule(seconds(options.latency), [weak] {
                    if (auto s = weak.lock()) {
                        std::lock_guard g(s->mutex);
                        s->timer.reset();
                        s->deliverLocked();
                    }
                });
            }
        }

        void deliverLocked()
        {
            if (timer) scheduler.cancel(*timer);
            timer.reset();
            if (!running || pending.empty()) return;
            std::vector<Event> batch = std::exchange(pending, {});
            pendingSet.clear();
            latest = batch.back().id;
            queue->async([callback = callback, batch = std::move(batch)] { callback(batch); });
        }

        // What a new folder already holds, as events: its items (per item) or its folders.
        void reportContents(const QList<QByteArray>& folders, std::vector<std::pair<QString, std::uint32_t>>& events)
        {
            for (const QByteArray& folder : folders) {
                DIR* dir = ::opendir(folder.constData());
                if (!dir) continue;
                const QString folderPath = QFile::decodeName(folder);
                bool anyFile = false;
                while (const dirent* e = ::readdir(dir)) {
                    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                    const QByteArray child = inotifyChild(folder, QByteArray(e->d_name));
                    struct stat st { };
                    if (::lstat(child.constData(), &st) != 0) continue;
                    const std::uint32_t kind = S_ISDIR(st.st_mode) ? itemIsDir : S_ISLNK(st.st_mode) ? itemIsSymlink : itemIsFile;
                    if (options.fileEvents)
                        events.emplace_back(QFile::decodeName(child), kind | itemCreated);
                    else if (kind == itemIsDir)
                        events.emplace_back(QFile::decodeName(child), itemIsDir | itemCreated);
                    else
                        anyFile = true;
                }
                ::closedir(dir);
                if (anyFile) events.emplace_back(folderPath, 0u);
            }
        }

        void unwatchBelow(const QByteArray& folder)
        {
            for (auto it = watched.begin(); it != watched.end();) {
                if (inotifyUnder(*it, folder)) {
                    ::inotify_rm_watch(fd, it.key());
                    it = watched.erase(it);
                } else {
                    ++it;
                }
            }
            // A folder moved back later is watched again.
            visited.clear();
            for (auto it = watched.cbegin(); it != watched.cend(); ++it) {
                struct stat st { };
                if (::lstat(it->constData(), &st) == 0) visited.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)});
            }
        }

        void drain()
        {
            alignas(inotify_event) char buffer[64 * 1024];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) return;
                const auto records = parse(buffer, std::size_t(n));
                QStringList rootPaths;
                for (const QByteArray& r : roots) rootPaths << QFile::decodeName(r);
                Translation t = translate(records, watched, rootPaths, options.fileEvents);
                for (int wd : t.ignored) watched.remove(wd);
                for (const QString& gone : t.gone) unwatchBelow(QFile::encodeName(gone));
                for (const QString& created : t.created) {
                    const QList<QByteArray> placed = watchTree(QFile::encodeName(created), false);
                    // Whatever was filled in before the watches landed is reported now.
                    reportContents(placed, t.events);
                }
                logExhaustion();
                queueEvents(t.events);
            }
        }

        void run()
        {
            pthread_setname_np(pthread_self(), "Tovrane.inotify");
            for (const Volumes::Mount& m : readMountTable(mountInfoPath))
                if (!Volumes::isLocalType(m.type)) nonLocalMounts.insert(QFile::encodeName(m.mountPoint));
            for (const QByteArray& root : roots) watchTree(root, true);
            logExhaustion();
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            for (;;) {
                fds[0].revents = fds[1].revents = 0;
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                if (fds[0].revents & POLLIN) drain();
                if (fds[1].revents & POLLIN) {
                    char commands[64];
                    const ssize_t n = ::read(wake[0], commands, sizeof commands);
                    bool flushed = false;
                    for (ssize_t i = 0; i < n; ++i) {
                        if (commands[i] == 'q') return;
                        flushed = true;
                    }
                    if (flushed) {
                        drain();
                        std::lock_guard guard(mutex);
                        deliverLocked();
                        flushDone = flushRequested;
                        flushCondition.notify_all();
                    }
                }
            }
        }

        std::weak_ptr<State> self;
    };

    std::shared_ptr<State> m_state;

public:
    void bindSelf() { m_state->self = m_state; }
};

// MARK: - Facility

InotifyFileSystemEvents::InotifyFileSystemEvents(Scheduler& scheduler, QString mountInfoPath)
    : m_scheduler(scheduler), m_mountInfoPath(std::move(mountInfoPath))
{
}

InotifyFileSystemEvents::~InotifyFileSystemEvents() = default;

std::unique_ptr<FileSystemEvents::Stream> InotifyFileSystemEvents::createStream(StreamOptions options, SerialQueue& queue,
                                                                                Callback callback)
{
    if (options.paths.isEmpty()) return nullptr;
    AddWatch addWatch;
    {
        std::lock_guard guard(m_mutex);
        addWatch = m_addWatch;
    }
    // No history here: every stream starts from now.
    options.sinceWhen = sinceNow;
    auto stream = std::make_unique<InotifyStream>(m_scheduler, std::move(options), queue, std::move(callback),
                                                  std::move(addWatch), m_mountInfoPath);
    stream->bindSelf();
    return stream;
}

std::uint64_t InotifyFileSystemEvents::currentEventID() const { return lastInotifyEventID.load(); }

// inotify keeps no history: what happened while no stream watched (the program not running, the
// index stopped, a drive unplugged, changed elsewhere and mounted again, perhaps under a mount id
// the kernel hands out again) is never replayed. So no two looks share a history, and a saved
// event id never resumes: a restored drive is always walked against its tables.
std::optional<QUuid> InotifyFileSystemEvents::eventHistoryUUID(std::uint64_t) { return QUuid::createUuid(); }

void InotifyFileSystemEvents::setAddWatch(AddWatch addWatch)
{
    std::lock_guard guard(m_mutex);
    m_addWatch = std::move(addWatch);
}
