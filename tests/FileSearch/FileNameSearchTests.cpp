#include "Base/ParallelFor.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/FileSearchFolder.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "FileSearch/Index/NameGrams.h"
#include "FileSearch/Search/FileNameSearch.h"
#include "FileSearchFixtures.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimHost.h"
#include "support/TempFolder.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

using namespace FileSearchFixtures;

namespace {

// Every folder under `root` read into a folder table.
IndexedFolders readTree(const QString& root)
{
    QHash<QString, FolderEntries> folders;
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        std::optional<FileSearchDirectory> d = FileSearchDirectory::read(folder, false, [] { return false; });
        if (!d) continue;
        folders.insert(folder, d->entries);
        pending << d->subfolders;
    }
    return IndexedFolders(folders);
}

std::vector<QString> names(const std::vector<FileSearchResult>& rows)
{
    std::vector<QString> out;
    for (const FileSearchResult& r : rows) out.push_back(r.name);
    return out;
}

// A generated index: `count` names spread over folders of 100.
IndexedFolders generated(int count)
{
    QHash<QString, FolderEntries> folders;
    for (int start = 0; start < count; start += 100) {
        FolderEntries t;
        for (int i = start; i < std::min(count, start + 100); ++i) {
            const QString name = QStringLiteral("%1 %2.txt")
                                     .arg(i % 7 == 0 ? QStringLiteral("report") : QStringLiteral("notes"))
                                     .arg(i);
            t.items.append(t.store(name, 0));
            ++t.count;
        }
        folders.insert(QStringLiteral("/gen/f%1").arg(start / 100), t);
    }
    return IndexedFolders(folders);
}

std::vector<FileSearchResult> bruteForcePage(const FileNameSearch& s, const IndexedFolders& index);

class FileNameSearchTest : public testing::Test {
protected:
    SimHost::Scope host;
    TempFolder tmp;
    QString root;

    void SetUp() override
    {
        root = tmp.path();
        host->simFileManager().setHomeDirectory(QStringLiteral("/nonexistent-home"));
        makeFile(root + QStringLiteral("/rep.txt"));
        makeFile(root + QStringLiteral("/docs/report.pdf"));
        makeFile(root + QStringLiteral("/docs/b.txt"));
        makeFile(root + QStringLiteral("/docs/a.txt"));
        makeFolder(root + QStringLiteral("/docs/zeta"));
        makeFolder(root + QStringLiteral("/docs/Alpha"));
        makeFile(root + QStringLiteral("/sub/deep/annual report.md"));
        makeFile(root + QStringLiteral("/sub/抱告.txt"));
    }

    FileNameSearch search(const QString& text, int limit = 60)
    {
        FileNameSearch s;
        s.query = FileMatcher::Query(text);
        s.limit = limit;
        return s;
    }
    static auto never()
    {
        return [] { return false; };
    }
    // Types `text` key by key over `index`, each key narrowed to the folders the key before
    // selected: every key's page is that of every name scored.
    void expectEveryKeyScoresEveryName(const IndexedFolders& index, const QString& text)
    {
        std::shared_ptr<const FileNameSearch::FolderSelection> last;
        for (qsizetype n = 1; n <= text.size(); ++n) {
            FileNameSearch s = search(text.left(n), 7);
            s.narrowTo = last;
            s.selected = &last;
            const auto page = s.run(index, never());
            ASSERT_TRUE(page) << text.left(n).toStdString();
            EXPECT_EQ(page->results, bruteForcePage(s, index)) << text.left(n).toStdString();
        }
    }
    // The pages of a search with as many workers as it may take, and with one.
    static std::pair<std::optional<FileNameSearch::Page>, std::optional<FileNameSearch::Page>>
    parallelAndSingle(const FileNameSearch& s, const IndexedFolders& index)
    {
        FileNameSearch::workerCap = 8;
        std::optional<FileNameSearch::Page> parallel = s.run(index, never());
        FileNameSearch::workerCap = 1;
        std::optional<FileNameSearch::Page> single = s.run(index, never());
        FileNameSearch::workerCap = 8;
        return {std::move(parallel), std::move(single)};
    }
};

TEST_F(FileNameSearchTest, WholeIndexSearchRanksMatches)
{
    const IndexedFolders index = readTree(root);
    const auto page = search(QStringLiteral("rep")).run(index, never());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->directory);
    EXPECT_EQ(names(page->results), (std::vector<QString>{QStringLiteral("rep.txt"), QStringLiteral("report.pdf"),
                                                          QStringLiteral("annual report.md")}));
    EXPECT_EQ(page->results[0].path, root + QStringLiteral("/rep.txt"));

    // Two words: the folder words count for a word that only the path holds.
    const auto both = search(QStringLiteral("docs report")).run(index, never());
    ASSERT_TRUE(both);
    ASSERT_EQ(both->results.size(), 1u);
    EXPECT_EQ(both->results[0].name, QStringLiteral("report.pdf"));
}

TEST_F(FileNameSearchTest, TypedPathsListAndMatchFolders)
{
    makeFile(root + QStringLiteral("/docs/a.txt.old"));
    const IndexedFolders index = readTree(root);
    // A path ending in "/" lists the folder: folders first, then files, each by name.
    const auto listing = search(root + QStringLiteral("/docs/")).run(index, never());
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->directory, FileNameSearch::DirectoryStatus::listing);
    EXPECT_EQ(names(listing->results),
              (std::vector<QString>{QStringLiteral("Alpha"), QStringLiteral("zeta"), QStringLiteral("a.txt"),
                                    QStringLiteral("a.txt.old"), QStringLiteral("b.txt"), QStringLiteral("report.pdf")}));
    EXPECT_EQ(listing->results[0].score, 1.0);
    EXPECT_EQ(listing->results[2].score, 0.0);

    // A typed path that exists comes first with score 1,000 and its duplicate goes; the limit holds.
    const auto typed = search(root + QStringLiteral("/docs/a.txt"), 2).run(index, never());
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->directory, FileNameSearch::DirectoryStatus::listing);
    ASSERT_EQ(typed->results.size(), 2u);
    EXPECT_EQ(typed->results[0].path, root + QStringLiteral("/docs/a.txt"));
    EXPECT_EQ(typed->results[0].score, 1000);
    EXPECT_EQ(typed->results[1].name, QStringLiteral("a.txt.old"));
    EXPECT_EQ(names(search(root + QStringLiteral("/docs/a.txt"), 1).run(index, never())->results),
              std::vector<QString>{QStringLiteral("a.txt")});

    // A folder the index does not hold is read live.
    makeFile(root + QStringLiteral("/later/new.txt"));
    const auto live = search(root + QStringLiteral("/later/")).run(index, never());
    ASSERT_TRUE(live);
    EXPECT_EQ(names(live->results), std::vector<QString>{QStringLiteral("new.txt")});

    // A folder that does not exist: the whole index is searched for the last component.
    const auto missing = search(root + QStringLiteral("/missing/report")).run(index, never());
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->directory);
    EXPECT_EQ(names(missing->results), (std::vector<QString>{QStringLiteral("report.pdf"), QStringLiteral("annual report.md")}));
    // …and a listing of a missing folder is unavailable.
    const auto missingListing = search(root + QStringLiteral("/missing/")).run(index, never());
    ASSERT_TRUE(missingListing);
    EXPECT_EQ(missingListing->directory, FileNameSearch::DirectoryStatus::unavailable);
    EXPECT_TRUE(missingListing->results.empty());
}

TEST_F(FileNameSearchTest, ScopesListWalkAndReport)
{
    const IndexedFolders none;
    QStringList failing;
    auto scoped = [&](const QString& text, const QString& scope) {
        FileNameSearch s = search(text);
        s.within = std::make_shared<FileSearchFolder>(scope,
                                                      [&failing](const QString& path, const FileSearchDirectory::Cancelled& c) {
                                                          if (failing.contains(path)) return std::optional<FileSearchDirectory>();
                                                          return FileSearchDirectory::read(path, false, c);
                                                      });
        return s;
    };
    // The empty query lists the scope.
    const auto listing = scoped(QString(), root + QStringLiteral("/docs")).run(none, never());
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->directory, FileNameSearch::DirectoryStatus::listing);
    EXPECT_EQ(listing->results.size(), 5u);  // Alpha, zeta, a.txt, b.txt, report.pdf

    // With the recursive option it walks the scope instead.
    FileNameSearch recursive = scoped(QString(), root);
    recursive.options.recursive = true;
    const auto walk = recursive.run(none, never());
    ASSERT_TRUE(walk);
    EXPECT_FALSE(walk->directory);
    EXPECT_EQ(walk->results.size(), 11u);  // every entry below the scope

    // A kind filter walks too and keeps only that kind.
    FileSearchOptions pdfs;
    pdfs.kinds = {FileSearchKind::pdf};
    FileNameSearch kind = scoped(QString(), root);
    kind.options = pdfs;
    const auto onlyPdf = kind.run(none, never());
    ASSERT_TRUE(onlyPdf);
    EXPECT_EQ(names(onlyPdf->results), std::vector<QString>{QStringLiteral("report.pdf")});

    // A subfolder that cannot be read: the others' matches, and partial.
    failing = QStringList{root + QStringLiteral("/sub/deep")};
    const auto partial = scoped(QStringLiteral("re"), root).run(none, never());
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->directory, FileNameSearch::DirectoryStatus::partial);
    EXPECT_EQ(names(partial->results), (std::vector<QString>{QStringLiteral("rep.txt"), QStringLiteral("report.pdf")}));

    // The scope itself cannot be read.
    failing = QStringList{root};
    const auto unreadable = scoped(QStringLiteral("re"), root).run(none, never());
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->directory, FileNameSearch::DirectoryStatus::unavailable);
    failing.clear();

    // A typed folder outside the scope.
    const auto outside = scoped(root + QStringLiteral("/sub/x"), root + QStringLiteral("/docs")).run(none, never());
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->directory, FileNameSearch::DirectoryStatus::outsideFolder);
    EXPECT_TRUE(outside->results.empty());

    // A scope that is gone.
    const auto gone = scoped(QStringLiteral("x"), root + QStringLiteral("/gone")).run(none, never());
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->directory, FileNameSearch::DirectoryStatus::unavailable);
}

