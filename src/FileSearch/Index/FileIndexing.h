#pragma once

#include "Base/Published.h"
#include "FileSearch/Index/FileNameRequest.h"
#include "FileSearch/Query/FileSearchLocationStatus.h"
#include "FileSearch/Query/SearchVolume.h"
#include "Shared/Config/FileSearchLocation.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ContentIndexLink;

// What the search panel uses of the file-name index. The index implements it; the panel's tests
// give it a fake.
class FileIndexing {
public:
    using Cancelled = std::function<bool()>;
    using PageCompletion = std::function<void(const FileNameRequest::Page&)>;

    virtual ~FileIndexing() = default;

    // Service control, on the main thread.
    virtual void start() = 0;
    virtual void stop(bool clearDriveCache) = 0;
    virtual void rebuild(bool ignoreDriveCache) = 0;
    virtual void clearDriveCache() = 0;
    virtual bool includeExternalDrives() const = 0;
    virtual void setIncludeExternalDrives(bool include) = 0;
    virtual void setIndexedLocations(const std::vector<FileSearchLocation>& locations) = 0;
    virtual void setContentIndex(std::shared_ptr<ContentIndexLink> index) = 0;
    virtual void setPanelVisible(bool visible) = 0;
    // The mounted volumes, as the index sees them.
    virtual std::vector<SearchVolume> mountedVolumes() const = 0;

    // Published on the main thread.
    virtual Published<bool>& isIndexing() = 0;
    virtual Published<bool>& isScanningDrives() = 0;
    virtual Published<std::optional<QDateTime>>& lastIndexed() = 0;
    virtual Published<qint64>& fileCount() = 0;

    // What the settings page shows beyond the panel, on the main thread: the folders the last full
    // build was refused, the state of each indexed location the index has taken up, and for each
    // network location it reaches now the local path of its share.
    virtual Published<QStringList>& deniedFolders() = 0;
    virtual Published<std::map<QUuid, FileSearchLocationStatus>>& locationStatuses() = 0;
    virtual QHash<QUuid, QString> networkPaths() const = 0;
    // Checks the network locations now and scans each share reached.
    virtual void pollNetworkLocations(bool forceRefresh) = 0;

    // A page of name results for the request, delivered on the main thread unless cancelled (two
    // early answers come at once, on the calling thread).
    virtual void searchPage(FileNameRequest request, Cancelled isCancelled, PageCompletion completion) = 0;
    // Whether the folder is covered by the index; answered on the main thread.
    virtual void isFolderIndexed(const QString& path, std::function<void(bool)> completion) = 0;
    // Re-reads one folder, as after a change in it; returns at once.
    virtual void refresh(const QString& folder) = 0;
    // A path inside an indexed network location rewritten to the share's current mount path.
    virtual QString resolvedLocationPath(const QString& path) const = 0;

    // Whether documents in the folder are read for the content index.
    static bool indexesContents(const QString& folder);
};
