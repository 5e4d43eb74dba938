#pragma once

#include "Base/JsonFwd.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The program's own user defaults: a flat table of keys to property-list-like values. Typed reads
// answer only for a value of that type; a value of another type reads as absent.
//
// Values are held as JSON. Booleans, numbers, strings, lists and dictionaries are plain JSON;
// data and dates, which JSON lacks, are objects tagged {"$data": base64} and {"$date": ms}.
class UserDefaults {
public:
    // The installed host's, as Host::current().userDefaults() is, for code that uses this facility only.
    static UserDefaults& current();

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