TEST_F(FileNameSearchTest, HomophoneRetry)
{
    const IndexedFolders index = readTree(root);
    const auto page = search(QStringLiteral("报告")).run(index, never());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->results.size(), 1u);
    EXPECT_EQ(page->results[0].name, QStringLiteral("抱告.txt"));
    EXPECT_TRUE(page->results[0].isHomophone);
    // No match either way: the empty second page.
    const auto nothing = search(QStringLiteral("天气")).run(index, never());
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->results.empty());
    // A direct match is no homophone.
    EXPECT_FALSE(search(QStringLiteral("抱告")).run(index, never())->results.at(0).isHomophone);
}

TEST_F(FileNameSearchTest, ParallelAndSingleWorkerPagesAgree)
{
    const IndexedFolders small = generated(16383);
    const IndexedFolders large = generated(16384);
    EXPECT_EQ(FileNameSearch::workerCount({&small}), 1);
    EXPECT_EQ(FileNameSearch::workerCount({&large}), std::min(ParallelFor::activeProcessorCount(), 8));
    EXPECT_EQ(FileNameSearch::workerCount({&small, &large}), FileNameSearch::workerCount({&large}));

    for (const char* text : {"report", "notes 1", "report 16380", "notes 1 f2", "gen 14 report"}) {
        const FileNameSearch s = search(QString::fromUtf8(text), 25);
        const auto page = s.run(large, never());
        ASSERT_TRUE(page);
        // The single-worker page: one collector over every folder.
        BestFileResults one(25, false, FileSearchOrder::relevance);
        for (const auto& [path, entries] : large) s.match(entries, path, one, false, std::nullopt, 0, never());
        EXPECT_EQ(page->results, s.finish(one, true, std::nullopt)) << text;
        EXPECT_FALSE(page->results.empty());
    }
}

// Run under ThreadSanitizer (the tsan preset) this shows the workers share nothing writable.
TEST_F(FileNameSearchTest, ManyWorkersOverALargeIndexGiveTheSingleWorkerPage)
{
    const IndexedFolders index = generated(200000);
    for (const char* text : {"report", "notes 19", "report 1400", "notes 19 f1", "gen 14 report"}) {
        const FileNameSearch s = search(QString::fromUtf8(text));
        const auto [parallel, single] = parallelAndSingle(s, index);
        ASSERT_TRUE(parallel && single);
        EXPECT_FALSE(parallel->results.empty());
        EXPECT_EQ(*parallel, *single) << text;
    }
}

// Folder words are compared composed and lower-cased, whatever the path's length and characters.
TEST_F(FileNameSearchTest, FolderWordsHoldWordsComposedAndLowerCased)
{
    struct Case {
        const char* folder;
        const char* word;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"/Users/Me/Work/Annual-REPORTS/2024", "reports", true},
        {"/Users/Me/Work/Annual-REPORTS/2024", "annual-r", true},
        // Numbers, in either piece of a key and never across a "/".
        {"/Users/Me/Work/Annual-REPORTS/2024", "2024", true},
        {"/Users/Me/2024 报告/x", "2024", true},
        {"/2024/Me/x", "2024", true},
        {"/a/20/24", "2024", false},
        {"/a/20/24", "24", true},
        {"/home/me/报告/Q3 Plans", "q3 plan", true},
        {"/home/me/报告/Q3 Plans", "报告/q", true},
        {"/home/me/报告/Q3 Plans", "报告s", false},
        {"/home/me/抱", "报", false},
        {"/home/me/Cafe\xCC\x81 Notes/x", "café notes", true},  // e + U+0301 composes
        {"/home/me/\xE2\x84\xAA", "k", true},  // the Kelvin sign lower-cases to k
        {"/home/ME/ÉCOLE/documents", "école", true},
        {"/a/bZ", "bz", true},
        {"/a/b", "ab", false},
        {"/home/me/\xE4\xB8\x80\xE4\xB8\x80x", "一x", true},
        {"/x/\xE6\x88\x80一", "b", false},  // U+6200 U+4E00: the bytes of "b" straddle the two
        // Capitals, ideographs and a character the key cannot tell on either side of sixteen bytes.
        {"/ABCDEFGHIJKLMNOP", "nop", true},
        {"/abcdefghijklmnOPQR/s", "opqr", true},
        {"/abcdefghijklmn报告Q", "n报告q", true},
        {"/abcdefghijklmnop\xE2\x84\xAA", "pk", true},
        {"/ABCDEFGHIJKLMNOPQRSTUVWXYZ012345/x", "z012", true},
        {"/ABCDEFGHIJKLMNOP/QRSTUVWXYZ", "pq", false},
    };
    for (const Case& c : cases) {
        const QString folder = QString::fromUtf8(c.folder);
        const FileMatcher::Term word(QString::fromUtf8(c.word));
        EXPECT_EQ(FileNameSearch::wordsInFolder(folder, word), c.holds) << c.folder << " / " << c.word;
        // Long paths take the same answers.
        const QString longer = QStringLiteral("/Volumes/Some Long Prefix Of Folders") + folder;
        EXPECT_EQ(FileNameSearch::wordsInFolder(longer, word), c.holds) << c.folder << " / " << c.word;
        // A search of the whole index reads them from the table's key: a name that holds the
        // other word is found when the folder words hold this one.
        if (QString::fromUtf8(c.word).contains(QLatin1Char('/'))) continue;
        for (const QString& path : {folder, longer}) {
            FolderEntries t;
            t.items.append(t.store(QStringLiteral("zq.txt"), 0));
            t.count = 1;
            const IndexedFolders index(QHash<QString, FolderEntries>{{path, t}});
            const auto page = search(QString::fromUtf8(c.word) + QStringLiteral(" zq")).run(index, never());
            ASSERT_TRUE(page);
            EXPECT_EQ(!page->results.empty(), c.holds) << c.folder << " / " << c.word;
            if (!page->results.empty()) {
                EXPECT_EQ(page->results[0].path, path + QStringLiteral("/zq.txt"));
            }
            // With its ancestors stored, the folder's key and its children's keep only what they
            // add to an ancestor's: the paths read from the two pieces give the same answers, the
            // second child's from the front its sibling lowered.
            QHash<QString, FolderEntries> tree{{path, t}, {path + QStringLiteral("/c1"), t}, {path + QStringLiteral("/c2"), t}};
            FolderEntries other;
            other.items.append(other.store(QStringLiteral("other.txt"), 0));
            other.count = 1;
            for (QString up = path; up.lastIndexOf(QLatin1Char('/')) > 0;) {
                up.truncate(up.lastIndexOf(QLatin1Char('/')));
                tree.insert(up, other);
            }
            const IndexedFolders nested(tree);
            const auto nestedPage = search(QString::fromUtf8(c.word) + QStringLiteral(" zq")).run(nested, never());
            ASSERT_TRUE(nestedPage);
            EXPECT_EQ(nestedPage->results.size(), c.holds ? 3u : 0u) << c.folder << " / " << c.word;
        }
    }
}

// Folders under different parents each read their own parent's path, however many of them one
// search meets: a word that only one parent's name holds finds the rows under that parent alone.
TEST_F(FileNameSearchTest, FoldersReadTheirOwnParentsPaths)
{
    FolderEntries t;
    t.items.append(t.store(QStringLiteral("zq.txt"), 0));
    t.count = 1;
    FolderEntries other;
    other.items.append(other.store(QStringLiteral("other.txt"), 0));
    other.count = 1;
    QHash<QString, FolderEntries> tree;
    const QStringList parents{QStringLiteral("/Alpha"), QStringLiteral("/Bword"), QStringLiteral("/Gamma"),
                              QStringLiteral("/Delta")};
    for (const QString& parent : parents) {
        tree.insert(parent, other);
        for (int i = 0; i < 3; ++i) tree.insert(parent + QStringLiteral("/child%1").arg(i), t);
    }
    const IndexedFolders index(tree);
    for (const QString& parent : parents) {
        const auto page = search(parent.mid(1).toLower() + QStringLiteral(" zq")).run(index, never());
        ASSERT_TRUE(page);
        ASSERT_EQ(page->results.size(), 3u) << parent.toStdString();
        for (const FileSearchResult& r : page->results)
            EXPECT_TRUE(r.path.startsWith(parent + QLatin1Char('/'))) << r.path.toStdString();
    }
}

// A name inside a folder whose name begins with a dot ranks below the same name elsewhere, also
// where the dot folder's key keeps only what it adds to the root's.
TEST_F(FileNameSearchTest, NamesInDotFoldersRankBelowTheirEquals)
{
    FolderEntries t;
    t.items.append(t.store(QStringLiteral("zqreport.txt"), 0));
    t.count = 1;
    for (const QString& parent : {QStringLiteral("/"), QStringLiteral("/home/me")}) {
        const QString dotted = (parent == QStringLiteral("/") ? QString() : parent) + QStringLiteral("/.cache");
        const QString plain = (parent == QStringLiteral("/") ? QString() : parent) + QStringLiteral("/cache");
        const IndexedFolders index(QHash<QString, FolderEntries>{{parent, FolderEntries()}, {dotted, t}, {plain, t}});
        const auto page = search(QStringLiteral("zqreport")).run(index, never());
        ASSERT_TRUE(page);
        ASSERT_EQ(page->results.size(), 2u) << parent.toStdString();
        EXPECT_EQ(page->results[0].path, plain + QStringLiteral("/zqreport.txt"));
        EXPECT_GT(page->results[0].score, page->results[1].score) << parent.toStdString();
    }
}

