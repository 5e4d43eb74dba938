#pragma once

#include "Base/Locked.h"
#include "Base/Scheduler.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardSync/Protocol/SyncJson.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// One registered selection of local files: the flat list it was walked into and what each entry
// stands for.
struct SharedFileBatch {
    QUuid transferID;
    std::vector<SharedFileEntry> entries;  // entry i has index i
    std::int64_t totalBytes = 0;  // the files' sizes; folders add nothing
    std::vector<QUrl> indexToURL;  // position i: the local item of entry i
    WallTime createdAt;

    bool operator==(const SharedFileBatch&) const = default;
};

// The files this device offers to others, by transfer id: each registration walks the copied items
// into one numbered list within the limits of a shared selection, and the serving side looks up
// which local item an entry stands for. Stores locations only, and the 32 newest registrations.
// Registration and lookups may run on any threads at once.
class SyncFileRegistry {
public:
    enum class ExportError { emptySelection, tooManyEntries, totalSizeExceeded };

    static constexpr int maxEntries = 10'000;
    static constexpr std::int64_t maxTotalBytes = 21'474'836'480;  // 20 GiB
    static constexpr int keptBatches = 32;

    // What registration reads of an item, without following a link; none when it cannot be read.
    struct ItemProperties {
        bool isDirectory = false;
        bool isSymbolicLink = false;
        std::optional<std::int64_t> size;
        std::optional<WallTime> modified;
    };
    using PropertyReader = std::function<std::optional<ItemProperties>(const QString& path)>;
    static std::optional<ItemProperties> readProperties(const QString& path);

    // The clock gives the registration time; `properties` replaces readProperties() (tests).
    explicit SyncFileRegistry(const Clock& clock = Scheduler::system(), PropertyReader properties = {});

    // Walks the items (local file URLs; anything else, a link or an item that cannot be read is
    // skipped) into a batch and stores it under the transfer id, replacing one stored under the same
    // id; the oldest batches beyond 32 are dropped. Top-level names are cleaned and made unique
    // ("a.txt", "a (2).txt"); folders are listed with everything below them, hidden items included,
    // links left out and never followed, and an application bundle inside a folder ("Name.app" with
    // "Contents/Info.plist") listed as one folder entry. Fails, storing nothing, when nothing is left
    // (emptySelection), at the 10,001st entry (tooManyEntries) or when the files pass 20 GiB
    // (totalSizeExceeded).
    SyncExpected<SharedFileBatch, ExportError> registerURLs(const QList<QUrl>& urls, const QUuid& transferID);

    // The local item that an entry of a stored batch stands for; none for an unknown or dropped
    // transfer id or an index outside its batch.
    std::optional<QUrl> fileURL(const QUuid& transferID, std::int64_t fileIndex) const;

private:
    struct State {
        std::deque<QUuid> order;  // oldest first
        QHash<QUuid, SharedFileBatch> batches;
    };

    static QString uniqueTopName(const QString& name, QSet<QString>& used);
    static bool isPackage(const QString& folder);

    const Clock& m_clock;
    PropertyReader m_properties;
    Locked<State> m_state;
};
