#pragma once

#include <QString>
#include <functional>

// The program's loggers, one per area, all under one subsystem string (the bundle identifier).
// Messages are short Chinese sentences with their values filled in; the levels are notice,
// error and fault. Lines go to Qt's logging (category "Tovrane.<category>"), and to a sink
// when one is installed (tests).
namespace Log {

inline constexpr const char* subsystem = TOVRANE_BUNDLE_ID;

enum class Level { notice, error, fault };

struct Record {
    QString subsystem;
    QString category;
    Level level;
    QString message;
};

class Logger {
public:
    explicit Logger(const char* category);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const char* category() const { return m_category; }
    void notice(const QString& message) const;
    void error(const QString& message) const;
    void fault(const QString& message) const;

private:
    void write(Level level, const QString& message) const;
    const char* m_category;
};

const Logger& app();
const Logger& keyboard();
const Logger& mouse();
const Logger& clipboard();
const Logger& capture();
const Logger& sync();

using Sink = std::function<void(const Record&)>;

// Installs a sink that receives every record (replacing any earlier one); an empty sink removes it.
// Returns the previous sink.
Sink setSink(Sink sink);

// Records also go to the system journal when its socket exists: by default
// /run/systemd/journal/socket; another path (tests), or an empty one to send nothing.
void setJournalSocket(const QString& path);

// The journal's native datagram for a record: one field per line, the message in the
// length-prefixed form so that it may hold newlines.
QByteArray journalDatagram(const Record& record);

}  // namespace Log
