#include "Base/Scheduler.h"
#include "ClipboardSync/SyncFileRegistry.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

using ExportError = SyncFileRegistry::ExportError;

QUuid registryTransfer(int n) { return QUuid(QStringLiteral("10000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))); }

void makeFile(const QString& path, qint64 size = 1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    // Sparse: the size is set, no data is written.
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

QList<QUrl> urls(const QStringList& paths)
{
    QList<QUrl> list;
    for (const QString& path : paths) list.append(QUrl::fromLocalFile(path));
    return list;
}

QStringList relativePaths(const SharedFileBatch& batch)
{
    QStringList paths;
    for (const SharedFileEntry& entry : batch.entries) paths.append(entry.relativePath);
    return paths;
}

}  // namespace

TEST(SyncFileRegistry, ASelectionWithNothingToShareIsRefused)
{
    TempFolder temp;
    makeFile(temp.file(QStringLiteral("target.txt")));
    ASSERT_TRUE(QFile::link(temp.file(QStringLiteral("target.txt")), temp.file(QStringLiteral("link.txt"))));
    ASSERT_TRUE(QFile::link(temp.path(), temp.file(QStringLiteral("folder-link"))));
    const std::vector<std::pair<const char*, QList<QUrl>>> cases{
        {"nothing", {}},
        {"only links", urls({temp.file(QStringLiteral("link.txt")), temp.file(QStringLiteral("folder-link"))})},
        {"missing files", urls({temp.file(QStringLiteral("gone.txt"))})},
        {"URLs that are not files", {QUrl(QStringLiteral("https://example.com/a.txt")), QUrl(QStringLiteral("a.txt")), QUrl()}},
    };
    SyncFileRegistry registry;
    for (const auto& [what, selection] : cases) {
        const auto result = registry.registerURLs(selection, registryTransfer(1));
        ASSERT_FALSE(result) << what;
        EXPECT_EQ(result.error(), ExportError::emptySelection) << what;
    }
    EXPECT_EQ(registry.fileURL(registryTransfer(1), 0), std::nullopt);
}

TEST(SyncFileRegistry, ListsFoldersWithHiddenItemsBundlesAsOneItemAndNoLinks)
{
    TempFolder temp;
    const QString photos = temp.file(QStringLiteral("Photos"));
    makeFile(photos + QStringLiteral("/2024/a.jpg"), 5);
    makeFile(photos + QStringLiteral("/.hidden"), 2);
    makeFile(photos + QStringLiteral("/Tool.app/Contents/Info.plist"), 100);
    makeFile(photos + QStringLiteral("/Tool.app/Contents/MacOS/Tool"), 100);
    makeFile(photos + QStringLiteral("/Plain.app/inside.txt"), 3);  // no Info.plist: an ordinary folder
    makeFile(temp.file(QStringLiteral("outside/big.bin")), 1000);
    ASSERT_TRUE(QFile::link(temp.file(QStringLiteral("outside/big.bin")), photos + QStringLiteral("/link.bin")));
    ASSERT_TRUE(QFile::link(temp.file(QStringLiteral("outside")), photos + QStringLiteral("/outside")));
    makeFile(temp.file(QStringLiteral("notes?.txt")), 7);

    FakeScheduler clock;
    SyncFileRegistry registry(clock);
    const auto result = registry.registerURLs({QUrl::fromLocalFile(photos + QStringLiteral("/./2024/..")),
                                               QUrl::fromLocalFile(temp.file(QStringLiteral("notes?.txt")))},
                                              registryTransfer(1));
    ASSERT_TRUE(result);
    const SharedFileBatch& batch = result.value();

    QStringList paths = relativePaths(batch);
    EXPECT_EQ(paths.first(), QStringLiteral("Photos"));
    EXPECT_EQ(paths.last(), QStringLiteral("notes_.txt"));
    // A folder comes before what it holds.
    EXPECT_LT(paths.indexOf(QStringLiteral("Photos/2024")), paths.indexOf(QStringLiteral("Photos/2024/a.jpg")));
    paths.sort();
    EXPECT_EQ(paths, (QStringList{QStringLiteral("Photos"), QStringLiteral("Photos/.hidden"), QStringLiteral("Photos/2024"),
                                  QStringLiteral("Photos/2024/a.jpg"), QStringLiteral("Photos/Plain.app"),
                                  QStringLiteral("Photos/Plain.app/inside.txt"), QStringLiteral("Photos/Tool.app"),
                                  QStringLiteral("notes_.txt")}));
    EXPECT_EQ(batch.totalBytes, 5 + 2 + 3 + 7);
    EXPECT_EQ(batch.createdAt, clock.wallNow());
    for (const SharedFileEntry& entry : batch.entries) {
        SCOPED_TRACE(entry.relativePath.toStdString());
        EXPECT_EQ(batch.entries[std::size_t(entry.index)], entry);
        const QFileInfo info(registry.fileURL(registryTransfer(1), entry.index).value().toLocalFile());
        EXPECT_EQ(entry.isDirectory, info.isDir());
        EXPECT_EQ(entry.size, entry.isDirectory ? 0 : info.size());
        EXPECT_EQ(info.absoluteFilePath().mid(temp.path().size() + 1).replace(QStringLiteral("notes?"), QStringLiteral("notes_")),
                  entry.relativePath);
    }
    EXPECT_EQ(registry.fileURL(registryTransfer(1), std::int64_t(batch.entries.size())), std::nullopt);
    EXPECT_EQ(registry.fileURL(registryTransfer(1), -1), std::nullopt);
}

TEST(SyncFileRegistry, TopLevelNamesAreCleanedAndMadeUnique)
{
    TempFolder temp;
    auto made = [&](const QString& relative, bool folder = false) {
        const QString path = temp.file(relative);
        if (folder)
            QDir().mkpath(path);
        else
            makeFile(path);
        return path;
    };
    const std::vector<std::pair<QStringList, QStringList>> cases{
        {{made("1/a.txt"), made("2/a.txt"), made("3/a.txt")},
         {QStringLiteral("a.txt"), QStringLiteral("a (2).txt"), QStringLiteral("a (3).txt")}},
        {{made("1/report.pdf"), made("1/report (2).pdf"), made("2/report.pdf")},
         {QStringLiteral("report.pdf"), QStringLiteral("report (2).pdf"), QStringLiteral("report (3).pdf")}},
        {{made("1/Notes", true), made("2/Notes", true), made("3/Notes", true)},
         {QStringLiteral("Notes"), QStringLiteral("Notes (2)"), QStringLiteral("Notes (3)")}},
        {{made(". . ."), made("4/. . ."), made("a*b.txt."), made("5/. .")},
         {QStringLiteral("file"), QStringLiteral("file (2)"), QStringLiteral("a_b.txt"), QStringLiteral("file (3)")}},
        {{made("1/.profile"), made("2/.profile")}, {QStringLiteral(".profile"), QStringLiteral(".profile (2)")}},
    };
    SyncFileRegistry registry;
    for (const auto& [paths, names] : cases) {
        const auto result = registry.registerURLs(urls(paths), registryTransfer(1));
        ASSERT_TRUE(result);
        EXPECT_EQ(relativePaths(result.value()), names);
    }
}

TEST(SyncFileRegistry, ModificationTimesAndSizesFollowWhatCanBeRead)
{
    TempFolder temp;
    makeFile(temp.file(QStringLiteral("unsized")), 10);
    makeFile(temp.file(QStringLiteral("undated")), 10);
    makeFile(temp.file(QStringLiteral("early")), 10);
    makeFile(temp.file(QStringLiteral("late")), 10);
    makeFile(temp.file(QStringLiteral("negative")), 10);
    FakeScheduler clock(WallTime(std::chrono::milliseconds(1'700'000'000'123)));
    auto at = [](std::int64_t ns) {
        return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(ns)));
    };
    const std::map<QString, SyncFileRegistry::ItemProperties> fakes{
        {QStringLiteral("unsized"), {false, false, std::nullopt, at(1'000'000)}},
        {QStringLiteral("undated"), {false, false, 10, std::nullopt}},
        {QStringLiteral("early"), {false, false, 10, at(2'499'999)}},
        {QStringLiteral("late"), {false, false, 10, at(2'500'000)}},
        {QStringLiteral("negative"), {false, false, -5, at(-1'500'000)}},
    };
    SyncFileRegistry registry(clock, [&](const QString& path) -> std::optional<SyncFileRegistry::ItemProperties> {
        return fakes.at(QFileInfo(path).fileName());
    });
    const auto result = registry.registerURLs(
        urls({temp.file(QStringLiteral("unsized")), temp.file(QStringLiteral("undated")), temp.file(QStringLiteral("early")),
              temp.file(QStringLiteral("late")), temp.file(QStringLiteral("negative"))}),
        registryTransfer(1));
    ASSERT_TRUE(result);
    const auto& e = result.value().entries;
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].size, 0);
    EXPECT_EQ(e[0].modifiedMs, 1);
    EXPECT_EQ(e[1].modifiedMs, 1'700'000'000'123);
    EXPECT_EQ(e[2].modifiedMs, 2);
    EXPECT_EQ(e[3].modifiedMs, 3);
    EXPECT_EQ(e[4].modifiedMs, -2);
    EXPECT_EQ(e[4].size, 0);
    EXPECT_EQ(result.value().totalBytes, 30);
}

