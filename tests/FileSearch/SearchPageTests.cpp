// Search pages: the early answers, network routes, recent-folder listings, Finder titles and
// cancellation, over an index of real folders.

#include "FileIndexFixture.h"
#include "FileSearch/Index/FileSearchFolder.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

using namespace FileSearchFixtures;

namespace {

class SearchPage : public FileIndexFixture::IndexTest {
protected:
    std::shared_ptr<FileIndex> index;

    void startIndex(QStringList recent = {})
    {
        index = makeIndex({}, recent);
        index->start();
        settle(*index);
    }

    struct Answer {
        int calls = 0;
        FileNameRequest::Page page;
        QStringList paths() const
        {
            QStringList out;
            for (const auto& r : page.results) out << r.path;
            out.sort();
            return out;
        }
    };

    // Asks for a page; `answer` receives it, on the main thread or at once.
    void ask(Answer& answer, const QString& text, int limit = 20, std::shared_ptr<const FileSearchFolder> within = nullptr,
             std::optional<QString> preferred = std::nullopt, std::optional<QString> title = std::nullopt,
             FileIndex::Cancelled cancelled = {}, const FileSearchOptions& options = {})
    {
        FileNameRequest request;
        request.query = FileMatcher::Query(text);
        request.limit = limit;
        request.preferredFolder = std::move(preferred);
        request.finderTitle = std::move(title);
        request.within = std::move(within);
        request.options = options;
        index->searchPage(std::move(request), std::move(cancelled), [&answer](const FileNameRequest::Page& p) {
            ++answer.calls;
            answer.page = p;
        });
    }
};

TEST_F(SearchPage, LimitZeroAndAnEmptyQueryAnswerAtOnceEvenWhenCancelled)
{
    makeFile(at(QStringLiteral("a.txt")));
    startIndex();
    Answer zero;
    ask(zero, QStringLiteral("a"), 0, nullptr, std::nullopt, std::nullopt, [] { return true; });
    EXPECT_EQ(zero.calls, 1);
    EXPECT_TRUE(zero.page.results.empty());
    EXPECT_FALSE(zero.page.directory.has_value());
    Answer empty;
    ask(empty, QString());
    EXPECT_EQ(empty.calls, 1);
    // The same empty query with a folder, or with an option filter, searches.
    Answer inFolder;
    ask(inFolder, QString(), 20, std::make_shared<FileSearchFolder>(home));
    FileSearchOptions folders;
    folders.kinds.insert(FileSearchKind::folders);
    Answer filtered;
    ask(filtered, QString(), 20, nullptr, std::nullopt, std::nullopt, {}, folders);
    EXPECT_EQ(inFolder.calls, 0);
    EXPECT_EQ(filtered.calls, 0);
    settle(*index);
    EXPECT_EQ(inFolder.calls, 1);
    EXPECT_EQ(filtered.calls, 1);
}

TEST_F(SearchPage, NetworkLocationsOfflineOrBeingReadAnswerWithTheirStatus)
{
    startIndex();
    const FileSearchLocation unmounted{QUuid::createUuid(), QStringLiteral("/net/a"),
                                       FileSearchLocation::Share{QStringLiteral("nas"), QStringLiteral("a"), {}}};
    const FileSearchLocation reading{QUuid::createUuid(), QStringLiteral("/net/b"),
                                     FileSearchLocation::Share{QStringLiteral("nas"), QStringLiteral("b"), {}}};
    const FileSearchLocation failed{QUuid::createUuid(), QStringLiteral("/net/c"),
                                    FileSearchLocation::Share{QStringLiteral("nas"), QStringLiteral("c"), {}}};
    index->setNetworkStateForTesting(
        {{unmounted, std::nullopt}, {reading, QStringLiteral("/mnt/b")}, {failed, QStringLiteral("/mnt/c")}}, {}, {failed.id});
    const std::vector<std::pair<QString, FileNameRequest::DirectoryStatus>> cases = {
        {QStringLiteral("/net/a/x"), FileNameRequest::DirectoryStatus::offline},
        {QStringLiteral("/mnt/b"), FileNameRequest::DirectoryStatus::indexing},
        {QStringLiteral("/net/c"), FileNameRequest::DirectoryStatus::offline},
    };
    for (const auto& [folder, status] : cases) {
        Answer a;
        ask(a, QStringLiteral("x"), 20, std::make_shared<FileSearchFolder>(folder));
        settle(*index);
        EXPECT_EQ(a.calls, 1) << folder.toStdString();
        EXPECT_EQ(a.page.directory, status) << folder.toStdString();
    }
}

TEST_F(SearchPage, AFileJustCreatedOnTheDesktopIsFoundThroughItsLiveListing)
{
    makeFolder(at(QStringLiteral("Desktop")));
    startIndex({at(QStringLiteral("Desktop"))});
    makeFile(at(QStringLiteral("Desktop/invoice.txt")));
    Answer a;
    ask(a, QStringLiteral("invoice"));
    settle(*index);
    EXPECT_EQ(a.paths(), QStringList{at(QStringLiteral("Desktop/invoice.txt"))});
    EXPECT_TRUE(index->pendingRecentFolders().contains(at(QStringLiteral("Desktop"))));
    // Applying the folder's change takes it out of the listed folders.
    index->refresh(at(QStringLiteral("Desktop")));
    settle(*index);
    EXPECT_FALSE(index->pendingRecentFolders().contains(at(QStringLiteral("Desktop"))));
}

TEST_F(SearchPage, AFinderTitleNamesCandidateFoldersInTheSameCase)
{
    makeFolder(at(QStringLiteral("a/Reports")));
    makeFolder(at(QStringLiteral("b/reports")));
    startIndex();
    makeFile(at(QStringLiteral("a/Reports/q3.txt")));
    makeFile(at(QStringLiteral("b/reports/q3.txt")));
    Answer a;
    ask(a, QStringLiteral("q3"), 20, nullptr, std::nullopt, QStringLiteral("Reports"));
    settle(*index);
    // Only the folder whose name is the title exactly was listed live.
    EXPECT_EQ(a.paths(), QStringList{at(QStringLiteral("a/Reports/q3.txt"))});
    const auto snapshot = index->searchSnapshot();
    index->searchQueue().sync([&] {
        EXPECT_EQ(index->foldersWithFinderTitle(QStringLiteral("Reports"), snapshot, {}),
                  QStringList{at(QStringLiteral("a/Reports"))});
        // A title not cached yet is looked up key by key, asking before the first.
        EXPECT_TRUE(index->foldersWithFinderTitle(QStringLiteral("b"), snapshot, [] { return true; }).isEmpty());
        EXPECT_EQ(index->foldersWithFinderTitle(QStringLiteral("b"), snapshot, {}), QStringList{at(QStringLiteral("b"))});
    });
}

TEST_F(SearchPage, CancellingBeforeTheMainThreadDeliversSuppressesThePage)
{
    makeFile(at(QStringLiteral("plan.txt")));
    startIndex();
    std::atomic<bool> cancelled{false};
    Answer a;
    ask(a, QStringLiteral("plan"), 20, nullptr, std::nullopt, std::nullopt, [&] { return cancelled.load(); });
    index->searchQueue().sync([] {});  // the search ran; its page waits for the main thread
    cancelled = true;
    settle(*index);
    EXPECT_EQ(a.calls, 0);
    Answer b;
    ask(b, QStringLiteral("plan"));
    settle(*index);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(b.paths(), QStringList{at(QStringLiteral("plan.txt"))});
}

// The user's Desktop, Documents and Downloads are listed afresh at each search as the user's
// "user-dirs.dirs" names them then: a Desktop moved there while the index runs is the one listed.
TEST_F(SearchPage, TheRecentFoldersFollowTheUsersFoldersFile)
{
    const QString config = tmp.path() + QStringLiteral("/config");
    makeFolder(config);
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.toUtf8());
    ScopedEnvironment homeVariable("HOME", home.toUtf8());
    const auto userDirs = [&](const QByteArray& desktop) {
        QFile f(config + QStringLiteral("/user-dirs.dirs.new"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("XDG_DESKTOP_DIR=\"$HOME/" + desktop + "\"\n");
        f.close();
        QFile::remove(config + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(QFile::rename(config + QStringLiteral("/user-dirs.dirs.new"), config + QStringLiteral("/user-dirs.dirs")));
    };
    makeFolder(at(QStringLiteral("桌面")));
    makeFolder(at(QStringLiteral("Bureau")));
    userDirs("桌面");
    FileIndex::Options o;
    o.mainRoots = {home};
    o.currentRecentFolders = [] { return FileIndex::currentUserRecentFolders(); };
    o.mountedVolumes = [this] { return volumes; };
    index = FileIndex::create(std::move(o));
    index->start();
    settle(*index);

    makeFile(at(QStringLiteral("桌面/invoice.txt")));
    Answer before;
    ask(before, QStringLiteral("invoice"));
    settle(*index);
    EXPECT_EQ(before.paths(), QStringList{at(QStringLiteral("桌面/invoice.txt"))});

    userDirs("Bureau");
    makeFile(at(QStringLiteral("Bureau/invoice 2.txt")));
    Answer after;
    ask(after, QStringLiteral("invoice"));
    settle(*index);
    EXPECT_TRUE(after.paths().contains(at(QStringLiteral("Bureau/invoice 2.txt"))))
        << after.paths().join(QLatin1Char(' ')).toStdString();
}

}  // namespace
