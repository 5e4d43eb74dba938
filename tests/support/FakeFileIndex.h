#pragma once

// A file-name index for the search panel's tests: it records every search and answers when and how
// the test says — at once inside the call, later, out of order, or after the search was cancelled.

#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Index/FileSearchFolder.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FakeFileIndex final : public FileIndexing {
public:
    // One searchPage(): the request as the model made it, with its token and completion.
    struct Search : FileNameRequest {
        Cancelled isCancelled;
        PageCompletion completion;

        // The typed words, as the content search would get them.
        const QString& text() const { return query.contentText; }
        std::optional<QString> folder() const { return within ? std::optional(within->path()) : std::nullopt; }
        bool cancelled() const { return isCancelled(); }
        // Delivers as the index does: nothing once the search was cancelled.
        void answer(FileNameRequest::Page page) const
        {
            if (!isCancelled()) completion(page);
        }
        // Delivers whatever the token says, as a late page racing a cancellation would.
        void deliver(FileNameRequest::Page page) const { completion(page); }
    };

    // When set, asked inside searchPage(): a page it gives is delivered before the call returns.
    std::function<std::optional<FileNameRequest::Page>(const Search&)> answersAtOnce;
    std::vector<Search> searches;
    std::vector<bool> panelVisibility;  // every setPanelVisible(_:)
    std::vector<std::pair<QString, std::function<void(bool)>>> coverageQuestions;
    std::vector<QString> refreshedFolders;
    // resolvedLocationPath(_:) rewrites these paths; any other path is returned unchanged.
    QHash<QString, QString> resolvedPaths;
    bool started = false;
    std::vector<bool> stops;  // every stop(clearDriveCache:)
    std::vector<bool> rebuilds;  // every rebuild(ignoreDriveCache:)
    int driveCacheClears = 0;
    std::vector<bool> contentIndexSettings;  // every setContentIndex(_:): whether one was given

    void start() override { started = true; }
    void stop(bool clearDriveCache) override
    {
        started = false;
        stops.push_back(clearDriveCache);
    }
    void rebuild(bool ignoreDriveCache) override { rebuilds.push_back(ignoreDriveCache); }
    void clearDriveCache() override { ++driveCacheClears; }
    bool includeExternalDrives() const override { return m_includeExternalDrives; }
    void setIncludeExternalDrives(bool include) override { m_includeExternalDrives = include; }
    void setIndexedLocations(const std::vector<FileSearchLocation>& locations) override { m_locations = locations; }
    void setContentIndex(std::shared_ptr<ContentIndexLink> index) override
    {
        contentIndexSettings.push_back(index != nullptr);
        m_contentIndex = std::move(index);
    }
    void setPanelVisible(bool visible) override { panelVisibility.push_back(visible); }
    std::vector<SearchVolume> mountedVolumes() const override { return volumes; }

    Published<bool>& isIndexing() override { return m_isIndexing; }
    Published<bool>& isScanningDrives() override { return m_isScanningDrives; }
    Published<std::optional<QDateTime>>& lastIndexed() override { return m_lastIndexed; }
    // The mounted volumes answered; none by default.
    std::vector<SearchVolume> volumes;
    Published<qint64>& fileCount() override { return m_fileCount; }
    Published<QStringList>& deniedFolders() override { return m_deniedFolders; }
    Published<std::map<QUuid, FileSearchLocationStatus>>& locationStatuses() override { return m_locationStatuses; }
    QHash<QUuid, QString> networkPaths() const override { return reachedShares; }
    void pollNetworkLocations(bool forceRefresh) override { networkPolls.push_back(forceRefresh); }
    // The local paths answered by networkPaths(); none by default.
    QHash<QUuid, QString> reachedShares;
    std::vector<bool> networkPolls;  // every pollNetworkLocations(forceRefresh:)
    // What setIndexedLocations(_:) was given last.
    const std::vector<FileSearchLocation>& indexedLocations() const { return m_locations; }

    void searchPage(FileNameRequest request, Cancelled isCancelled, PageCompletion completion) override
    {
        searches.push_back(Search{std::move(request), std::move(isCancelled), std::move(completion)});
        if (!answersAtOnce) return;
        const Search search = searches.back();
        if (const std::optional<FileNameRequest::Page> page = answersAtOnce(search)) search.completion(*page);
    }
    void isFolderIndexed(const QString& path, std::function<void(bool)> completion) override
    {
        coverageQuestions.emplace_back(path, std::move(completion));
    }
    void refresh(const QString& folder) override { refreshedFolders.push_back(folder); }
    QString resolvedLocationPath(const QString& path) const override { return resolvedPaths.value(path, path); }

    // Searches not yet cancelled.
    int runningSearches() const
    {
        int running = 0;
        for (const Search& search : searches) running += search.cancelled() ? 0 : 1;
        return running;
    }

private:
    bool m_includeExternalDrives = true;
    std::vector<FileSearchLocation> m_locations;
    std::shared_ptr<ContentIndexLink> m_contentIndex;
    Published<bool> m_isIndexing{false};
    Published<bool> m_isScanningDrives{false};
    Published<std::optional<QDateTime>> m_lastIndexed;
    Published<qint64> m_fileCount{0};
    Published<QStringList> m_deniedFolders;
    Published<std::map<QUuid, FileSearchLocationStatus>> m_locationStatuses;
};