TEST(SyncFileRegistry, TheEntryLimitCountsFoldersAndStopsAtTheFirstEntryPastIt)
{
    TempFolder temp;
    const QString folder = temp.file(QStringLiteral("many"));
    QDir().mkpath(folder);
    for (int i = 0; i < SyncFileRegistry::maxEntries - 1; ++i) makeFile(folder + QStringLiteral("/%1").arg(i), 0);
    makeFile(temp.file(QStringLiteral("one-more")), 0);

    SyncFileRegistry registry;
    const auto exact = registry.registerURLs(urls({folder}), registryTransfer(1));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact.value().entries.size(), std::size_t(SyncFileRegistry::maxEntries));

    const auto over = registry.registerURLs(urls({folder, temp.file(QStringLiteral("one-more"))}), registryTransfer(2));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), ExportError::tooManyEntries);
    EXPECT_EQ(registry.fileURL(registryTransfer(2), 0), std::nullopt);
    EXPECT_TRUE(registry.fileURL(registryTransfer(1), 0));
}

TEST(SyncFileRegistry, TheSizeLimitAcceptsExactlyTwentyGibibytes)
{
    TempFolder temp;
    const QString big = temp.file(QStringLiteral("Big"));
    makeFile(big + QStringLiteral("/half-1.bin"), SyncFileRegistry::maxTotalBytes / 2);
    makeFile(big + QStringLiteral("/half-2.bin"), SyncFileRegistry::maxTotalBytes / 2);
    makeFile(temp.file(QStringLiteral("one.byte")), 1);

    SyncFileRegistry registry;
    const auto exact = registry.registerURLs(urls({big}), registryTransfer(1));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact.value().totalBytes, SyncFileRegistry::maxTotalBytes);

    const auto over = registry.registerURLs(urls({temp.file(QStringLiteral("one.byte")), big}), registryTransfer(2));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), ExportError::totalSizeExceeded);
    EXPECT_EQ(registry.fileURL(registryTransfer(2), 0), std::nullopt);
}