// A mixed index in the manner of a home folder: English and Chinese words, upper case, hidden
// names, folders, bundles with display names, paths whose folder names hold query words. A few
// folders also hold words found nowhere else, in a name, in a display name only, in a name's
// pinyin only, in the folder's path only or as a path query's name term, so that a search passes
// over most folders.
IndexedFolders mixedIndex(int folderCount, bool withBundles = true)
{
    const QStringList words = {QStringLiteral("report"), QStringLiteral("Annual"), QStringLiteral("portal"),
                               QStringLiteral("export"), QStringLiteral("notes"),  QStringLiteral("plan"),
                               QStringLiteral("中文"),   QStringLiteral("报告"),   QStringLiteral("会议"),
                               QStringLiteral("draft"),  QStringLiteral("docs"),   QStringLiteral("r")};
    const QStringList separators = {QStringLiteral(" "), QStringLiteral("_"), QStringLiteral("-"), QString()};
    const QStringList extensions = {QStringLiteral(".pdf"), QStringLiteral(".txt"), QStringLiteral(".md"), QString()};
    QRandomGenerator random(2026);
    auto pick = [&](const QStringList& list) { return list.at(int(random.bounded(qint64(list.size())))); };
    QHash<QString, FolderEntries> folders;
    for (int f = 0; f < folderCount; ++f) {
        QString path = QStringLiteral("/gen");
        const int depth = 1 + int(random.bounded(6));
        for (int d = 0; d < depth; ++d)
            path += QLatin1Char('/') + (random.bounded(4) == 0 ? QStringLiteral(".") : QString()) + pick(words);
        path += QStringLiteral("-%1").arg(f);
        FolderEntries t;
        for (int i = 0; i < 60; ++i) {
            QString name;
            const int count = 1 + int(random.bounded(3));
            for (int w = 0; w < count; ++w) name += (w > 0 ? pick(separators) : QString()) + pick(words);
            if (random.bounded(3) == 0) name += QStringLiteral(" %1").arg(i);
            const int kind = int(random.bounded(100));
            if (kind < 3) {
                t.items.append(t.store(name, FolderEntries::folder | FolderEntries::scanned));
            } else if (kind < 5 && withBundles) {
                t.items.append(t.store(name + QStringLiteral(".app"),
                                       FolderEntries::folder | FolderEntries::package | FolderEntries::aliased));
                t.items.append(t.store(pick(words) + QStringLiteral(" 应用"), FolderEntries::alias));
            } else {
                if (random.bounded(20) == 0) name.prepend(QLatin1Char('.'));
                t.items.append(t.store(name + pick(extensions), 0));
            }
            ++t.count;
        }
        QRandomGenerator rare{quint32(f)};
        switch (rare.bounded(24)) {
        case 0:
            t.items.append(t.store(QStringLiteral("QZV Marker %1.txt").arg(f), 0));
            ++t.count;
            break;
        case 1:
            t.items.append(t.store(QStringLiteral("旅游 Notes.md"), 0));
            ++t.count;
            break;  // lǚ you: "lv"
        case 2:
            t.items.append(
                t.store(QStringLiteral("Tool.app"), FolderEntries::folder | FolderEntries::package | FolderEntries::aliased));
            t.items.append(t.store(QStringLiteral("Zebra 斑马"), FolderEntries::alias));
            ++t.count;
            break;
        case 3: path += QStringLiteral("/Qzvfolder"); break;
        // A component that only the query's own lower-casing folds (not ASCII, no ideograph).
        case 4: path += QStringLiteral("/Äpfel"); break;
        // A name that holds a path query's words as one name term ("qzv/marker").
        case 5:
            t.items.append(t.store(QStringLiteral("Qzv:Marker %1.md").arg(f), 0));
            ++t.count;
            break;
        // Digits spaced apart, which only the name's syllables join ("35" of "会议 3 5").
        case 6:
            t.items.append(t.store(QStringLiteral("会议 %1 %2.txt").arg(f % 10).arg(f % 7), 0));
            ++t.count;
            break;
        default: break;
        }
        folders.insert(path, t);
    }
    return IndexedFolders(folders);
}

// The same folders as a first scan stores them while it reads: tables as the reader makes them
// (not summarized), merged without counts or blocks' bits.
IndexedFolders asFirstScanStoresIt(const IndexedFolders& index)
{
    QHash<QString, FolderEntries> tables;
    for (const auto& [path, entries] : index) {
        FolderEntries t;
        for (const FolderEntries::Item& item : entries.items) {
            t.items.append(t.store(entries.name(item), item.flags));
            if (!(item.flags & FolderEntries::alias)) ++t.count;
        }
        tables.insert(path, t);
    }
    IndexedFolders out;
    out.mergeCountingLater(tables, IndexedFolders::Summary::later);
    return out;
}

// The page of a search that scores every name in full: each folder matched into a collector that
// never fills, then the best rows taken.
std::vector<FileSearchResult> bruteForcePage(const FileNameSearch& s, const IndexedFolders& index)
{
    QHash<QString, double> folderBoost;
    for (auto it = s.boosts.constBegin(); it != s.boosts.constEnd(); ++it) {
        if (!(it.value() > 0)) continue;
        double& slot = folderBoost[it.key().left(it.key().lastIndexOf(QLatin1Char('/')))];
        slot = std::max(slot, it.value());
    }
    BestFileResults all(1 << 28, false, s.options.order);
    for (const auto& [path, entries] : index) {
        // Scored without the summary that the folder table keeps.
        FolderEntries unsummarized = entries;
        unsummarized.lengths = 0xFFFF;
        unsummarized.leads = 0xFFFFFFFF;
        s.match(unsummarized, path, all, false, std::nullopt, folderBoost.value(path, 0), [] { return false; });
    }
    BestFileResults best(s.limit, false, s.options.order);
    for (FileSearchResult& r : all.rows) best.add(std::move(r));
    return s.finish(best, true, std::nullopt);
}

// The matcher passes over rows that cannot reach a page's cutoff, and the workers share their
// cutoffs: the page stays the one that scoring every name gives.
TEST_F(FileNameSearchTest, PagesEqualThePageOfEveryNameScored)
{
    // Also an index without bundles (display names, packages), whose summaries tell more, one
    // as a first scan leaves it until its blocks are built: no table summarized, no counts, no bits,
    // and that one once they are built, its tables moved into its partitions' blocks.
    for (const auto& [withBundles, asFirstScan, built] : {std::tuple{true, false, false}, std::tuple{false, false, false},
                                                          std::tuple{true, true, false}, std::tuple{true, true, true}}) {
        const IndexedFolders index = [&] {
            IndexedFolders made = asFirstScan ? asFirstScanStoresIt(mixedIndex(700, withBundles)) : mixedIndex(700, withBundles);
            if (built) made.buildBlockGrams();
            return made;
        }();
        ASSERT_EQ(index.begin().entries().summarized(), !asFirstScan || built);
        ASSERT_GE(index.fileCount(), FileNameSearch::parallelThreshold);
        const QStringList queries = {
            QStringLiteral("port"), QStringLiteral("r"), QStringLiteral("rep"), QStringLiteral("report"),
            QStringLiteral("annual report"), QStringLiteral("zw"), QStringLiteral("zhongwen"), QStringLiteral("中文"),
            QStringLiteral("report *.pdf"), QStringLiteral("docs/report"), QStringLiteral("report docs"),
            QStringLiteral("notes notes"), QStringLiteral("应用"), QStringLiteral("plan.app"), QStringLiteral("draft"),
            QStringLiteral(".notes"), QStringLiteral("report portal export"), QStringLiteral("qzv"), QStringLiteral("xylophone"),
            QStringLiteral("rtal"), QStringLiteral("huiyi"), QStringLiteral("hy"), QStringLiteral("baogao report"),
            QStringLiteral("会议 docs"), QStringLiteral("report/annual"), QStringLiteral("gen/docs/plan"),
            QStringLiteral("中文/report"), QStringLiteral("Export/notes"), QStringLiteral("yingyong"),
            QStringLiteral("qzv marker"), QStringLiteral("marker"), QStringLiteral("luyou"), QStringLiteral("lvy"),
            QStringLiteral("旅游"), QStringLiteral("ly notes"), QStringLiteral("zebra"), QStringLiteral("banma"),
            QStringLiteral("qzvfolder report"), QStringLiteral("qzvfolder"), QStringLiteral("qzvfolder/report"),
            QStringLiteral("qzv/marker"), QStringLiteral("回忆"), QStringLiteral("绿油"), QStringLiteral("äpfel/report"),
            // Letters that begin no word of a name ("x" of "export").
            QStringLiteral("x"), QStringLiteral("xp"), QStringLiteral("ort"), QStringLiteral("x notes"),
            // Two letters that a partition's pair counts tell: in no name ("xy"), in
            // syllables alone ("lu" of 旅游 lǚyóu, "hy"), in names and syllables.
            QStringLiteral("xy"), QStringLiteral("lu"), QStringLiteral("lv"), QStringLiteral("re"), QStringLiteral("xy notes"),
            // An English word's letters typed on into the initials of 中文.
            QStringLiteral("reportz"), QStringLiteral("reportzw"), QStringLiteral("rzw"), QStringLiteral("portzhongw"),
            QStringLiteral("zwreport"), QStringLiteral("reportzw notes"),
            // Homophones of two names' words at once: "中文 报告" (zhongwen baogao).
            QStringLiteral("钟闻宝高"),
            // Words in no name but in the folder's path: only a suffix filter lists
            // such a folder's names.
            QStringLiteral("qzvfolder gen"), QStringLiteral("qzvfolder *.md"), QStringLiteral("qzvfolder gen *.md"),
            // Numbers with words, of two and three words: in a name, in its syllables across its
            // spaces, and in the folder's path ("-12"), with words of the name and of the path.
            QStringLiteral("notes 12"), QStringLiteral("12 report"), QStringLiteral("35"), QStringLiteral("35 会议"),
            QStringLiteral("huiyi 35"), QStringLiteral("35 会议 notes"), QStringLiteral("gen 1 report"),
            QStringLiteral("report 2 plan"), QStringLiteral("3 5 docs"),
            // A digit or two that most names hold inside their numbers ("5" of "report 45") and a
            // few at a word start or a name's start.
            QStringLiteral("5 report"), QStringLiteral("0 notes"), QStringLiteral("report 45"), QStringLiteral("4 plan docs")};
        // Found nowhere, also not by pronunciation.
        const QStringList absent = {QStringLiteral("xylophone"), QStringLiteral("qzvfolder"), QStringLiteral("xy"),
                                    QStringLiteral("xy notes"), QStringLiteral("qzvfolder gen")};
        for (const QString& text : queries) {
            for (const int limit : {1, 7, 60}) {
                FileNameSearch s = search(text, limit);
                // Boosts lift rows above others of their folder, and a whole folder's floor with them.
                s.boosts.insert(QStringLiteral("/gen/x/report"), 30);
                for (const auto& [path, entries] : index) {
                    if (entries.items.isEmpty()) continue;
                    s.boosts.insert(path + QLatin1Char('/') + QString::fromUtf8(entries.name(entries.items.at(0))), 45);
                    break;
                }
                std::vector<FileSearchResult> expected = bruteForcePage(s, index);
                // A Chinese query that finds nothing is run again by its words' pronunciations.
                if (const std::optional<FileMatcher::Query> homophones = s.query.withHomophones();
                    expected.empty() && homophones) {
                    FileNameSearch again = s;
                    again.query = *homophones;
                    expected = bruteForcePage(again, index);
                    for (FileSearchResult& r : expected) r.isHomophone = true;
                }
                const auto [parallel, single] = parallelAndSingle(s, index);
                ASSERT_TRUE(parallel && single);
                EXPECT_TRUE(!expected.empty() || !withBundles || absent.contains(text)) << text.toStdString();
                EXPECT_EQ(parallel->results, expected) << text.toStdString() << " limit " << limit;
                EXPECT_EQ(single->results, expected) << text.toStdString() << " limit " << limit;
            }
        }
    }
}

