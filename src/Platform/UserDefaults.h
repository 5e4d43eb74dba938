#pragma once

#include "Base/JsonFwd.h"
#include "Base/Locked.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

// The program's own user defaults: a flat table of keys to property-list-like values. Typed reads
// answer only for a value of that type; a value of another type reads as absent.
//
// Values are held as JSON. Booleans, numbers, strings, lists and dictionaries are plain JSON;
// data and dates, which JSON lacks, are objects tagged {"$data": base64} and {"$date": ms}.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The stored value, in its JSON form.
    virtual std::optional<Json> object(const QString& key) const = 0;
    virtual void set(const QString& key, const Json& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;

    // Puts every change made so far into storage and waits for that; true when storage then holds
    // the whole table. Runs at termination, and before anything reads the stored file itself (a
    // backup or a restore). Defaults that keep nothing beyond memory have nothing to do.
    virtual bool flush() { return true; }

    std::optional<bool> boolean(const QString& key) const;
    std::optional<std::int64_t> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<Json> dictionary(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, std::int64_t value);
    void setNumber(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setDate(const QString& key, const QDateTime& value);
    void setStringList(const QString& key, const QStringList& value);

    static Json encodeData(const QByteArray& value);
    static Json encodeDate(const QDateTime& value);
};

// Defaults held in memory only (tests, the simulated desktop).
class MemoryUserDefaults : public UserDefaults {
public:
    MemoryUserDefaults();

    std::optional<Json> object(const QString& key) const override;
    // Refuses (with a log line) a value holding a number that is not finite, which no stored form
    // can hold: the key keeps its previous value and later changes still save.
    void set(const QString& key, const Json& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

protected:
    // The whole table as one JSON object, in key order.
    Json snapshot() const;
    void replaceAll(std::map<QString, Json> values);
    virtual void changed() {}

private:
    Locked<std::map<QString, Json>> m_values;
};

// Defaults kept as one JSON document in a file (mode 0600). A change only marks the table
// changed; the file is written from the defaults' own serial queue once the changes of about half
// a second have gathered, so a caller never waits for the disk, and flush() (or destruction)
// writes what is pending at once.
//
// A document that is not valid JSON, or one that exists but cannot be read, is moved aside under
// a name of its own (never over an earlier copy) and reading starts empty. When an unreadable
// document cannot be moved aside, nothing is saved during the run, so that it is never
// overwritten; each refused save is logged.
class FileUserDefaults : public MemoryUserDefaults {
public:
    static constexpr Duration coalescing = std::chrono::milliseconds(500);
    // The largest document read: settings take a few kilobytes, lists of them a few hundred. A
    // larger file, or anything but a regular file, is not read but moved aside (see BoundedFile).
    static constexpr qint64 fileLimit = qint64(64) << 20;

    explicit FileUserDefaults(QString path, Scheduler& scheduler = Scheduler::system());
    ~FileUserDefaults() override;

    const QString& path() const { return m_path; }
    // The usual place: <user config folder>/Tovrane/<bundle identifier>.json
    static QString defaultPath();

    bool flush() override;

    // Moves a file that cannot be used to "<path>.damaged", or "<path>.damaged-2", "-3", … when
    // earlier copies are there, so that no copy replaces another. The name it got, or empty when
    // it could not be moved.
    static QString moveAside(const QString& path);

protected:
    void changed() override;

private:
    void load();
    void writeIfChanged();  // on the queue

    QString m_path;
    bool m_savesRefused = false;           // set while loading only
    std::atomic<std::uint64_t> m_changes{0};
    std::atomic<std::uint64_t> m_stored{0};  // the count of changes the file holds
    std::atomic<bool> m_writeScheduled{false};
    bool m_folderReady = false;            // queue only
    SerialQueue m_queue;                   // last: stops before the members above go
};
