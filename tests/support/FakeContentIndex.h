#pragma once

// A content index for the search panel's tests: it records every search and answers when and how
// the test says.

#include "FileSearch/Content/ContentIndexing.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class FakeContentIndex final : public ContentIndexing {
public:
    struct Search {
        QString text;
        int limit = 0;
        std::optional<QString> within;
        FileSearchOptions options;
        Locked<bool> cancelled;
        SearchCompletion completion;

        bool isCancelled() const { return cancelled.read(); }
        // Delivers as the index does: nothing once the token was set.
        void answer(std::vector<Hit> hits) const
        {
            if (!isCancelled()) completion(std::move(hits));
        }
        // Delivers whatever the token says.
        void deliver(std::vector<Hit> hits) const { completion(std::move(hits)); }
    };

    // When set, asked inside search(): hits it gives are delivered before the call returns.
    std::function<std::optional<std::vector<Hit>>(const Search&)> answersAtOnce;
    std::vector<Search> searches;
    bool started = false;
    std::vector<bool> stops;  // every stop(deleteData:)
    int textlessPDFsForgotten = 0;

    void start() override { started = true; }
    void stop(bool deleteData) override
    {
        started = false;
        stops.push_back(deleteData);
    }
    void forgetTextlessPDFs() override { ++textlessPDFsForgotten; }
    Published<int>& pendingCount() override { return m_pendingCount; }
    Published<int>& documentCount() override { return m_documentCount; }
    Published<qint64>& diskSize() override { return m_diskSize; }
    ObserverList<>& resultsDidChange() override { return m_resultsDidChange; }

    void search(const QString& text, int limit, const std::optional<QString>& within, const FileSearchOptions& options,
                Locked<bool> cancelled, SearchCompletion completion) override
    {
        searches.push_back(Search{text, limit, within, options, cancelled, std::move(completion)});
        if (!answersAtOnce) return;
        const Search search = searches.back();
        if (auto hits = answersAtOnce(search)) search.completion(std::move(*hits));
    }

    void setSearchRoots(const QStringList&) override { }
    void sync(const QHash<QString, FolderEntries>&) override { }
    void sync(const IndexedFolders&) override { }
    void sync(const QStringList&, const std::vector<Scope>&) override { }
    void removeMissing(const IndexedFolders&, const std::vector<Scope>&) override { }
    void prune(const QStringList&) override { }

private:
    Published<int> m_documentCount{0};
    Published<qint64> m_diskSize{0};
    Published<int> m_pendingCount{0};
    ObserverList<> m_resultsDidChange;
};