// Typed key by key, each search reads only the folders that the keystroke before selected, and
// its page stays the one that scoring every name gives: words typed on (in letters, by their
// syllables, in the folder's path only), words added, a key taken back, a word that names a folder
// by an alias; and not after the folder table changed.
TEST_F(FileNameSearchTest, KeystrokesSearchTheFoldersTheKeyBeforeSelected)
{
    const IndexedFolders index = mixedIndex(700);
    const QStringList typed = {
        QStringLiteral("report qzvfolder"), QStringLiteral("qzvfolder report"), QStringLiteral("zhongwen"),
        QStringLiteral("qzv marker"),       QStringLiteral("huiyi notes"),      QStringLiteral("中文 portal"),
        QStringLiteral("reportzw"),         QStringLiteral("桌面 report"),      QStringLiteral("xylophone notes")};
    for (const int workers : {8, 1}) {
        FileNameSearch::workerCap = workers;
        std::shared_ptr<const FileNameSearch::FolderSelection> last;
        int narrowed = 0;
        for (const QString& text : typed) {
            QStringList keys;
            for (qsizetype n = 1; n <= text.size(); ++n) keys << text.left(n);
            keys << text.left(text.size() - 1) << text;  // a key taken back, and typed again
            for (const QString& key : keys) {
                const IndexedFolders& table = index;
                FileNameSearch s = search(key, 7);
                if (last && last->covering(s.query, table)) ++narrowed;
                s.narrowTo = last;
                std::shared_ptr<const FileNameSearch::FolderSelection> next;
                s.selected = &next;
                const auto page = s.run(table, never());
                ASSERT_TRUE(page);
                std::vector<FileSearchResult> expected = bruteForcePage(s, table);
                if (const std::optional<FileMatcher::Query> homophones = s.query.withHomophones();
                    expected.empty() && homophones) {
                    FileNameSearch again = s;
                    again.query = *homophones;
                    expected = bruteForcePage(again, table);
                    for (FileSearchResult& r : expected) r.isHomophone = true;
                }
                EXPECT_EQ(page->results, expected) << key.toStdString() << " with " << workers << " workers";
                last = next;
            }
        }
        EXPECT_GT(narrowed, 40);
    }
    FileNameSearch::workerCap = 8;

    // A folder added between two keys holds the only name of the second: what the first key
    // selected, in the table before, is not used.
    QHash<QString, FolderEntries> plain;
    for (int f = 0; f < 20; ++f) {
        FolderEntries t;
        t.items.append(t.store(QStringLiteral("plain %1.txt").arg(f), 0));
        t.count = 1;
        plain.insert(QStringLiteral("/p/f%1").arg(f), t);
    }
    const IndexedFolders before(plain);
    FolderEntries added;
    added.items.append(added.store(QStringLiteral("qzx.txt"), 0));
    added.count = 1;
    IndexedFolders after = before;
    after.set(QStringLiteral("/p/new"), added);
    FileNameSearch first = search(QStringLiteral("qz"));
    std::shared_ptr<const FileNameSearch::FolderSelection> selection;
    first.selected = &selection;
    ASSERT_TRUE(first.run(before, never()));
    ASSERT_TRUE(selection);
    FileNameSearch second = search(QStringLiteral("qzx"));
    second.narrowTo = selection;
    EXPECT_TRUE(selection->covering(second.query, before));
    EXPECT_FALSE(selection->covering(second.query, after));
    const auto page = second.run(after, never());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->results.size(), 1u);
    EXPECT_EQ(page->results[0].path, QStringLiteral("/p/new/qzx.txt"));
}

// An English word typed on into the initials of the Chinese word after it finds the name by its
// syllables, past every summary that would pass over the folder; a name where something stands
// between the two words, or where they come the other way round, is not found.
TEST_F(FileNameSearchTest, AWordTypedOnIntoChineseInitialsFindsTheName)
{
    auto tableOf = [](const QStringList& names) {
        FolderEntries t;
        for (const QString& name : names) {
            t.items.append(t.store(name, 0));
            ++t.count;
        }
        return t;
    };
    const QString work = QStringLiteral("/home/me/work");
    const IndexedFolders index(QHash<QString, FolderEntries>{
        {work, tableOf({QStringLiteral("report 项目.md")})},
        {QStringLiteral("/home/me/other"), tableOf({QStringLiteral("report_项目.md"), QStringLiteral("项目 report.md"),
                                                    QStringLiteral("reportage 项目.md"), QStringLiteral("report.md")})},
        {QStringLiteral("/home/me/plain"), tableOf({QStringLiteral("report x.md"), QStringLiteral("report-xm.md")})},
        {QStringLiteral("/home/me"), tableOf({QStringLiteral("work"), QStringLiteral("other"), QStringLiteral("plain")})}});
    for (const QString& text : {QStringLiteral("reportx"), QStringLiteral("reportxm"), QStringLiteral("portxiangmu")}) {
        const std::optional<FileNameSearch::Page> page = search(text).run(index, never());
        ASSERT_TRUE(page);
        ASSERT_EQ(page->results.size(), 1u) << text.toStdString();
        EXPECT_EQ(page->results[0].path, work + QStringLiteral("/report 项目.md"));
        // Pinyin's 30 points, less the length (12 characters) and the depth (3).
        EXPECT_NEAR(page->results[0].score, 30 - 0.05 * 12 - 0.4 * 3, 1e-9) << text.toStdString();
    }
}

// A folder's summaries follow its table: after a folder is read again and its table replaced,
// a search finds the new names (by their words and by their pinyin) and no longer the old ones.
TEST_F(FileNameSearchTest, AReplacedTableIsSearchedByItsNewNames)
{
    auto tableOf = [](const QStringList& names) {
        FolderEntries t;
        for (const QString& name : names) {
            t.items.append(t.store(name, 0));
            ++t.count;
        }
        return t;
    };
    const QString folder = QStringLiteral("/home/me/docs");
    IndexedFolders index(
        QHash<QString, FolderEntries>{{folder, tableOf({QStringLiteral("alpha.txt"), QStringLiteral("报告.md")})},
                                      {QStringLiteral("/home/me"), tableOf({QStringLiteral("docs")})}});
    auto paths = [&](const QString& text) {
        QStringList out;
        const std::optional<FileNameSearch::Page> page = search(text).run(index, never());
        if (page)
            for (const FileSearchResult& r : page->results) out << r.path;
        return out;
    };
    EXPECT_EQ(paths(QStringLiteral("alpha")), QStringList{folder + QStringLiteral("/alpha.txt")});
    EXPECT_TRUE(paths(QStringLiteral("qzvnew")).isEmpty());
    EXPECT_TRUE(paths(QStringLiteral("lvyou")).isEmpty());

    index.set(folder, tableOf({QStringLiteral("Qzvnew 旅游.txt"), QStringLiteral("报告.md")}));
    const QStringList renamed{folder + QStringLiteral("/Qzvnew 旅游.txt")};
    EXPECT_EQ(paths(QStringLiteral("qzvnew")), renamed);
    EXPECT_EQ(paths(QStringLiteral("lvyou")), renamed);
    EXPECT_EQ(paths(QStringLiteral("qzvnew ly")), renamed);
    EXPECT_TRUE(paths(QStringLiteral("alpha")).isEmpty());
}

TEST_F(FileNameSearchTest, CancellationNeverGivesAPartialPage)
{
    const IndexedFolders index = readTree(root);
    const IndexedFolders large = generated(20000);
    struct Run {
        FileNameSearch search;
        const IndexedFolders* folders;
    };
    FileNameSearch walk = search(QStringLiteral("re"));
    walk.within = std::make_shared<FileSearchFolder>(root);
    const std::vector<Run> runs = {
        {search(QStringLiteral("report")), &large},        {search(QStringLiteral("rep")), &index},
        {search(root + QStringLiteral("/docs/")), &index}, {search(root + QStringLiteral("/docs/a")), &index},
        {search(QStringLiteral("报告")), &index},          {walk, &index},
    };
    for (const Run& r : runs) {
        for (int n = 1; n <= 50; ++n) {
            std::atomic<int> calls{0};
            const auto page = r.search.run(*r.folders, [&] { return ++calls >= n; });
            if (calls >= n)
                EXPECT_FALSE(page) << r.search.query.contentText.toStdString() << " n=" << n;
            else
                EXPECT_TRUE(page);
        }
    }
}

}  // namespace

namespace {

// A tree drawn from `seed`: folders up to 8 levels deep whose names are words of random letters
// (a few common, most rare), numbers and two-character Chinese words, joined in the ways names
// are, so that most words lie in a few blocks of folders and a word of a few letters in many.
struct SeededTree {
    QHash<QString, FolderEntries> folders;
    QStringList names;  // every name stored, for queries
    QStringList words;
    QStringList chinese;
    QRandomGenerator random;

