// The name search over a whole index of 1,000,000 names, beside plocate answering from its own
// database over the very same tree: per query our median and 99th-percentile latency, plocate's
// median (a whole process run, with the cost of starting a trivial process beside it) and the
// ratio. The tree is generated once (seeded) in the build tree and reused.

#include "BenchFolder.h"
#include "FileSearchBenchSupport.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "FileSearch/Index/DriveIndexCache.h"
#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/FolderEntries.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "FileSearch/Index/NameGrams.h"
#include "FileSearch/Search/FileNameSearch.h"
#include "Platform/Linux/InotifyFileSystemEvents.h"
#include "Platform/Sim/SimHost.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QtGlobal>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileIndexBench {

constexpr int treeNames = 1'000'000;
constexpr int treeFolders = 55'000;
constexpr int treeDepth = 9;
constexpr int markerCount = 1000;
constexpr const char* markerWord = "qzvmarkerq";

using Clock = std::chrono::steady_clock;

QString benchDirectory()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString treePath() { return benchDirectory() + QStringLiteral("/filesearch-tree"); }

// The tree may be a symbolic link to another build's complete tree: its target is walked, as find
// and updatedb walk it.
QString treeRoot()
{
    const QString target = QFileInfo(treePath()).canonicalFilePath();
    return target.isEmpty() ? treePath() : target;
}

// What the tree's marker holds once every name is written.
QByteArray treeComplete() { return QByteArrayLiteral("filesearch-tree ") + QByteArray::number(treeNames) + '\n'; }

void touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// Writes the tree once: 55,000 folders up to 9 levels deep holding 1,000,000 names in all (and
// the folder's marker, which records that it is complete). An unfinished tree is written again only
// when this benchmark made it: a symbolic link or a folder of anyone else's stops the run.
void generateTree()
{
    if (benchFolder::state(treePath()) == treeComplete()) return;
    benchFolder::makeAfresh(treePath(), QByteArrayLiteral("filesearch-tree being written\n"));

    static const char* english[] = {"report", "annual", "budget", "meeting", "notes", "invoice", "project", "plan",
                                    "summary", "photo", "draft", "contract", "review", "design", "export", "portal"};
    static const char* chinese[] = {"中文", "报告", "会议", "项目", "合同", "照片", "计划", "总结", "发票", "设计"};
    static const char* extensions[] = {".pdf", ".docx", ".txt", ".md", ".jpg", ".png", ".cpp", ".h", ".zip"};
    std::mt19937 random(20261216);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };

    // Folders, breadth first: each new folder goes under a random folder above the depth limit.
    std::vector<std::string> folders{treeRoot().toStdString()};
    std::vector<int> depth{0};
    for (int i = 1; i <= treeFolders; ++i) {
        int parent;
        do parent = pick(int(folders.size()));
        while (depth[size_t(parent)] >= treeDepth);
        std::string name;
        if (i % 997 == 0) name = "node_modules";
        else if (i % 1499 == 0) name = ".git";
        else name = std::string(pick(3) == 0 ? chinese[pick(10)] : english[pick(16)]) + "-" + std::to_string(i);
        if (name[0] != '.' && name != "node_modules" && pick(20) == 0) name = "." + name;
        const std::string unique = folders[size_t(parent)] + "/" + name;
        if (::mkdir(unique.c_str(), 0755) != 0) {
            --i;  // the parent already has this name: another parent takes it
            continue;
        }
        folders.push_back(unique);
        depth.push_back(depth[size_t(parent)] + 1);
    }
    const int files = treeNames - treeFolders;
    for (int i = 0; i < files; ++i) {
        std::string name;
        const int words = 1 + pick(3);
        for (int w = 0; w < words; ++w) {
            if (w > 0) name += pick(2) ? " " : "_";
            name += pick(4) == 0 ? chinese[pick(10)] : english[pick(16)];
        }
        if (i % (files / markerCount) == 0 && i / (files / markerCount) < markerCount) name += std::string("_") + markerWord;
        name += " " + std::to_string(i) + extensions[pick(9)];
        if (pick(20) == 0) name = "." + name;
        touch(QByteArray::fromStdString(folders[size_t(pick(int(folders.size())))] + "/" + name));
    }
    benchFolder::setState(treePath(), treeComplete());
}

