#include "Base/Log.h"

#include "Base/Locked.h"

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Log {
namespace {

Locked<Sink>& sinkCell()
{
    static Locked<Sink> cell;
    return cell;
}

const QLoggingCategory& qtCategory(const char* category)
{
    // One Qt category per logger, created once on first use.
    static const QLoggingCategory appCat("Tovrane.app");
    static const QLoggingCategory keyboardCat("Tovrane.keyboard");
    static const QLoggingCategory mouseCat("Tovrane.mouse");
    static const QLoggingCategory clipboardCat("Tovrane.clipboard");
    static const QLoggingCategory captureCat("Tovrane.capture");
    static const QLoggingCategory syncCat("Tovrane.sync");
    const QByteArray name(category);
    if (name == "keyboard") return keyboardCat;
    if (name == "mouse") return mouseCat;
    if (name == "clipboard") return clipboardCat;
    if (name == "capture") return captureCat;
    if (name == "sync") return syncCat;
    return appCat;
}

Locked<QByteArray>& journalPath()
{
    static Locked<QByteArray> path(QByteArrayLiteral("/run/systemd/journal/socket"));
    return path;
}

int journalPriority(Level level)
{
    switch (level) {
    case Level::notice: return 5;
    case Level::error: return 3;
    case Level::fault: return 2;
    }
    return 5;
}

void sendToJournal(const Record& record)
{
    const QByteArray path = journalPath().read();
    if (path.isEmpty()) return;
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    static const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const QByteArray datagram = journalDatagram(record);
    // A missing journal is not an error: the line went to standard error already.
    [[maybe_unused]] const ssize_t sent = ::sendto(fd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                                                   reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

}  // namespace

void setJournalSocket(const QString& path) { journalPath().write(QFile::encodeName(path)); }

QByteArray journalDatagram(const Record& record)
{
    QByteArray out;
    auto field = [&](const char* name, const QByteArray& value) {
        out += name;
        if (value.contains('\n')) {
            out += '\n';
            const quint64 length = quint64(value.size());
            for (int i = 0; i < 8; ++i) out += char((length >> (8 * i)) & 0xff);  // little-endian
            out += value;
        } else {
            out += '=';
            out += value;
        }
        out += '\n';
    };
    field("MESSAGE", record.message.toUtf8());
    field("PRIORITY", QByteArray::number(journalPriority(record.level)));
    field("SYSLOG_IDENTIFIER", QByteArrayLiteral("Tovrane"));
    field("TOVRANE_SUBSYSTEM", record.subsystem.toUtf8());
    field("TOVRANE_CATEGORY", record.category.toUtf8());
    return out;
}

Logger::Logger(const char* category) : m_category(category) { }

void Logger::notice(const QString& message) const { write(Level::notice, message); }
void Logger::error(const QString& message) const { write(Level::error, message); }
void Logger::fault(const QString& message) const { write(Level::fault, message); }

void Logger::write(Level level, const QString& message) const
{
    const QLoggingCategory& cat = qtCategory(m_category);
    switch (level) {
    case Level::notice: qCInfo(cat).noquote() << message; break;
    case Level::error: qCWarning(cat).noquote() << message; break;
    case Level::fault: qCCritical(cat).noquote() << message; break;
    }
    const Record record{QString::fromLatin1(subsystem), QString::fromLatin1(m_category), level, message};
    sendToJournal(record);
    if (const Sink sink = sinkCell().read()) sink(record);
}

// Function-local statics: created once on first use, thread-safe.
const Logger& app()
{
    static const Logger l("app");
    return l;
}
const Logger& keyboard()
{
    static const Logger l("keyboard");
    return l;
}
const Logger& mouse()
{
    static const Logger l("mouse");
    return l;
}
const Logger& clipboard()
{
    static const Logger l("clipboard");
    return l;
}
const Logger& capture()
{
    static const Logger l("capture");
    return l;
}
const Logger& sync()
{
    static const Logger l("sync");
    return l;
}

Sink setSink(Sink sink)
{
    return sinkCell().withLock([&](Sink& current) { return std::exchange(current, std::move(sink)); });
}

}  // namespace Log