    // The folder every path lies under.
    QString root = QStringLiteral("/t");
    explicit SeededTree(quint64 seed)
    {
        const quint32 seeds[2] = {quint32(seed), quint32(seed >> 32)};
        random = QRandomGenerator(seeds, 2);
        const QString ideographs = QStringLiteral(
            "中文报告会议项目旅游斑马应用桌面文档图片音乐视频下载工作学习生活家庭朋友公司计划总结数据分析设计开发测试");
        for (int w = 0; w < 600; ++w) {
            QString word;
            const int length = 3 + int(random.bounded(7));
            for (int i = 0; i < length; ++i) word += QChar(char16_t('a' + random.bounded(26)));
            words << word;
        }
        for (int w = 0; w < 60; ++w)
            chinese << QString(ideographs.at(int(random.bounded(qint64(ideographs.size())))))
                           + ideographs.at(int(random.bounded(qint64(ideographs.size()))));
    }
    // Words early in the list come far more often than the others.
    QString word()
    {
        const int kind = int(random.bounded(10));
        if (kind == 0) return chinese.at(int(random.bounded(qint64(chinese.size()))));
        if (kind == 1) return QString::number(random.bounded(1000000));
        // Now and then a word with letters that the fold of a path changes beyond ASCII: the
        // Kelvin sign folds to "k", "Ä" to "ä".
        if (kind == 2 && random.bounded(8) == 0)
            return (random.bounded(2) ? QStringLiteral("\u212A") : QStringLiteral("\u00C4"))
                   + words.at(int(random.bounded(qint64(words.size()))));
        const double u = random.generateDouble();
        return words.at(std::min(int(words.size()) - 1, int(std::pow(u, 3.0) * double(words.size()))));
    }
    QString name()
    {
        static const QStringList separators = {QStringLiteral(" "), QStringLiteral("_"), QStringLiteral("-"), QString()};
        static const QStringList extensions = {QStringLiteral(".pdf"), QStringLiteral(".txt"), QStringLiteral(".md"), QString()};
        QString n;
        const int count = 1 + int(random.bounded(3));
        for (int w = 0; w < count; ++w) {
            QString part = word();
            if (random.bounded(4) == 0) part[0] = part[0].toUpper();
            n += (w > 0 ? separators.at(int(random.bounded(4))) : QString()) + part;
        }
        return n + extensions.at(int(random.bounded(4)));
    }
    FolderEntries table()
    {
        FolderEntries t;
        const int count = 1 + int(random.bounded(14));
        for (int i = 0; i < count; ++i) {
            const QString n = name();
            t.items.append(t.store(n, random.bounded(12) == 0 ? FolderEntries::folder | FolderEntries::scanned : 0));
            ++t.count;
            names << n;
        }
        return t;
    }
    QString path()
    {
        QString p = root;
        const int depth = 1 + int(random.bounded(8));
        for (int d = 0; d < depth; ++d) {
            QString w = word();
            if (random.bounded(4) == 0) w[0] = w[0].toUpper();
            // Now and then a hidden folder, all of whose rows lose points for it.
            if (random.bounded(10) == 0) w.prepend(QLatin1Char('.'));
            p += QLatin1Char('/') + w;
        }
        return p + QStringLiteral("-%1").arg(random.bounded(1000000));
    }
    void fill(int count)
    {
        while (folders.size() < count) folders.insert(path(), table());
    }
};

// The query's words as a person types them: prefixes of a name's words, a word with another,
// numbers, full pinyin and initials of a Chinese name, and words that no name holds.
QStringList queriesOf(SeededTree& tree, int count)
{
    QStringList queries;
    auto anyName = [&] { return tree.names.at(int(tree.random.bounded(qint64(tree.names.size())))); };
    while (queries.size() < count) {
        const QString name = anyName().toLower();
        QStringList parts = name.split(QRegularExpression(QStringLiteral("[ _.-]")), Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        const QString part = parts.at(int(tree.random.bounded(qint64(parts.size()))));
        switch (tree.random.bounded(9)) {
        case 0:
        case 1: queries << part.left(1 + int(tree.random.bounded(qint64(part.size())))); break;
        case 2: queries << part + QLatin1Char(' ') + tree.words.at(int(tree.random.bounded(8))); break;
        case 3: {
            const QStringList other = anyName().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            queries << part + QLatin1Char(' ') + other.front().left(3 + int(tree.random.bounded(4)));
            break;
        }
        case 4: {
            // The syllables of a name's Chinese words: whole, and their first letters.
            const std::vector<std::uint8_t> packed = FolderEntries::encodePinyin(name);
            QString full, initials;
            for (const std::uint8_t b : packed) {
                if (b == 0) continue;
                full += QChar(char16_t(b & 0x7F));
                if (b < 128) initials += QChar(char16_t(b));
            }
            queries << (full.isEmpty() ? part : (tree.random.bounded(2) ? full : initials));
            break;
        }
        case 5: {
            // Digits: those of the name's syllables, which run on over its spaces ("报告 20 24"
            // spells 2024 there), or a number that a name may hold or not.
            QString digits;
            for (const std::uint8_t b : FolderEntries::encodePinyin(name))
                if (b >= '0' && b <= '9') digits += QChar(char16_t(b));
            if (digits.size() < 4 || tree.random.bounded(3) == 0) digits = QString::number(tree.random.bounded(100000000));
            queries << digits.mid(int(tree.random.bounded(qint64(digits.size()) - 3)));
            break;
        }
        case 6: {
            // A word with a component of some folder's path, or its number, which mostly only
            // paths hold: found where a folder's path holds it and a name the other.
            const QStringList paths = tree.folders.keys();
            const QStringList components = paths.at(int(tree.random.bounded(qint64(paths.size()))))
                                               .toLower()
                                               .split(QLatin1Char('/'), Qt::SkipEmptyParts);
            QString component = components.at(1 + int(tree.random.bounded(qint64(components.size()) - 1)));
            if (tree.random.bounded(2) == 0) component = component.section(QLatin1Char('-'), -1);
            queries << part + QLatin1Char(' ') + component;
            break;
        }
        case 7: {
            // Digits of the name's syllables with a word of the name and, now and then, a
            // component of some folder's path: two and three words found in the name, its
            // syllables and the path.
            QString digits;
            for (const std::uint8_t b : FolderEntries::encodePinyin(name))
                if (b >= '0' && b <= '9') digits += QChar(char16_t(b));
            if (digits.isEmpty()) digits = QString::number(tree.random.bounded(1000));
            QString text = digits.left(1 + int(tree.random.bounded(qint64(digits.size())))) + QLatin1Char(' ') + part;
            if (tree.random.bounded(2) == 0) {
                const QStringList paths = tree.folders.keys();
                const QStringList components = paths.at(int(tree.random.bounded(qint64(paths.size()))))
                                                   .toLower()
                                                   .split(QLatin1Char('/'), Qt::SkipEmptyParts);
                text += QLatin1Char(' ') + components.at(1 + int(tree.random.bounded(qint64(components.size()) - 1)));
            }
            queries << text;
            break;
        }
        default: {
            QString absent;
            const int length = 2 + int(tree.random.bounded(6));
            for (int i = 0; i < length; ++i) absent += QChar(char16_t('a' + tree.random.bounded(26)));
            queries << absent;
            break;
        }
        }
    }
    return queries;
}

quint64 testSeed()
{
    bool ok = false;
    const quint64 wanted = qEnvironmentVariable("TOVRANE_TEST_SEED").toULongLong(&ok);
    return ok ? wanted : QRandomGenerator::global()->generate64();
}

// Every block's bits hold every triple of its folders' names and paths, and its path bits those of
// its paths: after the index is made in one go, and after folders are added, replaced and removed
// one by one.
void expectBlocksHoldTheirFolders(const IndexedFolders& index)
{
    for (int k = 0; k < IndexedFolders::partitionCount; ++k) {
        const IndexedFolders::Partition& p = index.partitions()[size_t(k)];
        for (qsizetype i = 0; i < p.size(); ++i) {
            const NameBlockGrams* block = index.blockGrams(k, i / IndexedFolders::blockFolders);
            ASSERT_NE(block, nullptr) << "partition " << k << " place " << i;
            const FolderEntries& t = p.entries(i);
            for (const FolderEntries::Item& item : t.items) {
                const QByteArrayView lower = t.lower(item);
                ASSERT_TRUE(block->mayHold({reinterpret_cast<const std::uint8_t*>(lower.data()), size_t(lower.size())}, false))
                    << lower.toByteArray().toStdString();
            }
            QByteArray room;
            const QString whole = IndexedFolders::pathOf(p.key(i).bytes(room));
            const QByteArray path = whole.toLower().toUtf8() + '/';
            ASSERT_TRUE(block->pathsMayHold({reinterpret_cast<const std::uint8_t*>(path.constData()), size_t(path.size())}))
                << path.toStdString();
            // The heads tell of the folder that holds the place now, whichever held it before.
            ASSERT_EQ(index.isHiddenPlace(k, i), whole.contains(QStringLiteral("/."))) << whole.toStdString();
        }
    }
}

}  // namespace

namespace {

// An index of one folder of plain names.
IndexedFolders oneFolder(const QString& path, std::initializer_list<QString> names)
{
    FolderEntries t;
    for (const QString& name : names) {
        t.items.append(t.store(name, 0));
        ++t.count;
    }
    return IndexedFolders(QHash<QString, FolderEntries>{{path, t}});
}

// The first partition that holds a folder, or -1.
int firstPartition(const IndexedFolders& index)
{
    for (int k = 0; k < IndexedFolders::partitionCount; ++k)
        if (!index.partitions()[size_t(k)].isEmpty()) return k;
    return -1;
}

}  // namespace

// A block's bits tell numbers apart by their runs of four digits, which its names, paths and
// syllables hold (the syllables run on over a name's spaces): a number's triples are in most
// blocks. What only a folder's path holds is told apart from what its names hold.
TEST(NameBlockGrams, TellsNumbersApartByTheirRunsOfFourDigits)
{
    const IndexedFolders index = oneFolder(
        QStringLiteral("/t/2024-05"), {QStringLiteral("Report 31911.txt"), QStringLiteral("报告 77 88"), QStringLiteral("x12y")});
    const int k = firstPartition(index);
    ASSERT_GE(k, 0);
    const NameBlockGrams* block = index.blockGrams(k, 0);
    ASSERT_NE(block, nullptr);
    const struct {
        const char* word;
        bool syllables;
        bool held;  // by a name or its syllables
        bool inPath;
    } cases[] = {
        {"31911", false, true, false},
        {"1911", false, true, false},
        {"report 3191", false, true, false},
        {"7788", true, true, false},
        {"77", false, true, true},
        {"12", false, true, true},
        {"31912", false, false, false},
        {"319110", false, false, false},
        {"8877", true, false, false},
        {"0245", false, false, false},
        {"2024", false, false, true},
        {"/t/2024-05/", false, false, true},
        {"report 31911.txt", false, true, false},
    };
    for (const auto& c : cases) {
        const std::span<const std::uint8_t> word(reinterpret_cast<const std::uint8_t*>(c.word), std::strlen(c.word));
        EXPECT_EQ(block->mayHold(word, c.syllables), c.held) << c.word;
        // Words of two bytes are not told apart in paths.
        if (c.inPath || std::strlen(c.word) < 3) {
            EXPECT_TRUE(block->pathsMayHold(word)) << c.word;
        } else {
            EXPECT_FALSE(block->pathsMayHold(word)) << c.word;
        }
    }
}

// A block keeps exactly the runs of four digits its names hold, however few or many: a sparse
// set and a dense one, the first and the last value, and the runs that a table stored again in
// its place adds to the ones it had.
TEST(NameBlockGrams, KeepEveryRunOfFourDigitsAndNoOther)
{
    QRandomGenerator random(41);
    auto some = [&](int n) {
        std::vector<int> values;
        for (int i = 0; i < n; ++i) values.push_back(int(random.bounded(10000)));
        return values;
    };
    const std::vector<std::vector<int>> sets = {{0}, {9999}, {0, 9999, 4242}, some(40), some(1200), some(6000), some(20000)};
    auto tableOfNumbers = [](const std::vector<int>& values) {
        FolderEntries t;
        for (const int v : values) {
            t.items.append(t.store(QStringLiteral("n%1").arg(v, 4, 10, QLatin1Char('0')), 0));
            ++t.count;
        }
        return t;
    };
    auto holdsExactly = [](const NameBlockGrams& block, const std::vector<bool>& held, size_t set) {
        for (int v = 0; v < 10000; ++v) {
            const std::string word = QStringLiteral("%1").arg(v, 4, 10, QLatin1Char('0')).toStdString();
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(word.data()), word.size());
            ASSERT_EQ(block.mayHoldDigitQuads(bytes), held[size_t(v)]) << "set " << set << " value " << v;
        }
    };
    for (size_t s = 0; s < sets.size(); ++s) {
        IndexedFolders index(QHash<QString, FolderEntries>{{QStringLiteral("/q"), tableOfNumbers(sets[s])}});
        std::vector<bool> held(10000, false);
        for (const int v : sets[s]) held[size_t(v)] = true;
        const int k = firstPartition(index);
        ASSERT_GE(k, 0);
        ASSERT_NE(index.blockGrams(k, 0), nullptr);
        holdsExactly(*index.blockGrams(k, 0), held, s);
        const std::vector<int> more = some(300);
        index.set(QStringLiteral("/q"), tableOfNumbers(more));
        for (const int v : more) held[size_t(v)] = true;
        ASSERT_NE(index.blockGrams(k, 0), nullptr);
        holdsExactly(*index.blockGrams(k, 0), held, s);
    }
}