SimHost::Scope& searchBenchHost()
{
    static SimHost::Scope host;
    return host;
}

// The tree read into a folder table (once, outside every timing).
const IndexedFolders& treeIndex()
{
    static const IndexedFolders index = [] {
        searchBenchHost();
        generateTree();
        QHash<QString, FolderEntries> folders;
        QStringList pending{treeRoot()};
        while (!pending.isEmpty()) {
            const QString folder = pending.takeLast();
            std::optional<FileSearchDirectory> d = FileSearchDirectory::read(folder, false, [] { return false; });
            if (!d) continue;
            folders.insert(folder, d->entries);
            pending << d->subfolders;
        }
        IndexedFolders out(folders);
        std::fprintf(stderr, "index: %lld names in %lld folders\n", qlonglong(out.fileCount()), qlonglong(folders.size()));
        return out;
    }();
    return index;
}

using fileSearchBench::runProcess;

QString plocateDatabase() { return benchDirectory() + QStringLiteral("/filesearch-tree.plocate.db"); }

// plocate's database over the tree, built once per run and checked against the planted names.
bool plocateReady()
{
    static const bool ready = [] {
        treeIndex();
        const std::string db = plocateDatabase().toStdString();
        const double built = runProcess({"updatedb", "-U", treeRoot().toStdString(), "-o", db, "-l", "no", "--prunefs", "",
                                         "--prunenames", "", "--prunepaths", "", "--prune-bind-mounts", "no"});
        if (built < 0) {
            std::fprintf(stderr, "FAILED: updatedb could not build %s\n", db.c_str());
            return false;
        }
        std::string count;
        runProcess({"plocate", "-d", db, "-c", markerWord}, &count);
        if (std::atoi(count.c_str()) != markerCount) {
            std::fprintf(stderr, "FAILED: plocate counts %s names with the marker, the tree has %d\n", count.c_str(), markerCount);
            std::abort();
        }
        return true;
    }();
    return ready;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

double trivialProcessMs()
{
    static const double ms = [] {
        std::vector<double> times;
        for (int i = 0; i < 20; ++i) times.push_back(runProcess({"true"}));
        return percentile(times, 0.5);
    }();
    return ms;
}

struct BenchQuery {
    const char* name;
    QString text;
    std::vector<std::string> peer;  // plocate's arguments after the database; empty: none
};

// TOVRANE_SEARCH_BENCH_RUNS overrides the number of timed runs per query (a profile under
// callgrind needs one or two, not a hundred).
int benchRuns(int runs)
{
    const int wanted = qEnvironmentVariableIntValue("TOVRANE_SEARCH_BENCH_RUNS");
    return wanted > 0 ? wanted : runs;
}

// TOVRANE_SEARCH_BENCH_WORKERS caps the workers of every query (a profile on one or two cores).
std::vector<double> timeOurs(const QString& text, int runs)
{
    runs = benchRuns(runs);
    if (const int cap = qEnvironmentVariableIntValue("TOVRANE_SEARCH_BENCH_WORKERS"); cap > 0) FileNameSearch::workerCap = cap;
    const IndexedFolders& index = treeIndex();
    FileNameSearch search;
    search.query = FileMatcher::Query(text);
    search.limit = 60;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const auto page = search.run(index, [] { return false; });
        benchmark::DoNotOptimize(page);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return times;
}

void report(benchmark::State& state, const std::vector<double>& ours, const std::vector<std::string>& peer)
{
    state.counters["ours_median_ms"] = percentile(ours, 0.5);
    state.counters["ours_p99_ms"] = percentile(ours, 0.99);
    // The fastest run: on a shared machine the figure least disturbed by the other processes.
    state.counters["ours_min_ms"] = percentile(ours, 0);
    // TOVRANE_SEARCH_BENCH_PEER=0 leaves plocate out (a profile of our side alone).
    const bool withPeer = qEnvironmentVariable("TOVRANE_SEARCH_BENCH_PEER") != QLatin1String("0");
    if (!peer.empty() && withPeer && plocateReady()) {
        std::vector<std::string> args{"plocate", "-d", plocateDatabase().toStdString()};
        args.insert(args.end(), peer.begin(), peer.end());
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) times.push_back(runProcess(args));
        const double theirs = percentile(times, 0.5);
        state.counters["plocate_median_ms"] = theirs;
        state.counters["process_start_ms"] = trivialProcessMs();
        state.counters["ratio"] = theirs > 0 ? percentile(ours, 0.5) / theirs : 0;
    }
}

