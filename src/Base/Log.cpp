#include "Base/Log.h"

#include "Base/Locked.h"

#include <QLoggingCategory>
#include <QByteArray>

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

} // namespace

Logger::Logger(const char* category) : m_category(category) {}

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
    const Sink sink = sinkCell().read();
    if (sink)
        sink(Record{QString::fromLatin1(subsystem), QString::fromLatin1(m_category), level, message});
}

// Function-local statics: created once on first use, thread-safe.
const Logger& app() { static const Logger l("app"); return l; }
const Logger& keyboard() { static const Logger l("keyboard"); return l; }
const Logger& mouse() { static const Logger l("mouse"); return l; }
const Logger& clipboard() { static const Logger l("clipboard"); return l; }
const Logger& capture() { static const Logger l("capture"); return l; }
const Logger& sync() { static const Logger l("sync"); return l; }

Sink setSink(Sink sink)
{
    return sinkCell().withLock([&](Sink& current) { return std::exchange(current, std::move(sink)); });
}

} // namespace Log