// A summarized table's pinyin steps, made in one walk and counted straight into the gathering
// block, give the same filters, the same counts and the same runs of four digits as the steps
// staged one kind at a time: digits in syllables of their own, after or inside longer syllables,
// across syllables without a reading, and beside a "v".
TEST(NameBlockGrams, SyllablesCountedAsMadeGiveTheStagedBlock)
{
    const quint64 seed = testSeed();
    SCOPED_TRACE(testing::Message() << "TOVRANE_TEST_SEED=" << seed);
    QRandomGenerator random(seed);
    // Syllables as PinyinIndex packs them: a first byte below 128, the rest with the top bit set.
    const std::vector<std::vector<std::uint8_t>> pieces = {{'1'},
                                                           {'2'},
                                                           {'7'},
                                                           {'0'},
                                                           {'x'},
                                                           {'v'},
                                                           {'a'},
                                                           {0},
                                                           {'z', 0x80 | 'h', 0x80 | 'o', 0x80 | 'n', 0x80 | 'g'},
                                                           {'l', 0x80 | 'v'},
                                                           {'5', 0x80 | '6'},
                                                           {'q', 0x80 | '3'},
                                                           {'8', 0x80 | 'a'},
                                                           {0, 0x80 | '4'}};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> packed;
        if (round % 50 == 0) packed.push_back(0x80 | '9');  // a stray continuation first
        const int count = 1 + int(random.bounded(14));
        for (int i = 0; i < count; ++i) {
            // Mostly digits and letters of their own, now and then a longer or odd syllable.
            const auto& piece = pieces[size_t(random.bounded(random.bounded(4) == 0 ? int(pieces.size()) : 7))];
            packed.insert(packed.end(), piece.begin(), piece.end());
        }
        const std::span<const std::uint8_t> bytes(packed);
        NameTripleCounts countedAsMade, countedStaged;
        NameTripleCounts::Staged made, staged;
        NameGrams madeGrams = NameGrams::empty(), stagedGrams = NameGrams::empty();
        NameBlockGrams::Gathering asMade(&countedAsMade), asStaged(&countedStaged);
        asMade.countAsStaged(made);
        made.addPinyinWith(madeGrams, bytes);
        staged.addPinyin(bytes);
        staged.addPinyinDigitQuads(bytes);
        stagedGrams.addPinyin(bytes);
        const NameBlockGrams a = asMade.finish(made), b = asStaged.finish(staged);
        const std::string shown(packed.begin(), packed.end());
        ASSERT_TRUE(madeGrams == stagedGrams) << shown;
        ASSERT_TRUE(countedAsMade == countedStaged) << shown;
        for (int v = 0; v < 10000; ++v) {
            const std::string word = QStringLiteral("%1").arg(v, 4, 10, QLatin1Char('0')).toStdString();
            const std::span<const std::uint8_t> quad(reinterpret_cast<const std::uint8_t*>(word.data()), word.size());
            ASSERT_EQ(a.mayHoldDigitQuads(quad), b.mayHoldDigitQuads(quad)) << shown << " " << word;
        }
    }
}

// A word is in a name when the name holds every triple of it, and spelled by syllables when the
// steps hold every one (one-letter syllables across a name's spaces too): the folder's filters,
// its block's bits and its partition's counts let no word through on triples that only the two
// kinds together hold, and a search still finds what only one-letter syllables spell.
TEST(NameBlockGrams, HoldAWordByTheNamesOrByTheSyllablesNotByBoth)
{
    SimHost::Scope host;
    const IndexedFolders index = oneFolder(QStringLiteral("/t/w"),
                                           {QStringLiteral("报告 x y z.txt"), QStringLiteral("aologx.txt"),
                                            QStringLiteral("项目"), QStringLiteral("目项"), QStringLiteral("gmx.md")});
    const int k = firstPartition(index);
    ASSERT_GE(k, 0);
    const NameBlockGrams* block = index.blockGrams(k, 0);
    const FolderEntries* entries = &index.partitions()[size_t(k)].entries(0);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(entries->summarized());
    // A partition's counts of the same names (a small index keeps none).
    NameTripleCounts counts;
    auto bytesOf = [](QByteArrayView v) { return std::span(reinterpret_cast<const std::uint8_t*>(v.data()), size_t(v.size())); };
    for (const FolderEntries::Item& item : entries->items) {
        counts.addForm(bytesOf(entries->lower(item)), 1);
        if (item.hasPinyin()) counts.addPinyin(bytesOf(entries->pinyin(item)), 1);
    }
    const struct {
        const char* word;
        bool inName;
        bool spelled;
    } cases[] = {
        {"xyz", false, true},  // one-letter syllables across the spaces
        {"gaoxyz", false, true},  {"logx", true, false},
        {"xiangmu", false, true}, {"gmx", true, false},  // every pair a step, the triple a name's only
        {"baolog", false, false},  // "bao" a step, the rest a name's
        {"tsxyz", false, false},
    };
    for (const auto& c : cases) {
        const std::span<const std::uint8_t> word(reinterpret_cast<const std::uint8_t*>(c.word), std::strlen(c.word));
        const FileMatcher::Term term(QString::fromLatin1(c.word));
        EXPECT_EQ(block->mayHold(word, true), c.inName || c.spelled) << c.word;
        EXPECT_EQ(counts.mayHold(word, true), c.inName || c.spelled) << c.word;
        EXPECT_EQ(block->mayHold(word, false), c.inName) << c.word;
        EXPECT_EQ(counts.mayHold(word, false), c.inName) << c.word;
        EXPECT_TRUE(!c.inName || entries->mayHold(term)) << c.word;
        EXPECT_EQ(entries->maySpellSyllables(term), c.spelled) << c.word;

        FileNameSearch search;
        search.query = FileMatcher::Query(term.text);
        search.limit = 10;
        const auto page = search.run(index, [] { return false; });
        ASSERT_TRUE(page) << c.word;
        EXPECT_EQ(page->results.empty(), !c.inName && !c.spelled) << c.word;
    }
}