TEST(SyncFileRegistry, KeepsTheNewest32Registrations)
{
    TempFolder temp;
    makeFile(temp.file(QStringLiteral("a.txt")));
    makeFile(temp.file(QStringLiteral("b.txt")));
    SyncFileRegistry registry;
    for (int i = 1; i <= 33; ++i)
        ASSERT_TRUE(registry.registerURLs(urls({temp.file(QStringLiteral("a.txt"))}), registryTransfer(i)));
    EXPECT_EQ(registry.fileURL(registryTransfer(1), 0), std::nullopt);
    EXPECT_EQ(registry.fileURL(registryTransfer(2), 0), QUrl::fromLocalFile(temp.file(QStringLiteral("a.txt"))));
    EXPECT_TRUE(registry.fileURL(registryTransfer(33), 0));

    // Registering under a kept id again replaces its batch and keeps its place.
    ASSERT_TRUE(registry.registerURLs(urls({temp.file(QStringLiteral("b.txt"))}), registryTransfer(2)));
    EXPECT_EQ(registry.fileURL(registryTransfer(2), 0), QUrl::fromLocalFile(temp.file(QStringLiteral("b.txt"))));
    ASSERT_TRUE(registry.registerURLs(urls({temp.file(QStringLiteral("a.txt"))}), registryTransfer(34)));
    EXPECT_EQ(registry.fileURL(registryTransfer(2), 0), std::nullopt);
    EXPECT_TRUE(registry.fileURL(registryTransfer(3), 0));
}

TEST(SyncFileRegistry, RegistersAndAnswersFromSeveralThreadsAtOnce)
{
    TempFolder temp;
    for (int i = 0; i < 20; ++i) makeFile(temp.file(QStringLiteral("d/%1.txt").arg(i)));
    SyncFileRegistry registry;
    std::atomic<bool> wrongAnswer{false};
    auto registering = [&](int first) {
        for (int i = first; i < first + 40; ++i) {
            const auto batch = registry.registerURLs(urls({temp.file(QStringLiteral("d"))}), registryTransfer(i));
            if (!batch || batch.value().entries.size() != 21u) wrongAnswer = true;
        }
    };
    auto lookingUp = [&] {
        for (int round = 0; round < 200; ++round)
            for (int i = 0; i < 80; ++i)
                if (const auto url = registry.fileURL(registryTransfer(i), 0);
                    url && *url != QUrl::fromLocalFile(temp.file(QStringLiteral("d"))))
                    wrongAnswer = true;
    };
    std::thread a(registering, 0);
    std::thread b(registering, 40);
    std::thread c(lookingUp);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(wrongAnswer);
    int answered = 0;
    for (int i = 0; i < 80; ++i) answered += registry.fileURL(registryTransfer(i), 20) ? 1 : 0;
    EXPECT_EQ(answered, SyncFileRegistry::keptBatches);
}
