#pragma once

#include "Platform/GraphicsAccelerators.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Scripted accelerators: each with any statistics, removable (its held handles go stale), a
// search that fails on demand, and counts of searches and held handles.
class SimGraphicsAccelerators final : public GraphicsAccelerators {
public:
    using Entries = std::vector<std::pair<std::string, std::optional<double>>>;

    std::optional<std::vector<Handle>> search() override;
    bool inRegistry(Handle handle) override;
    bool statistics(Handle handle, Statistics& into) override;
    void release(Handle handle) override;

    // Adds an accelerator with these statistics (none at all: `hasStatistics` false).
    Handle add(Entries statistics, bool hasStatistics = true);
    void setStatistics(Handle accelerator, Entries statistics);
    // Takes the accelerator out of the registry.
    void remove(Handle accelerator);
    void setSearchFails(bool fails);
    int searches() const;
    // Handles given out by searches and not released yet.
    int held() const;

private:
    struct Accelerator {
        Entries statistics;
        bool hasStatistics = true;
    };
    mutable std::mutex m_mutex;
    std::map<Handle, Accelerator> m_registry;
    std::map<Handle, int> m_held;
    Handle m_next = 1;
    bool m_searchFails = false;
    int m_searches = 0;
};