// Keys of one and two characters, which nearly every name holds: a block of folders whose heads
// show that none of its names can reach the page's cutoff is passed over, and the page stays the
// one that scoring every name gives. Some folders hold names and stems of one or two bytes (the
// whole word, or the word and an extension), the only rows that score 100 or 95 for such a key.
TEST_F(FileNameSearchTest, ShortKeysGiveThePageOfEveryNameScored)
{
    const quint64 seed = testSeed();
    SCOPED_TRACE("TOVRANE_TEST_SEED=" + std::to_string(seed));
    SeededTree tree(seed);
    tree.fill(2500);
    const QStringList shortNames = {QStringLiteral("t"),  QStringLiteral("T.txt"), QStringLiteral("ab.md"),
                                    QStringLiteral("7"),  QStringLiteral("Qz"),    QStringLiteral("x.pdf"),
                                    QStringLiteral("中"), QStringLiteral("e1.txt")};
    int added = 0;
    for (auto it = tree.folders.begin(); it != tree.folders.end(); ++it)
        if (tree.random.bounded(40) == 0) {
            const QString n = shortNames.at(added++ % int(shortNames.size()));
            it.value().items.append(it.value().store(n, added % 5 == 0 ? FolderEntries::folder : 0));
            ++it.value().count;
        }
    const IndexedFolders index(tree.folders);
    ASSERT_GE(index.fileCount(), FileNameSearch::parallelThreshold);
    QStringList queries = {QStringLiteral("t"),  QStringLiteral("ab"), QStringLiteral("qz"), QStringLiteral("7"),
                           QStringLiteral("e1"), QStringLiteral("x"),  QStringLiteral("中"), QStringLiteral("a")};
    for (int i = 0; i < 24; ++i) {
        const QString name = tree.names.at(int(tree.random.bounded(qint64(tree.names.size())))).toLower();
        queries << name.left(1) << name.left(2);
    }
    queries.removeDuplicates();
    for (const QString& text : std::as_const(queries))
        for (const int limit : {7, 60}) {
            const FileNameSearch s = search(text, limit);
            const auto page = s.run(index, never());
            ASSERT_TRUE(page);
            EXPECT_EQ(page->results, bruteForcePage(s, index)) << text.toStdString() << " limit " << limit;
        }
}

// Where most folders lie at the depth past which a row loses no more for it, as in a real home
// folder, a word's folders are matched best first by what their summaries let their rows score,
// the best few of each slice before the rest: with one worker and with several, and with a boost
// that lifts one deep row, every page stays the one that scoring every name gives.
TEST_F(FileNameSearchTest, DeepFoldersGiveThePageOfEveryNameScored)
{
    const quint64 seed = testSeed();
    SCOPED_TRACE("TOVRANE_TEST_SEED=" + std::to_string(seed));
    SeededTree tree(seed);
    tree.root = QStringLiteral("/t/a/b/c/d/e/f/g/h/i/j");
    tree.fill(4000);
    const IndexedFolders index(tree.folders);
    ASSERT_GE(index.fileCount(), FileNameSearch::parallelThreshold);
    QStringList queries;
    for (const QString& q : queriesOf(tree, 120))
        if (!q.contains(QLatin1Char(' '))) queries << q;
    queries.removeDuplicates();
    const QString boosted = tree.folders.begin().key() + QLatin1Char('/')
                            + QString::fromUtf8(tree.folders.begin().value().name(tree.folders.begin().value().items.at(0)));
    for (const QString& text : std::as_const(queries))
        for (const int limit : {1, 7, 60}) {
            FileNameSearch s = search(text, limit);
            s.boosts.insert(boosted, 45);
            const std::vector<FileSearchResult> expected = bruteForcePage(s, index);
            const auto [parallel, single] = parallelAndSingle(s, index);
            ASSERT_TRUE(parallel && single);
            if (!expected.empty() || parallel->results.empty() || !parallel->results.front().isHomophone) {
                EXPECT_EQ(parallel->results, expected) << text.toStdString() << " limit " << limit;
                EXPECT_EQ(single->results, expected) << text.toStdString() << " limit " << limit;
            }
        }
}

// A name that many folders hold, as a project's files repeat across a home folder: typed whole, it
// fills the page with exact names long before every folder is looked at, and a folder (or a block
// of them) none of whose rows can score what the page's last exact name does is passed over, even
// where it may hold the name too. Every page stays the one that scoring every name gives: with one
// worker and with several, with a boost that lifts one deep copy of the name, and with a folder
// preferred, whose exact names rank first whatever they score.
TEST_F(FileNameSearchTest, ANameManyFoldersHoldGivesThePageOfEveryNameScored)
{
    const quint64 seed = testSeed();
    SCOPED_TRACE("TOVRANE_TEST_SEED=" + std::to_string(seed));
    SeededTree tree(seed);
    tree.fill(4000);
    const QString common = tree.words.at(int(tree.random.bounded(qint64(tree.words.size()))));
    QString deepest;
    int deepestDepth = 0;
    for (auto it = tree.folders.begin(); it != tree.folders.end(); ++it) {
        if (tree.random.bounded(4) != 0) continue;
        // The name itself, as a file or a folder, with a capital, beside an extension, or begun.
        const QString variants[] = {common, common, common.left(1).toUpper() + common.mid(1), common + QStringLiteral(".md"),
                                    common + QStringLiteral("_") + tree.word()};
        const int variant = int(tree.random.bounded(5));
        it.value().items.append(it.value().store(variants[variant], variant == 1 ? FolderEntries::folder : 0));
        ++it.value().count;
        if (variant == 0 && int(it.key().count(QLatin1Char('/'))) > deepestDepth) {
            deepestDepth = int(it.key().count(QLatin1Char('/')));
            deepest = it.key();
        }
    }
    ASSERT_FALSE(deepest.isEmpty());
    const IndexedFolders index(tree.folders);
    ASSERT_GE(index.fileCount(), FileNameSearch::parallelThreshold);
    for (const QString& text : {common, common + QStringLiteral(".md"), common.left(common.size() - 1)})
        for (const int limit : {1, 7, 60})
            for (const int variant : {0, 1, 2}) {
                FileNameSearch s = search(text, limit);
                if (variant == 1) s.boosts.insert(deepest + QLatin1Char('/') + common, 45);
                if (variant == 2) s.preferredFolder = deepest;
                const std::vector<FileSearchResult> expected = bruteForcePage(s, index);
                const auto [parallel, single] = parallelAndSingle(s, index);
                ASSERT_TRUE(parallel && single);
                EXPECT_EQ(parallel->results, expected) << text.toStdString() << " limit " << limit << " variant " << variant;
                EXPECT_EQ(single->results, expected) << text.toStdString() << " limit " << limit << " variant " << variant;
            }
}

// The search passes over the blocks of folders whose bits lack a word, and every page stays the
// one the search gives without: over a tree drawn from a printed seed, made in one go and then
// changed folder by folder, for whole-index searches and for keystrokes narrowed by the one before.
TEST_F(FileNameSearchTest, PassingOverBlocksKeepsEveryPage)
{
    const quint64 seed = testSeed();
    SCOPED_TRACE("TOVRANE_TEST_SEED=" + std::to_string(seed));
    SeededTree tree(seed);
    tree.fill(3000);
    IndexedFolders index(tree.folders);
    ASSERT_GE(index.fileCount(), FileNameSearch::parallelThreshold);
    expectBlocksHoldTheirFolders(index);

    auto compare = [&](const IndexedFolders& table, const QStringList& queries, bool brute) {
        for (const QString& text : queries) {
            for (const int limit : {7, 60}) {
                FileNameSearch s = search(text, limit);
                FileNameSearch::passesOverBlocks = true;
                const auto pruned = s.run(table, never());
                FileNameSearch::passesOverBlocks = false;
                const auto whole = s.run(table, never());
                FileNameSearch::passesOverBlocks = true;
                ASSERT_TRUE(pruned && whole);
                EXPECT_EQ(pruned->results, whole->results) << text.toStdString() << " limit " << limit;
                if (brute && limit == 7 && !whole->results.empty() && !whole->results.front().isHomophone) {
                    EXPECT_EQ(whole->results, bruteForcePage(s, table)) << text.toStdString();
                }
            }
        }
    };
    const QStringList queries = queriesOf(tree, 240);
    compare(index, queries.mid(0, 200), false);
    compare(index, queries.mid(200), true);

    // Changed one folder at a time, as the watcher changes it: folders removed (the last of a
    // level moves into the place), replaced, and added (moving the first of each deeper level).
    QStringList paths = tree.folders.keys();
    std::sort(paths.begin(), paths.end());
    for (int i = 0; i < 600; ++i) {
        const QString& path = paths.at(int(tree.random.bounded(qint64(paths.size()))));
        switch (i % 3) {
        case 0: index.set(path, std::nullopt); break;
        case 1: index.set(path, tree.table()); break;
        default: index.set(tree.path(), tree.table()); break;
        }
    }
    expectBlocksHoldTheirFolders(index);
    // Many stored one by one with their blocks left for later, then built once.
    for (int i = 0; i < 300; ++i)
        index.set(i % 2 ? tree.path() : paths.at(i), tree.table(), IndexedFolders::Summary::compute,
                  IndexedFolders::Blocks::later);
    index.buildBlockGrams();
    expectBlocksHoldTheirFolders(index);
    compare(index, queriesOf(tree, 200), false);

    // Typed key by key, each keystroke narrowed to the folders the one before selected.
    for (const QString& text : queriesOf(tree, 12)) {
        std::shared_ptr<const FileNameSearch::FolderSelection> last[2];
        for (qsizetype n = 1; n <= text.size(); ++n) {
            std::optional<FileNameSearch::Page> pages[2];
            for (const bool blocks : {true, false}) {
                FileNameSearch s = search(text.left(n), 7);
                s.narrowTo = last[blocks];
                std::shared_ptr<const FileNameSearch::FolderSelection> next;
                s.selected = &next;
                FileNameSearch::passesOverBlocks = blocks;
                pages[blocks] = s.run(index, never());
                last[blocks] = next;
            }
            FileNameSearch::passesOverBlocks = true;
            ASSERT_TRUE(pages[0] && pages[1]);
            EXPECT_EQ(pages[1]->results, pages[0]->results) << text.left(n).toStdString();
        }
    }
}

