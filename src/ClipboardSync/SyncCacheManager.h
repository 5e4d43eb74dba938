#pragma once

#include <QString>

#include <optional>

// The cache of files received from peers. Only the folder is known so far; none means the default
// folder ("ReceivedFiles" in the program's caches).
class SyncCacheManager {
public:
    explicit SyncCacheManager(std::optional<QString> directory = std::nullopt) : m_directory(std::move(directory)) {}
    const std::optional<QString>& directory() const { return m_directory; }

private:
    std::optional<QString> m_directory;
};