const std::vector<BenchQuery>& benchQueries()
{
    // plocate has no pinyin: a pinyin query is compared with plocate finding an ASCII word of the
    // same length.
    static const std::vector<BenchQuery> queries = {
        {"substring port", QStringLiteral("port"), {"-i", "-l", "60", "port"}},
        {"two words annual report", QStringLiteral("annual report"), {"-i", "-l", "60", "annual", "report"}},
        {"full pinyin zhongwen", QStringLiteral("zhongwen"), {"-i", "-l", "60", "contract"}},
        {"initials zw", QStringLiteral("zw"), {"-i", "-l", "60", "pl"}},
        {"chinese 中文", QStringLiteral("中文"), {"-l", "60", "中文"}},
        {"suffix report *.pdf", QStringLiteral("report *.pdf"), {"-i", "-l", "60", "--regex", "report[^/]*\\.pdf$"}},
        {"common word report", QStringLiteral("report"), {"-i", "-l", "60", "report"}},
        // In 1,000 of the million names.
        {"rare word", QString::fromLatin1(markerWord), {"-i", "-l", "60", markerWord}},
        // In none.
        {"absent word xylophone", QStringLiteral("xylophone"), {"-i", "-l", "60", "xylophone"}},
        {"prefix invo", QStringLiteral("invo"), {"-i", "-l", "60", "--regex", "/invo[^/]*$"}},
        {"path query report/annual", QStringLiteral("report/annual"), {"-i", "-l", "60", "/report", "annual"}},
        // Two Chinese words typed without their space: no name holds them so, and the search runs
        // again by their pronunciation.
        {"homophones 中文报告", QStringLiteral("中文报告"), {"-l", "60", "中文报告"}},
    };
    return queries;
}

} // namespace fileIndexBench

using namespace fileIndexBench;

static void BM_Search(benchmark::State& state)
{
    const BenchQuery& q = benchQueries()[size_t(state.range(0))];
    state.SetLabel(q.name);
    treeIndex();
    std::vector<double> ours;
    for (auto _ : state) ours = timeOurs(q.text, 100);
    report(state, ours, q.peer);
}
BENCHMARK(BM_Search)->DenseRange(0, 11)->Iterations(1)->Unit(benchmark::kMillisecond);

