#pragma once

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "ClipboardSync/SyncIdentity.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Keeps this device's sharing identity in "identity.json" inside its folder. The file is written
// whole, atomically, owner-only (0600, in a folder made 0700) on every save, and read only by
// loadOrCreate(). Both are called from one thread (the service's main thread) and take no lock. A
// fresh identity is written on the store's own queue, so that a first start does not wait for the
// disk; save(), loadOrCreate() and the store's end wait for that write first, so the file never
// goes back to an older identity and the identity handed out is the one on disk.
class SyncIdentityStore {
public:
    static constexpr const char* fileName = "identity.json";

    // Without a folder (or with an empty one), "Sync" in the program's application-support folder;
    // when there is none either, the identity is kept in memory for the session (logged once) and
    // nothing is written anywhere. The clock dates the name under which a damaged file is kept.
    explicit SyncIdentityStore(std::optional<QString> directory = std::nullopt, const Clock& clock = Scheduler::system());
    ~SyncIdentityStore();
    SyncIdentityStore(const SyncIdentityStore&) = delete;
    SyncIdentityStore& operator=(const SyncIdentityStore&) = delete;

    // The folder of the file; none when the identity lives in memory.
    const std::optional<QString>& directory() const { return m_directory; }

    // The identity in the file when it reads and is usable (nothing is written then). Otherwise a
    // fresh identity (a new lower-case random UUID, a 32-byte random group key, no peers, nothing
    // revoked), returned at once and saved on the store's queue whether or not the save works. A file that is there but does not
    // give a usable identity is first kept as "identity.json.damaged-<yyyyMMdd-HHmmss>" (0600) and
    // the move is logged; when it cannot be moved, the fresh identity is not saved over it. Never
    // fails.
    SyncIdentity loadOrCreate();

    // Replaces the file with this identity. Failures are logged on the sharing log; the file that
    // was there stays as it was. Never fails.
    void save(const SyncIdentity& identity);

    // Waits at most `timeout` for the write of a fresh identity to end; false (logged) when it had
    // not started by then. True at once when none is under way.
    bool waitForPendingSave(Duration timeout = std::chrono::seconds(10));

    // Tests: runs inside every write of the file (save()'s, on the caller's thread, and a fresh
    // identity's, on the store's queue, as it was when loadOrCreate() was called) with the open
    // temporary file, after its content is written and before it replaces the identity file.
    std::function<void(int fd)> beforeReplace;

private:
    QString filePath() const;
    void noteMemoryOnly();
    // Moves the unusable file aside, logging why it was refused when it was not read at all; false
    // when it could not be moved.
    bool keepDamagedFile(const QString& refusal);
    void saveInBackground(const SyncIdentity& identity);

    std::optional<QString> m_directory;
    const Clock& m_clock;
    // Only without a folder: the identity of this session.
    std::optional<SyncIdentity> m_memory;
    bool m_notedMemoryOnly = false;
    bool m_pendingSave = false;
    // Made with the first fresh identity; its thread ends when idle.
    std::unique_ptr<SerialQueue> m_writer;
};
