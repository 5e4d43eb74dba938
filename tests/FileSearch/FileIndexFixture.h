#pragma once

// An index over a temporary home folder on the simulated host, with a content index that records
// what it is told.

#include "Base/Locked.h"
#include "FileSearch/Index/ContentIndexLink.h"
#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "FileSearchFixtures.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace FileIndexFixture {

// The content index as the file index sees it, recording every call.
class RecordingContentLink final : public ContentIndexLink {
public:
    struct Calls {
        std::vector<QStringList> searchRoots;
        std::vector<QStringList> syncedFolders;  // sorted folder paths of each sync(folders:)
        std::vector<std::pair<QStringList, std::vector<Scope>>> syncedFiles;
        std::vector<std::vector<Scope>> removedMissing;
        std::vector<QStringList> pruned;
    };

    void setSearchRoots(const QStringList& roots) override
    {
        calls.withLock([&](Calls& c) { c.searchRoots.push_back(roots); });
    }
    void sync(const QHash<QString, FolderEntries>& folders) override
    {
        QStringList paths = folders.keys();
        paths.sort();
        calls.withLock([&](Calls& c) { c.syncedFolders.push_back(paths); });
    }
    void sync(const IndexedFolders& folders) override
    {
        QStringList paths;
        for (const auto& f : folders) paths << f.path;
        paths.sort();
        calls.withLock([&](Calls& c) { c.syncedFolders.push_back(paths); });
    }
    void sync(const QStringList& files, const std::vector<Scope>& scopes) override
    {
        QStringList sorted = files;
        sorted.sort();
        calls.withLock([&](Calls& c) { c.syncedFiles.emplace_back(sorted, scopes); });
    }
    void removeMissing(const IndexedFolders&, const std::vector<Scope>& scopes) override
    {
        calls.withLock([&](Calls& c) { c.removedMissing.push_back(scopes); });
    }
    void prune(const QStringList& keeping) override
    {
        calls.withLock([&](Calls& c) { c.pruned.push_back(keeping); });
    }

    Calls taken()
    {
        return calls.withLock([](Calls& c) { return std::exchange(c, {}); });
    }

    Locked<Calls> calls;
};

class IndexTest : public testing::Test {
public:
    // Lets every queue of the index and the main thread run what they hold, until nothing moves.
    static void settle(FileIndex& index)
    {
        for (int i = 0; i < 4; ++i) {
            index.scanQueue().sync([] {});
            index.watchQueue().sync([] {});
            index.queue().sync([] {});
            index.driveQueue().sync([] {});
            index.queue().sync([] {});
            index.searchQueue().sync([] {});
            index.temporaryNetworkSearchQueue().sync([] {});
            for (int j = 0; j < 3; ++j) QCoreApplication::processEvents();
        }
    }

protected:
    SimHost::Scope host;
    TempFolder tmp;
    QString home;
    std::vector<SearchVolume> volumes{SearchVolume(QStringLiteral("/"), true, std::nullopt)};

    void SetUp() override
    {
        home = tmp.path() + QStringLiteral("/home");
        FileSearchFixtures::makeFolder(home);
        host->simFileManager().setHomeDirectory(home);
        host->simFileManager().setVolumeFolders({tmp.path() + QStringLiteral("/media")});
        host->simFileManager().setApplicationFolders({});
    }

    QString at(const QString& relative) const { return home + QLatin1Char('/') + relative; }

    std::shared_ptr<FileIndex> makeIndex(QStringList roots = {}, QStringList recent = {})
    {
        FileIndex::Options o;
        o.mainRoots = roots.isEmpty() ? QStringList{home} : roots;
        o.recentFolders = recent;
        o.mountedVolumes = [this] { return volumes; };
        o.hasContentKind = [](const QString& name) { return name.endsWith(QLatin1String(".txt")); };
        return FileIndex::create(std::move(o));
    }

    // The paths of the rows a search finds (after settling).
    QStringList found(FileIndex& index, const QString& text)
    {
        QStringList paths;
        bool called = false;
        index.search(text, 50, {}, [&](const std::vector<FileSearchResult>& rows) {
            called = true;
            for (const auto& r : rows) paths << r.path;
        });
        settle(index);
        EXPECT_TRUE(called) << text.toStdString();
        paths.sort();
        return paths;
    }

    // Sorted folder paths of the live index.
    static QStringList indexedFolders(FileIndex& index)
    {
        QStringList paths;
        index.queue().sync([&] {
            for (const auto& f : index.folders()) paths << f.path;
        });
        paths.sort();
        return paths;
    }
};

}  // namespace FileIndexFixture
