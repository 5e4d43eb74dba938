#pragma once

#include "Base/Scheduler.h"
#include "ClipboardSync/SyncIdentity.h"

#include <QString>

#include <functional>
#include <optional>

// Keeps this device's sharing identity in "identity.json" inside its folder. The file is written
// whole, atomically, owner-only (0600, in a folder made 0700) on every save, and read only by
// loadOrCreate(). Both run on the calling thread and take no lock: the service calls them from the
// main thread only.
class SyncIdentityStore {
public:
    static constexpr const char* fileName = "identity.json";

    // Without a folder (or with an empty one), "Sync" in the program's application-support folder;
    // when there is none either, the identity is kept in memory for the session (logged once) and
    // nothing is written anywhere. The clock dates the name under which a damaged file is kept.
    explicit SyncIdentityStore(std::optional<QString> directory = std::nullopt,
                               const Clock& clock = Scheduler::system());

    // The folder of the file; none when the identity lives in memory.
    const std::optional<QString>& directory() const { return m_directory; }

    // The identity in the file when it reads and is usable (nothing is written then). Otherwise a
    // fresh identity (a new lower-case random UUID, a 32-byte random group key, no peers, nothing
    // revoked), saved and returned whether or not the save worked. A file that is there but does not
    // give a usable identity is first kept as "identity.json.damaged-<yyyyMMdd-HHmmss>" (0600) and
    // the move is logged; when it cannot be moved, the fresh identity is not saved over it. Never
    // fails.
    SyncIdentity loadOrCreate();

    // Replaces the file with this identity. Failures are logged on the sharing log; the file that
    // was there stays as it was. Never fails.
    void save(const SyncIdentity& identity);

    // Tests: runs inside save() with the open temporary file, after its content is written and
    // before it replaces the identity file.
    std::function<void(int fd)> beforeReplace;

private:
    QString filePath() const;
    void noteMemoryOnly();
    // Moves the unusable file aside, logging why it was refused when it was not read at all; false
    // when it could not be moved.
    bool keepDamagedFile(const QString& refusal);

    std::optional<QString> m_directory;
    const Clock& m_clock;
    // Only without a folder: the identity of this session.
    std::optional<SyncIdentity> m_memory;
    bool m_notedMemoryOnly = false;
};
