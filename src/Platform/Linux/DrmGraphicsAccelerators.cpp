#include "Platform/Linux/DrmGraphicsAccelerators.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view utilizationKey = "Device Utilization %";

// The N of "card<N>", or -1 for anything else (connector entries, render nodes).
int drmCardNumber(const QString& name)
{
    if (!name.startsWith(QLatin1String("card")) || name.size() == 4 || name.size() > 8) return -1;
    int number = 0;
    for (qsizetype i = 4; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        number = number * 10 + (c.unicode() - '0');
    }
    return number;
}

// A whole number 0…1000 with an optional newline, from a small file.
std::optional<double> busyPercent(int fd)
{
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0 || n == sizeof text) return std::nullopt;
    ssize_t length = n;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    if (length == 0 || length > 4) return std::nullopt;
    int value = 0;
    for (ssize_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

DrmGraphicsAccelerators::DrmGraphicsAccelerators(QString root) : m_drm(QDir(root).filePath(QStringLiteral("sys/class/drm"))) { }

DrmGraphicsAccelerators::~DrmGraphicsAccelerators()
{
    for (auto& entry : m_cards)
        if (entry.second.busyFd >= 0) ::close(entry.second.busyFd);
}

std::optional<std::vector<GraphicsAccelerators::Handle>> DrmGraphicsAccelerators::search()
{
    QDir drm(m_drm);
    if (!drm.exists()) return std::vector<Handle>{};
    std::vector<std::pair<int, QString>> cards;
    for (const QString& name : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const int number = drmCardNumber(name);
        if (number >= 0) cards.emplace_back(number, name);
    }
    std::sort(cards.begin(), cards.end());
    std::vector<Handle> found;
    for (const auto& [number, name] : cards) {
        const QByteArray device = QFile::encodeName(drm.filePath(name + QStringLiteral("/device")));
        struct stat info { };
        if (::stat(device.constData(), &info) != 0) continue;
        const int fd = ::open((device + "/gpu_busy_percent").constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const Handle handle = m_next++;
        m_cards[handle] = Card{device, info.st_dev, info.st_ino, fd};
        found.push_back(handle);
    }
    return found;
}

bool DrmGraphicsAccelerators::inRegistry(Handle handle)
{
    auto it = m_cards.find(handle);
    if (it == m_cards.end()) return false;
    struct stat info { };
    if (::stat(it->second.devicePath.constData(), &info) != 0) return false;
    return info.st_dev == it->second.deviceDev && info.st_ino == it->second.deviceInode;
}

bool DrmGraphicsAccelerators::statistics(Handle handle, Statistics& into)
{
    into.clear();
    auto it = m_cards.find(handle);
    if (it == m_cards.end()) return false;
    const auto value = busyPercent(it->second.busyFd);
    if (!value) return false;
    into.push_back({utilizationKey, value});
    return true;
}

void DrmGraphicsAccelerators::release(Handle handle)
{
    auto it = m_cards.find(handle);
    if (it == m_cards.end()) return;
    if (it->second.busyFd >= 0) ::close(it->second.busyFd);
    m_cards.erase(it);
}
