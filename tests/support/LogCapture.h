#pragma once

#include "Base/Locked.h"
#include "Base/Log.h"

#include <vector>

// Collects every log record while it lives.
class LogCapture {
public:
    LogCapture()
    {
        m_previous = Log::setSink([records = m_records](const Log::Record& r) mutable {
            records.withLock([&](std::vector<Log::Record>& all) { all.push_back(r); });
        });
    }
    ~LogCapture() { Log::setSink(m_previous); }

    std::vector<Log::Record> records() const { return m_records.read(); }
    // How many records carry `text` in their message.
    int count(const QString& text) const
    {
        int n = 0;
        for (const auto& r : records()) n += r.message.contains(text) ? 1 : 0;
        return n;
    }

private:
    Locked<std::vector<Log::Record>> m_records;
    Log::Sink m_previous;
};
