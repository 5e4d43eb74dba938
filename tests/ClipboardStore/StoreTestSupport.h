#pragma once

#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/ClipboardStore.h"
#include "ClipboardStore/ClipboardStoreFiles.h"
#include "FaultyStoreFiles.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>

// Reaches the store's private state the way the store's own operations do.
class ClipboardStoreTestAccess {
public:
    // Assigns the history as an operation would, and asks for a save.
    static void change(ClipboardStore& store, std::vector<ClipboardItem> items)
    {
        store.setItems(std::move(items));
        store.scheduleSave();
    }
    static void changeGroups(ClipboardStore& store, std::vector<ClipboardGroup> groups)
    {
        store.setGroups(std::move(groups));
        store.scheduleSave();
    }
    static std::set<QString>& replacedFiles(ClipboardStore& store) { return store.m_replacedFiles; }
    // When saves write only what changed (for the store and the save queue alike).
    static void setJournalLimits(ClipboardStore& store, const ClipboardStore::JournalLimits& limits)
    {
        store.m_journalLimits = limits;
        store.m_saveQueue->sync([&] {
            if (store.m_disk) store.setDiskLimits(limits);
        });
    }
    // The count that a save which waits moves on (a fold under way stops when it does).
    static std::uint64_t syncSaves(const ClipboardStore& store) { return store.m_syncSaves->load(); }
    static void addPendingRead(ClipboardStore& store, const QUuid& id)
    {
        store.m_pendingReads[id] = std::make_shared<ClipboardStore::PendingRead>();
    }
    static void clearPendingReads(ClipboardStore& store) { store.m_pendingReads.clear(); }
    static std::shared_ptr<const ClipboardResults::Rows>& cachedSortedItems(ClipboardStore& store)
    {
        return store.m_cachedSortedItems;
    }
    static auto& indexes(ClipboardStore& store) { return store.m_indexes; }
    static std::map<QString, std::vector<std::uint8_t>>& sourceIndexes(ClipboardStore& store) { return store.m_sourceIndexes; }
    static std::uint64_t pinyinEncodings(const ClipboardStore& store) { return store.m_pinyinEncodings; }
    static std::vector<ClipboardStore::UndoEntry>& undoStack(ClipboardStore& store) { return store.m_undoStack; }
    static std::set<QUuid>& failedArchives(ClipboardStore& store) { return store.m_failedArchives; }
    static std::size_t pendingReads(const ClipboardStore& store) { return store.m_pendingReads.size(); }
    // Waits until the running TIFF conversion has written its result (not yet applied: that runs
    // with the main thread's events).
    static void awaitConversion(ClipboardStore& store)
    {
        store.m_conversionQueue->sync([] {});
    }
    // Puts `work` on the queue that builds the search syllables, ahead of anything queued later.
    static void onIndexQueue(ClipboardStore& store, std::function<void()> work) { store.m_indexQueue->async(std::move(work)); }
    // Waits for every queued write, then runs what they handed back to the main thread.
    static void drain(ClipboardStore& store)
    {
        store.m_saveQueue->sync([] {});
        QCoreApplication::processEvents();
    }
};

// The real file system, with a way to make one operation fail on one file name, to count writes
// and to hold a write until the test lets it go.
class TestStoreFiles final : public FaultyStoreFiles {
public:
    void failOn(Op op, const QString& fileName)
    {
        std::lock_guard lock(m_mutex);
        m_failures.insert({op, fileName});
    }
    // Fails the operation on every file name that ends with `suffix`.
    void failOnSuffix(Op op, const QString& suffix)
    {
        std::lock_guard lock(m_mutex);
        m_suffixFailures.insert({op, suffix});
    }
    void clearFailures()
    {
        std::lock_guard lock(m_mutex);
        m_failures.clear();
        m_suffixFailures.clear();
    }
    int writes(const QString& fileName) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_writes.find(fileName);
        return it == m_writes.end() ? 0 : it->second;
    }
    // Writes of `fileName` wait until release() (at most 10 s).
    void holdWrites(const QString& fileName)
    {
        std::lock_guard lock(m_mutex);
        m_held = fileName;
        m_heldOp = Op::write;
    }
    // Reads of `fileName` wait until release() (at most 10 s).
    void holdReads(const QString& fileName)
    {
        std::lock_guard lock(m_mutex);
        m_held = fileName;
        m_heldOp = Op::read;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.reset();
        }
        m_wake.notify_all();
    }
    // Waits (at most 10 s) until a held write has started.
    bool waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_holding; });
    }

private:
    bool fails(Op op, const QString& path, const QString&) override
    {
        const QString name = QFileInfo(path).fileName();
        std::unique_lock lock(m_mutex);
        if (op == Op::write) ++m_writes[name];
        if (op == Op::write || op == Op::read) {
            if (m_held == name && m_heldOp == op) {
                m_holding = true;
                m_wake.notify_all();
                m_wake.wait_for(lock, std::chrono::seconds(10), [&] { return m_held != name; });
                m_holding = false;
            }
        }
        for (const auto& [failing, suffix] : m_suffixFailures)
            if (failing == op && name.endsWith(suffix)) return true;
        return m_failures.count({op, name}) > 0;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<std::pair<Op, QString>> m_failures;
    std::set<std::pair<Op, QString>> m_suffixFailures;
    std::map<QString, int> m_writes;
    std::optional<QString> m_held;
    Op m_heldOp = Op::write;
    bool m_holding = false;
};