// A number beside a word of letters, each held by a few folders only: in a name, in the path
// alone, in both or in neither, folders where the one is in a name and the other only in the path,
// and many folders that hold neither (most of whose blocks' paths do not hold the word either).
// Whether a folder is passed over before its path or table is read, or its path is read before
// its bytes are searched for the number, every page is that of every name scored, with one
// worker or many, as built, after folders changed one by one or many at once, and typed key by
// key over the folders each key before selected.
TEST_F(FileNameSearchTest, ANumberBesideAWordGivesThePageOfEveryNameScored)
{
    const quint64 seed = testSeed();
    SCOPED_TRACE("TOVRANE_TEST_SEED=" + std::to_string(seed));
    QRandomGenerator draw{quint32(seed)};
    const QString word = QStringLiteral("kwq"), number = QStringLiteral("417");
    QHash<QString, FolderEntries> folders;
    int held = 0;
    // A folder of the kind drawn (which of the two its names hold and which its path holds,
    // mostly neither: so few paths hold the word that most blocks' paths do not), at `path`
    // when given.
    auto folder = [&](int f, QString path = {}) {
        const int kind = draw.bounded(100);
        const bool wordInName = kind == 0 || kind == 1 || kind == 5, numberInName = kind == 0 || kind == 2 || kind == 6;
        const bool wordInPath = kind == 2 || kind == 3, numberInPath = kind == 1 || kind == 4;
        if (path.isEmpty())
            path = QStringLiteral("/idx/g%1/%2f%3%4")
                       .arg(f % 37)
                       .arg(wordInPath ? QStringLiteral("Kwq-") : QString())
                       .arg(f)
                       .arg(numberInPath ? QStringLiteral("-") + number : QString());
        FolderEntries t;
        for (int i = 0; i < 20; ++i) {
            // Numbers of three digits and more, most of them beside other letters.
            QString name = QStringLiteral("notes %1 %2").arg(draw.bounded(100000)).arg(QChar(char16_t('a' + draw.bounded(26))));
            if (i == 0 && wordInName) name += QStringLiteral(" Kwq");
            if (i == (draw.bounded(2) ? 0 : 1) && numberInName) name += QStringLiteral(" x") + number;
            t.items.append(t.store(name + QStringLiteral(".txt"), 0));
            ++t.count;
            held += name.contains(word, Qt::CaseInsensitive) || name.contains(number);
        }
        return std::pair{path, t};
    };
    for (int f = 0; f < 1500; ++f) {
        auto [path, t] = folder(f);
        folders.insert(path, t);
    }
    ASSERT_GT(held, 0);
    IndexedFolders index(folders);
    expectBlocksHoldTheirFolders(index);
    const QStringList queries{number + QLatin1Char(' ') + word, word + QLatin1Char(' ') + number,
                              number.left(2) + QLatin1Char(' ') + word, number + QStringLiteral(" kw")};
    auto expectEveryPage = [&](const char* stage) {
        for (const QString& text : queries)
            for (const int limit : {3, 60}) {
                const FileNameSearch s = search(text, limit);
                const auto [parallel, single] = parallelAndSingle(s, index);
                ASSERT_TRUE(parallel && single) << text.toStdString();
                const std::vector<FileSearchResult> expected = bruteForcePage(s, index);
                EXPECT_FALSE(expected.empty()) << text.toStdString();
                EXPECT_EQ(single->results, expected) << stage << ": " << text.toStdString() << " limit " << limit;
                EXPECT_EQ(parallel->results, expected) << stage << ": " << text.toStdString() << " limit " << limit;
            }
    };
    expectEveryPage("built");

    // Folders changed one at a time, as the watcher changes them: the blocks' bits of each place
    // follow the folder that takes it, whose names now hold the number or no longer do. Removed
    // (the last of a level moves into the place), replaced, and added; then many stored with
    // their blocks left for later, built once.
    QStringList paths = folders.keys();
    std::sort(paths.begin(), paths.end());
    for (int i = 0; i < 450; ++i) {
        const QString& path = paths.at(int(draw.bounded(qint64(paths.size()))));
        switch (i % 3) {
        case 0: index.set(path, std::nullopt); break;
        case 1: index.set(path, folder(0, path).second); break;
        default: {
            auto [added, t] = folder(1500 + i);
            index.set(added, t);
        }
        }
    }
    expectBlocksHoldTheirFolders(index);
    expectEveryPage("changed");
    for (int i = 0; i < 200; ++i) {
        auto [path, t] = i % 2 ? folder(2000 + i) : folder(0, paths.at(i));
        index.set(path, t, IndexedFolders::Summary::compute, IndexedFolders::Blocks::later);
    }
    index.buildBlockGrams();
    expectEveryPage("built later");
    expectEveryKeyScoresEveryName(index, queries.front());
}

// A word that some names hold only in their syllables (full pinyin or initials, never in their
// bytes as letters), typed key by key over a whole index: every key's page is that of every name
// scored, however few rows the page holds.
TEST_F(FileNameSearchTest, WordsHeldOnlyInSyllablesKeepTheirRowsKeyByKey)
{
    const quint64 seed = testSeed();
    SCOPED_TRACE("TOVRANE_TEST_SEED=" + std::to_string(seed));
    SeededTree tree(seed);
    tree.fill(2500);
    const QStringList spoken = {QStringLiteral("骆驼蜗牛.txt"), QStringLiteral("旧的骆驼蜗牛"), QStringLiteral("骆驼 notes.md")};
    // In one folder of every 200.
    int seen = 0, added = 0;
    for (auto it = tree.folders.begin(); it != tree.folders.end(); ++it)
        if (seen++ % 200 == 0) {
            it.value().items.append(it.value().store(spoken.at(added++ % int(spoken.size())), 0));
            ++it.value().count;
        }
    const IndexedFolders index(tree.folders);
    ASSERT_GE(index.fileCount(), FileNameSearch::parallelThreshold);
    for (const QString& text : {QStringLiteral("luotuowoniu"), QStringLiteral("ltwn"), QStringLiteral("jiudeluo")}) {
        expectEveryKeyScoresEveryName(index, text);
        // The whole word finds the names that spell it.
        const auto whole = search(text, 7).run(index, never());
        ASSERT_TRUE(whole);
        EXPECT_FALSE(whole->results.empty()) << text.toStdString();
    }
}

// A word that only a folder's path holds, in a folder whose names hold each of its triples apart
// (the summaries let a name hold it, the names' bytes do not), keeps the folder selected key by
// key: a word typed after it finds the folder's names through the path.
TEST_F(FileNameSearchTest, AWordOnlyAPathHoldsKeepsItsFolderKeyByKey)
{
    const quint64 seed = testSeed();
    SCOPED_TRACE("TOVRANE_TEST_SEED=" + std::to_string(seed));
    SeededTree tree(seed);
    tree.fill(2500);
    FolderEntries held;
    for (const QString& name : {QStringLiteral("zqxjz notes.txt"), QStringLiteral("xjzq plan.md"), QStringLiteral("nook.pdf")}) {
        held.items.append(held.store(name, 0));
        ++held.count;
    }
    tree.folders.insert(tree.root + QStringLiteral("/zqxjzq archive/kept"), held);
    const IndexedFolders index(tree.folders);
    ASSERT_GE(index.fileCount(), FileNameSearch::parallelThreshold);
    const QString text = QStringLiteral("zqxjzq no");
    expectEveryKeyScoresEveryName(index, text);
    // The folder's names are found by the path's word.
    const auto whole = search(text, 7).run(index, never());
    ASSERT_TRUE(whole);
    EXPECT_TRUE(std::any_of(whole->results.begin(), whole->results.end(),
                            [](const FileSearchResult& r) { return r.path.contains(QStringLiteral("/zqxjzq archive/kept/")); }));
}

// Typed key by key over a tree drawn from a printed seed, each keystroke narrowed to the folders the
// one before selected, every page is the one a fresh search gives: words typed on (in letters, as
// syllables and as initials, as digits, as a component of some folder's path), a key taken back and
// typed again, a word added after one of one or two letters, and an earlier word changed.
TEST_F(FileNameSearchTest, TypingKeyByKeyGivesTheFreshPage)
{
    const quint64 seed = testSeed();
    SCOPED_TRACE("TOVRANE_TEST_SEED=" + std::to_string(seed));
    // Also a tree whose folders all lie at the depth past which a row loses no more for it, where
    // a word's deepest folders are matched in two rounds and the second round's findings select
    // folders for the next key too.
    for (const bool deep : {false, true}) {
        SeededTree tree(seed);
        if (deep) tree.root = QStringLiteral("/t/a/b/c/d/e/f/g/h/i/j");
        tree.fill(deep ? 4000 : 2500);
        const IndexedFolders index(tree.folders);
        ASSERT_GE(index.fileCount(), FileNameSearch::parallelThreshold);

        QStringList typed = queriesOf(tree, 24);
        // A short word whose folders a path may hold, with a word of a name or of a path after it.
        const QStringList more = queriesOf(tree, 8);
        for (int i = 0; i < int(more.size()); ++i)
            typed << more.at(i).left(1 + i % 2) + QLatin1Char(' ') + queriesOf(tree, 1).front();
        int narrowed = 0;
        for (const QString& text : std::as_const(typed)) {
            QStringList keys;
            for (qsizetype n = 1; n <= text.size(); ++n) keys << text.left(n);
            // Two keys taken back and typed again.
            keys << text.left(text.size() - 1) << text.left(text.size() - 2) << text.left(text.size() - 1) << text;
            // An earlier word changed (its last letter replaced), then the text typed on after it.
            if (const qsizetype space = text.indexOf(QLatin1Char(' ')); space > 0) {
                QString changed = text;
                changed[space - 1] = changed[space - 1] == QLatin1Char('q') ? QLatin1Char('z') : QLatin1Char('q');
                keys << changed << changed + QLatin1Char('x');
            }
            std::shared_ptr<const FileNameSearch::FolderSelection> last;
            for (const QString& key : std::as_const(keys)) {
                if (key.trimmed().isEmpty()) continue;
                for (const int limit : {7, 60}) {
                    FileNameSearch s = search(key, limit);
                    const auto fresh = s.run(index, never());
                    if (limit == 60) {
                        if (last && last->covering(s.query, index)) ++narrowed;
                        s.narrowTo = last;
                        s.selected = &last;
                    } else {
                        // Narrowed by the selection without taking the next one: the same key with
                        // another page size reads the same folders.
                        s.narrowTo = last;
                    }
                    const auto page = s.run(index, never());
                    ASSERT_TRUE(fresh && page);
                    EXPECT_EQ(page->results, fresh->results) << key.toStdString() << " limit " << limit;
                }
            }
        }
        EXPECT_GT(narrowed, 100);
    }
}
