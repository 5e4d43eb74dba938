#pragma once

#include "Platform/Pasteboard.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// A pasteboard held in memory: the simulated desktop's general pasteboard, and named pasteboards
// for tests. Safe to use from any thread. Writes can be made to fail, to model a refused write.
class MemoryPasteboard : public Pasteboard {
public:
    explicit MemoryPasteboard(QString name = generalName);

    QString name() const override { return m_name; }
    std::int64_t changeCount() const override;
    QStringList types() const override;
    std::vector<PasteboardItem> items() const override;
    std::optional<std::int64_t> write(const std::vector<PasteboardItem>& items) override;

    // While set, every write fails.
    void setFailsWrites(bool fails);
    // Writes that succeeded, and reads of the contents (types or items), since creation.
    int writeCount() const;
    int readCount() const;

private:
    const QString m_name;
    mutable std::mutex m_mutex;
    std::vector<PasteboardItem> m_items;
    std::int64_t m_changeCount = 0;
    bool m_failsWrites = false;
    int m_writes = 0;
    mutable int m_reads = 0;
};