// The prefix typed key by key, and the first keystrokes of other words: letters that begin no
// name (a pinyin initial, a rare letter).
static void BM_SearchPrefixKeystrokes(benchmark::State& state)
{
    static const char* prefixes[] = {"r", "re", "rep", "repo", "repor", "report", "x", "z", "q"};
    const char* prefix = prefixes[state.range(0)];
    state.SetLabel(prefix);
    treeIndex();
    std::vector<double> ours;
    for (auto _ : state) ours = timeOurs(QString::fromUtf8(prefix), 100);
    report(state, ours, {"-i", "-l", "60", "--regex", std::string("/") + prefix + "[^/]*$"});
}
BENCHMARK(BM_SearchPrefixKeystrokes)->DenseRange(0, 8)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole-index search with one worker and with all of them.
static void BM_SearchWorkers(benchmark::State& state)
{
    treeIndex();
    FileNameSearch::workerCap = int(state.range(0));
    state.SetLabel(state.range(0) == 1 ? "1 worker, port" : "all workers, port");
    std::vector<double> ours;
    for (auto _ : state) ours = timeOurs(QStringLiteral("port"), 60);
    FileNameSearch::workerCap = 8;
    report(state, ours, {});
}
BENCHMARK(BM_SearchWorkers)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// A pasted paragraph of 100,000 characters: an empty page, in the time of an ordinary query.
static void BM_SearchPastedParagraph(benchmark::State& state)
{
    treeIndex();
    QString paragraph;
    while (paragraph.size() < 100'000) paragraph += QStringLiteral("quarterly 报告 xylophone ");
    paragraph.truncate(100'000);
    std::vector<double> ours;
    for (auto _ : state) ours = timeOurs(paragraph, 20);
    report(state, ours, {});
}
BENCHMARK(BM_SearchPastedParagraph)->Iterations(1)->Unit(benchmark::kMillisecond);

// MARK: - The index service over the same tree

namespace fileIndexBench {

double msSince(fileIndexBench::Clock::time_point start) { return std::chrono::duration<double, std::milli>(fileIndexBench::Clock::now() - start).count(); }

// GNU find walking the tree and printing nothing: the median of three runs, the page cache warm.
double findMedianMs()
{
    static const double ms = [] {
        const std::string root = treeRoot().toStdString();
        runProcess({"find", root, "-printf", ""});
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) times.push_back(runProcess({"find", root, "-printf", ""}));
        return percentile(times, 0.5);
    }();
    return ms;
}

// The memory taken from malloc: the arenas' chunks in use and the blocks it maps on their own.
std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The resident anonymous memory of the process (RssAnon), in bytes.
std::size_t residentAnonymous()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:")) return std::size_t(line.mid(8).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

// The heap block of an implicitly shared array (its header, elements and spare room) with the
// allocator's own word; 0 when it has none of its own.
template <typename Array>
std::size_t blockBytes(const Array& array)
{
    Array shared = array;  // shares the block: reading its pointer does not copy it
    const void* d = shared.data_ptr().d_ptr();
    return d ? ::malloc_usable_size(const_cast<void*>(d)) + sizeof(std::size_t) : 0;
}
// A list does not show its block: the chunk that malloc gives its header and capacity.
template <typename T>
std::size_t blockBytes(const QList<T>& list)
{
    if (list.capacity() == 0) return 0;
    const std::size_t requested = sizeof(QArrayData) + std::size_t(list.capacity()) * sizeof(T) + sizeof(std::size_t);
    return std::max<std::size_t>(32, (requested + 15) / 16 * 16);
}

// The chunk that malloc gives a path's key: its header and bytes with the allocator's own word.
std::size_t keyBlockBytes(const IndexedFolders::Key& key)
{
    if (key.bytes().isEmpty()) return 0;
    const std::size_t requested = IndexedFolders::Key::blockHeader + std::size_t(key.bytes().size()) + sizeof(std::size_t);
    return std::max<std::size_t>(32, (requested + 15) / 16 * 16);
}

// Where the heap of a folder table goes, per indexed name (TOVRANE_INDEX_BREAKDOWN=1 prints it).
void printBreakdown(const IndexedFolders& folders, double heapDelta)
{
    const double names = double(folders.fileCount());
    double records = 0, recordBlocks = 0, nameBytes = 0, aliasBytes = 0, lowerBytes = 0, pinyinBytes = 0, byteBlocks = 0;
    double bytesPayload = 0, pathPayload = 0, pathBlocks = 0, tables = 0, pinyinNames = 0, inBlocks = 0;
    for (auto f = folders.begin(); f != folders.end(); ++f) {
        ++tables;
        const FolderEntries& e = f.entries();
        records += double(e.items.size() * qsizetype(sizeof(FolderEntries::Item)));
        recordBlocks += double(blockBytes(e.items));
        // Arrays in a block that many tables share: their bytes alone (the blocks' own spare room
        // and counts are what is left over below).
        if (e.storage && blockBytes(e.items) == 0) inBlocks += double(e.items.size() * qsizetype(sizeof(FolderEntries::Item)));
        if (e.storage && blockBytes(e.bytes) == 0) inBlocks += double(e.bytes.size());
        for (const FolderEntries::Item& item : e.items) {
            (item.flags & FolderEntries::alias ? aliasBytes : nameBytes) += item.nameLength;
            if (item.lowerStored()) lowerBytes += item.lowerLength;
            if (item.hasPinyin()) {
                const qsizetype form = e.pinyin(item).size();
                pinyinBytes += double(form + (form < 255 ? 1 : 3));  // with its length in front
                ++pinyinNames;
            }
        }
        bytesPayload += double(e.bytes.size());
        byteBlocks += double(blockBytes(e.bytes));
        pathPayload += double(f.key().bytes().size());
        pathBlocks += double(keyBlockBytes(f.key()));
    }
    // The partitions' arrays of keys and tables and their slots: a detached copy of each partition
    // costs what the partition costs (its keys and tables are shared, not copied).
    double hash = 0;
    for (const auto& partition : folders.partitions()) {
        ::malloc_trim(0);
        const std::size_t before = heapInUse();
        IndexedFolders::Partition copy = partition;
        copy.detach();
        hash += double(heapInUse() - before);
    }
    const double accounted = recordBlocks + byteBlocks + inBlocks + pathBlocks + hash;
    std::fprintf(stderr,
                 "heap per name: %.2f (%.0f names, %.0f folders)\n"
                 "  records      %6.2f  (own blocks %.2f: header, spare room, malloc word)\n"
                 "  name bytes   %6.2f  (own blocks %.2f; names %.2f, display names %.2f, lower-case %.2f, pinyin %.2f over %.0f names)\n"
                 "  path keys    %6.2f  (blocks %.2f)\n"
                 "  shared table blocks: %.2f of records and bytes\n"
                 "  partitions   %6.2f  (%zu bytes a folder, and its slots)\n"
                 "  other        %6.2f  (the shared blocks' spare room and counts, the rest of the process)\n",
                 heapDelta / names, names, tables, records / names, recordBlocks / names, bytesPayload / names,
                 byteBlocks / names, nameBytes / names, aliasBytes / names, lowerBytes / names, pinyinBytes / names,
                 pinyinNames, pathPayload / names, pathBlocks / names, inBlocks / names, hash / names,
                 sizeof(IndexedFolders::Key) + sizeof(FolderEntries), (heapDelta - accounted) / names);
}

} // namespace fileIndexBench

// A first rebuild of the tree from start() to isIndexing false, the time until the first batch is
// searchable, the heap per indexed name, and searchPage end to end for "report".
static void BM_LocalScan(benchmark::State& state)
{
    treeIndex();
    fileSearchBench::application();
    const double find = findMedianMs();
    for (auto _ : state) {
        ::malloc_trim(0);
        const std::size_t heapBefore = heapInUse();
        const std::size_t residentBefore = residentAnonymous();
        FileIndex::Options o;
        o.mainRoots = {treeRoot()};
        o.mountedVolumes = [] { return std::vector<SearchVolume>{}; };
        o.hasContentKind = [](const QString&) { return false; };
        auto index = FileIndex::create(std::move(o));
        std::optional<double> firstBatch;
        const auto start = fileIndexBench::Clock::now();
        auto firstCount = index->fileCount().subscribe([&](qint64 count) {
            if (count > 0 && !firstBatch) firstBatch = msSince(start);
        });
        index->start();
        // Waiting blocks in the event loop: a polling main thread would take a core from the scan.
        QEventLoop scanned;
        auto indexing = index->isIndexing().subscribe([&](bool busy) {
            if (!busy) scanned.quit();
        });
        if (index->isIndexing().value()) scanned.exec();
        const double ours = msSince(start);
        index->queue().sync([] {});
        ::malloc_trim(0);
        const std::size_t heapAfter = heapInUse();
        const std::size_t residentAfter = residentAnonymous();
        const qint64 names = index->fileCount().value();
        if (qEnvironmentVariableIntValue("TOVRANE_INDEX_BREAKDOWN") == 1)
            index->queue().sync([&] { printBreakdown(index->folders(), double(qint64(heapAfter) - qint64(heapBefore))); });
        std::vector<double> pages;
        for (int i = 0; i < 31; ++i) {
            QEventLoop loop;
            const auto asked = fileIndexBench::Clock::now();
            index->searchPage(FileMatcher::Query(QStringLiteral("report")), 60, {}, std::nullopt, std::nullopt, nullptr, {},
                              {}, [&](const FileNameSearch::Page&) { loop.quit(); });
            loop.exec();
            pages.push_back(msSince(asked));
        }
        state.counters["ours_ms"] = ours;
        state.counters["find_ms"] = find;
        state.counters["ratio"] = find > 0 ? ours / find : 0;
        state.counters["first_batch_ms"] = firstBatch.value_or(-1);
        state.counters["names"] = double(names);
        state.counters["heap_bytes_per_name"] = names > 0 ? double(qint64(heapAfter) - qint64(heapBefore)) / double(names) : 0;
        state.counters["rss_bytes_per_name"] =
            names > 0 ? double(qint64(residentAfter) - qint64(residentBefore)) / double(names) : 0;
        state.counters["searchPage_median_ms"] = percentile(pages, 0.5);
        if (plocateReady()) {
            const QFileInfo db(plocateDatabase());
            state.counters["plocate_db_bytes_per_name"] = double(db.size()) / double(treeNames);
        }
        index->stop(false);
        index->queue().sync([] {});
    }
}
BENCHMARK(BM_LocalScan)->Iterations(1)->Unit(benchmark::kMillisecond);

// What storing a folder's table costs the index queue over the whole tree: summarize() of every
// table, and of that the name filters (NameGrams) alone, one thread, the fastest of five rounds.
static void BM_SummarizeTree(benchmark::State& state)
{
    const IndexedFolders& index = treeIndex();
    std::vector<FolderEntries> tables;
    for (const auto& [path, entries] : index) tables.push_back(entries);
    double whole = 0, grams = 0;
    for (auto _ : state) {
        std::vector<double> wholeRuns, gramRuns;
        for (int round = 0; round < 5; ++round) {
            auto start = fileIndexBench::Clock::now();
            for (FolderEntries& t : tables) t.summarize();
            wholeRuns.push_back(msSince(start));
            start = fileIndexBench::Clock::now();
            for (const FolderEntries& t : tables) {
                NameGrams g = NameGrams::empty();
                const auto* data = reinterpret_cast<const std::uint8_t*>(t.bytes.constData());
                for (const FolderEntries::Item& item : t.items) {
                    g.addForm(std::span<const std::uint8_t>(data + item.lowerStart(), item.lowerLength));
                    if (!item.hasPinyin()) continue;
                    const QByteArrayView y = t.pinyin(item);
                    g.addPinyin(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(y.data()), std::size_t(y.size())));
                }
                benchmark::DoNotOptimize(g);
            }
            gramRuns.push_back(msSince(start));
        }
        whole = percentile(wholeRuns, 0);
        grams = percentile(gramRuns, 0);
    }
    state.counters["summarize_ms"] = whole;
    state.counters["grams_ms"] = grams;
    state.counters["names"] = double(index.fileCount());
}
BENCHMARK(BM_SummarizeTree)->Iterations(1)->Unit(benchmark::kMillisecond);

