#include "Platform/Linux/FolderChanges.h"

#include <QDir>
#include <QFile>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::int64_t modificationStamp(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

FolderChanges::FolderChanges() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) { }

FolderChanges::~FolderChanges()
{
    if (m_fd >= 0) ::close(m_fd);
}

void FolderChanges::watch(const QString& folder)
{
    constexpr std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB
                                   | IN_DELETE_SELF | IN_MOVE_SELF;
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), mask) >= 0) return;
    m_stamped.emplace_back(folder, modificationStamp(folder));
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        m_stamped.emplace_back(folder + QLatin1Char('/') + name, modificationStamp(folder + QLatin1Char('/') + name));
}

bool FolderChanges::changed() const
{
    if (m_changed) return true;
    if (m_fd >= 0) {
        alignas(inotify_event) char buffer[4096];
        // Drains what is queued: one change or a burst of them is one answer.
        while (::read(m_fd, buffer, sizeof buffer) > 0) m_changed = true;
        if (m_changed) return true;
    }
    for (const auto& [path, stamp] : m_stamped)
        if (modificationStamp(path) != stamp) return m_changed = true;
    return false;
}
