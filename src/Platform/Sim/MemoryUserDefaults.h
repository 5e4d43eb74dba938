#pragma once

#include "Base/JsonFwd.h"
#include "Base/Locked.h"
#include "Platform/UserDefaults.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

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
    virtual void changed() { }

private:
    Locked<std::map<QString, Json>> m_values;
};