// A folder's changed table stored into the index over the tree while a search holds a copy of
// the index, as the index queue stores a folder that changed: the first change copies the
// folder's partition away from the copy, and a change after it (the folder removed and added
// again) finds the partition its own. Medians over 200 folders of every depth.
static void BM_FolderChange(benchmark::State& state)
{
    const IndexedFolders& index = treeIndex();
    std::vector<std::pair<QString, FolderEntries>> changed;
    int k = 0;
    for (const auto& folder : index)
        if (k++ % 271 == 0 && changed.size() < 200) changed.emplace_back(folder.path, folder.entries);
    for (auto _ : state) {
        std::vector<double> first, again;
        IndexedFolders live = index;
        for (const auto& [path, entries] : changed) {
            const IndexedFolders snapshot = live;
            auto start = fileIndexBench::Clock::now();
            live.set(path, entries);
            first.push_back(msSince(start));
            start = fileIndexBench::Clock::now();
            live.set(path, std::nullopt);
            live.set(path, entries);
            again.push_back(msSince(start));
            benchmark::DoNotOptimize(snapshot);
        }
        state.counters["first_change_median_ms"] = percentile(first, 0.5);
        state.counters["first_change_p99_ms"] = percentile(first, 0.99);
        state.counters["remove_and_add_median_ms"] = percentile(again, 0.5);
        state.counters["folders"] = double(changed.size());
    }
}
BENCHMARK(BM_FolderChange)->Iterations(1)->Unit(benchmark::kMillisecond);

// Typing queries key by key into the index service over the tree, as the panel asks it (the
// first page: the panel's page size and one more row), each keystroke once the page of the one
// before came back: the median and the 99th percentile over every keystroke. Run it pinned to two
// cores (taskset) beside other work to see a loaded machine.
static void BM_TypingKeyByKey(benchmark::State& state)
{
    treeIndex();
    fileSearchBench::application();
    static const char* typed[] = {"report", markerWord, "zhongwen", "zw", "中文报告", "annual report", "invoice 2024",
                                  "report/annual", "xylophone"};
    for (auto _ : state) {
        FileIndex::Options o;
        o.mainRoots = {treeRoot()};
        o.mountedVolumes = [] { return std::vector<SearchVolume>{}; };
        o.hasContentKind = [](const QString&) { return false; };
        auto index = FileIndex::create(std::move(o));
        QEventLoop scanned;
        auto indexing = index->isIndexing().subscribe([&](bool busy) {
            if (!busy) scanned.quit();
        });
        index->start();
        if (index->isIndexing().value()) scanned.exec();
        index->queue().sync([] {});
        std::vector<double> keystrokes;
        for (int round = 0; round < benchRuns(5); ++round) {
            for (const char* text : typed) {
                const QString whole = QString::fromUtf8(text);
                for (qsizetype n = 1; n <= whole.size(); ++n) {
                    QEventLoop loop;
                    const auto asked = fileIndexBench::Clock::now();
                    index->searchPage(FileMatcher::Query(whole.left(n)), 61, {}, std::nullopt, std::nullopt, nullptr, {}, {},
                                      [&](const FileNameSearch::Page&) { loop.quit(); });
                    loop.exec();
                    keystrokes.push_back(msSince(asked));
                    // TOVRANE_TYPING_SLOW_MS=n prints every keystroke slower than n ms (which ones are slow).
                    if (const int slow = qEnvironmentVariableIntValue("TOVRANE_TYPING_SLOW_MS"); slow > 0 && keystrokes.back() > slow)
                        std::fprintf(stderr, "slow keystroke: round %d \"%s\" %.1f ms\n", round, whole.left(n).toUtf8().constData(),
                                     keystrokes.back());
                }
            }
        }
        state.counters["keystrokes"] = double(keystrokes.size());
        state.counters["median_ms"] = percentile(keystrokes, 0.5);
        state.counters["p99_ms"] = percentile(keystrokes, 0.99);
        state.counters["max_ms"] = percentile(keystrokes, 1);
        state.counters["names"] = double(index->fileCount().value());
        index->stop(false);
        index->queue().sync([] {});
    }
}
BENCHMARK(BM_TypingKeyByKey)->Iterations(1)->Unit(benchmark::kMillisecond);

// The parallel tree reader of the drive scans with 4 threads over the tree, beside find.
static void BM_ParallelScan(benchmark::State& state)
{
    treeIndex();
    const double find = findMedianMs();
    for (auto _ : state) {
        std::mutex mutex;
        qint64 folders = 0;
        const auto start = fileIndexBench::Clock::now();
        FileIndex::scanTreesInParallel({treeRoot()}, int(state.range(0)), {}, {}, [&](FileIndex::Batch& batch) {
            std::lock_guard guard(mutex);
            folders += batch.size();
        });
        const double ours = msSince(start);
        state.counters["ours_ms"] = ours;
        state.counters["find_ms"] = find;
        state.counters["ratio"] = find > 0 ? ours / find : 0;
        state.counters["folders"] = double(folders);
    }
}
BENCHMARK(BM_ParallelScan)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

// The tree as one drive's snapshot file: its size, bytes per name, the save and the load (the
// restore of a drive plugged in again), beside the 4-thread walk that the restore replaces. Goal:
// a load takes at most a quarter of the walk.
static void BM_DriveSnapshot(benchmark::State& state)
{
    const IndexedFolders& index = treeIndex();
    DriveIndexCache::Folders folders;
    for (const auto& f : index) folders.insert(f.path, f.entries);
    const QString directory = benchDirectory() + QStringLiteral("/drive-snapshot-bench");
    DriveIndexCache cache(directory);
    const DriveIdentity identity{QStringLiteral("uuid:bench"), std::nullopt, std::nullopt};
    for (auto _ : state) {
        auto start = fileIndexBench::Clock::now();
        FileIndex::scanTreesInParallel({treeRoot()}, 4, {}, {}, [](FileIndex::Batch&) {});
        const double walk = msSince(start);
        start = fileIndexBench::Clock::now();
        const bool saved = cache.save(treeRoot(), identity, 1, folders, {});
        const double save = msSince(start);
        // The first load (into a heap that the walk and the save left behind) and the best of
        // three (into memory the previous load gave back).
        // The page faults of the first load tell what it costs: fresh memory is touched page by
        // page, which a virtual machine can make many times dearer than on bare metal.
        std::optional<DriveIndexCache::Snapshot> loaded;
        double first = 0, load = 0;
        long firstFaults = 0;
        for (int i = 0; i < 3; ++i) {
            loaded.reset();
            struct rusage before {}, after {};
            ::getrusage(RUSAGE_SELF, &before);
            start = fileIndexBench::Clock::now();
            loaded = cache.load(treeRoot(), identity, {});
            const double ms = msSince(start);
            ::getrusage(RUSAGE_SELF, &after);
            if (i == 0) {
                first = load = ms;
                firstFaults = after.ru_minflt - before.ru_minflt;
            }
            load = std::min(load, ms);
        }
        state.counters["load_first_ms"] = first;
        state.counters["load_first_page_faults"] = double(firstFaults);
        state.counters["first_to_walk"] = walk > 0 ? first / walk : 0;
        const double bytes = double(QFileInfo(cache.cacheURL(identity.volumeID)).size());
        state.counters["saved"] = saved ? 1 : 0;
        state.counters["loaded_folders"] = loaded ? double(loaded->folders.size()) : 0;
        state.counters["file_MB"] = bytes / 1e6;
        state.counters["bytes_per_name"] = bytes / double(index.fileCount());
        state.counters["save_ms"] = save;
        state.counters["load_ms"] = load;
        state.counters["walk4_ms"] = walk;
        state.counters["load_to_walk"] = walk > 0 ? load / walk : 0;
    }
    cache.clearAll();
}
BENCHMARK(BM_DriveSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);

// Placing the inotify watches on every folder of the tree.
static void BM_InotifyWatches(benchmark::State& state)
{
    treeIndex();
    for (auto _ : state) {
        FakeScheduler clock;
        InotifyFileSystemEvents events(clock);
        SerialQueue queue(QStringLiteral("bench.events"));
        std::atomic<qint64> placed{0};
        events.setAddWatch([&placed](int fd, const char* path, std::uint32_t mask) {
            const int wd = ::inotify_add_watch(fd, path, mask);
            if (wd >= 0) ++placed;
            return wd;
        });
        FileSystemEvents::StreamOptions o;
        o.paths = {treeRoot()};
        const auto start = fileIndexBench::Clock::now();
        auto stream = events.createStream(o, queue, [](const FileSystemEvents::Batch&) {});
        stream->start();
        stream->flushSync();
        state.counters["ms"] = msSince(start);
        state.counters["watches"] = double(placed.load());
        stream->stop();
    }
}
BENCHMARK(BM_InotifyWatches)->Iterations(1)->Unit(benchmark::kMillisecond);
