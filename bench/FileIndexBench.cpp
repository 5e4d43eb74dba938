// The name search over a whole index of 1,000,000 names, beside plocate answering from its own
// database over the very same tree. The tree is generated from a seed chosen when the run starts
// (printed; TOVRANE_SEARCH_BENCH_SEED=n replays it, and reuses the tree when it was made from that
// seed): its words are random letters, digits and ideographs, common and rare, and every query is
// taken from the names the tree holds.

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
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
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

using Clock = std::chrono::steady_clock;

// The run's seed: TOVRANE_SEARCH_BENCH_SEED, else one drawn now. Printed once.
std::uint64_t treeSeed()
{
    static const std::uint64_t seed = [] {
        bool ok = false;
        const qulonglong wanted = qEnvironmentVariable("TOVRANE_SEARCH_BENCH_SEED").toULongLong(&ok);
        const std::uint64_t s = ok ? wanted : (std::uint64_t(std::random_device{}()) << 32 | std::random_device{}());
        std::fprintf(stderr, "tree seed: %llu (TOVRANE_SEARCH_BENCH_SEED=%llu replays it)\n", (unsigned long long)s,
                     (unsigned long long)s);
        return s;
    }();
    return seed;
}

QString benchDirectory() { return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath(); }

QString treePath() { return benchDirectory() + QStringLiteral("/filesearch-tree"); }

// The tree may be a symbolic link to another build's complete tree: its target is walked, as find
// and updatedb walk it.
QString treeRoot()
{
    const QString target = QFileInfo(treePath()).canonicalFilePath();
    return target.isEmpty() ? treePath() : target;
}

// What the tree's marker holds once every name is written.
QByteArray treeComplete()
{
    return QByteArrayLiteral("filesearch-tree ") + QByteArray::number(treeNames) + " seed " + QByteArray::number(treeSeed())
           + ", every folder read\n";
}

// A uniform double in [0, 1).
double unit(std::mt19937_64& random) { return double(random() >> 11) * 0x1.0p-53; }

// Draws ranks 0..n-1 with weights 1/(rank+1)^s: a few ranks often, most of them rarely.
class Zipf {
public:
    Zipf(std::size_t n, double s)
    {
        double sum = 0;
        for (std::size_t k = 0; k < n; ++k) m_cumulative.push_back(sum += 1.0 / std::pow(double(k + 1), s));
    }
    std::size_t operator()(std::mt19937_64& random) const
    {
        const double u = unit(random) * m_cumulative.back();
        return std::min(m_cumulative.size() - 1,
                        std::size_t(std::upper_bound(m_cumulative.begin(), m_cumulative.end(), u) - m_cumulative.begin()));
    }

private:
    std::vector<double> m_cumulative;
};

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The words a tree is made of, all drawn from the seed: words of letters (each letter as often as
// its own drawn weight, so some letters are rare), words of two or three ideographs, extensions;
// each picked by rank, a few of them in many names and most in a few.
class TreeWords {
public:
    explicit TreeWords(std::uint64_t seed)
        : m_random(seed), m_letterRank(26, 0.9), m_latinRank(20'000, 1.0), m_ideographRank(800, 0.8), m_chineseRank(3'000, 1.0),
          m_extensionRank(40, 1.1)
    {
        for (char c = 'a'; c <= 'z'; ++c) m_letters.push_back(c);
        std::shuffle(m_letters.begin(), m_letters.end(), m_random);
        for (int i = 0; i < 800; ++i) m_ideographs.push_back(char32_t(0x4E00 + m_random() % (0x9FA5 - 0x4E00)));
        std::set<std::string> seen;
        while (m_latin.size() < 20'000) {
            std::string w = letters(3 + int(m_random() % 7));
            if (seen.insert(w).second) m_latin.push_back(w);
        }
        while (m_chinese.size() < 3'000) {
            std::string w;
            const int n = 2 + int(m_random() % 2);
            for (int i = 0; i < n; ++i) appendUtf8(w, m_ideographs[m_ideographRank(m_random)]);
            if (seen.insert(w).second) m_chinese.push_back(w);
        }
        while (m_extensions.size() < 40) {
            std::string w = letters(1 + int(m_random() % 4));
            if (seen.insert(w).second) m_extensions.push_back(w);
        }
    }

    std::mt19937_64& random() { return m_random; }
    int pick(int n) { return int(m_random() % unsigned(n)); }

    std::string letters(int n)
    {
        std::string w;
        for (int i = 0; i < n; ++i) w += m_letters[m_letterRank(m_random)];
        return w;
    }
    std::string digits(int n)
    {
        std::string w;
        for (int i = 0; i < n; ++i) w += char('0' + pick(10));
        return w;
    }
    // A word of a name: letters (capitalised now and then), ideographs or a number.
    std::string word()
    {
        const int kind = pick(10);
        if (kind < 7) {
            std::string w = m_latin[m_latinRank(m_random)];
            if (pick(4) == 0)
                w[0] = char(w[0] - 'a' + 'A');
            else if (pick(30) == 0)
                for (char& c : w) c = char(c - 'a' + 'A');
            return w;
        }
        if (kind < 9) return m_chinese[m_chineseRank(m_random)];
        return digits(1 + pick(6));
    }
    std::string separator()
    {
        static constexpr char separators[] = {' ', '_', '-', '.'};
        return std::string(1, separators[pick(4)]);
    }
    std::string fileName(int serial)
    {
        std::string name;
        const int words = 1 + pick(3);
        for (int w = 0; w < words; ++w) {
            if (w > 0) name += separator();
            name += word();
        }
        const int number = pick(10);
        if (number < 3)
            name += separator() + digits(1 + pick(6));
        else if (number < 5)
            name += separator() + std::to_string(serial);
        if (pick(10) != 0) name += "." + m_extensions[m_extensionRank(m_random)];
        if (pick(20) == 0) name = "." + name;
        return name;
    }
    std::string folderName()
    {
        std::string name = word();
        if (pick(2) == 0) name += separator() + word();
        if (pick(3) == 0) name += "-" + digits(1 + pick(4));
        if (pick(20) == 0) name = "." + name;
        return name;
    }

private:
    std::mt19937_64 m_random;
    std::vector<char> m_letters;
    std::vector<char32_t> m_ideographs;
    std::vector<std::string> m_latin, m_chinese, m_extensions;
    Zipf m_letterRank, m_latinRank, m_ideographRank, m_chineseRank, m_extensionRank;
};

// Creates a file that is not there yet; false when the name is taken.
bool create(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Writes the tree of this run's seed (unless it is there already): 55,000 folders up to 9 levels
// deep holding 1,000,000 names in all (and the folder's marker, which records that it is complete
// and its seed). A tree of another seed, or an unfinished one, is written again only when this
// benchmark made it: a symbolic link or a folder of anyone else's stops the run.
void generateTree()
{
    if (benchFolder::state(treePath()) == treeComplete()) return;
    const auto start = Clock::now();
    benchFolder::makeAfresh(treePath(), QByteArrayLiteral("filesearch-tree being written\n"));
    TreeWords words(treeSeed());

    // Folders: each new folder goes under a random folder above the depth limit.
    std::vector<std::string> folders{treeRoot().toStdString()};
    std::vector<int> depth{0};
    while (int(folders.size()) <= treeFolders) {
        int parent;
        do parent = words.pick(int(folders.size()));
        while (depth[size_t(parent)] >= treeDepth);
        const std::string unique = folders[size_t(parent)] + "/" + words.folderName();
        if (::mkdir(unique.c_str(), 0755) != 0) continue;  // the parent already has this name
        // A folder the index stores by name but never reads ("venv", a package) would hide its
        // names from our side of every comparison: another is drawn in its place.
        if (!FileSearchDirectory::mayReadNewFolder(QString::fromStdString(unique))) {
            ::rmdir(unique.c_str());
            continue;
        }
        folders.push_back(unique);
        depth.push_back(depth[size_t(parent)] + 1);
    }
    const int files = treeNames - treeFolders;
    for (int i = 0; i < files;) {
        const std::string& folder = folders[size_t(words.pick(int(folders.size())))];
        if (create(folder + "/" + words.fileName(i)))
            ++i;
        else if (errno != EEXIST) {
            std::fprintf(stderr, "FAILED: cannot write into %s: %s\n", folder.c_str(), std::strerror(errno));
            std::abort();
        }
    }
    benchFolder::setState(treePath(), treeComplete());
    std::fprintf(stderr, "tree written in %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
}

SimHost::Scope& searchBenchHost()
{
    static SimHost::Scope host;
    return host;
}

// The tree read into a folder table (once, outside every timing) by the program's own first scan,
// so that the tables lie as the program's do: in the blocks its reading threads share, in the
// order they read them, with the blocks' bits built after the scan as the index builds them.
const IndexedFolders& treeIndex()
{
    static const IndexedFolders index = [] {
        searchBenchHost();
        generateTree();
        fileSearchBench::application();
        FileIndex::Options o;
        o.mainRoots = {treeRoot()};
        o.mountedVolumes = [] { return std::vector<SearchVolume>{}; };
        o.hasContentKind = [](const QString&) { return false; };
        auto scanning = FileIndex::create(std::move(o));
        scanning->start();
        QEventLoop scanned;
        auto indexing = scanning->isIndexing().subscribe([&](bool busy) {
            if (!busy) scanned.quit();
        });
        if (scanning->isIndexing().value()) scanned.exec();
        IndexedFolders out;
        scanning->queue().sync([&] { out = scanning->folders(); });
        scanning->stop(false);
        scanning->queue().sync([] {});
        qsizetype folderCount = 0;
        for (const IndexedFolders::Partition& p : out.partitions()) folderCount += p.size();
        // TOVRANE_SEARCH_BENCH_BLOCKTIME=1: how long building every block's bits at once takes (as
        // after a first scan), on a table stored with its blocks left for later.
        if (qEnvironmentVariableIntValue("TOVRANE_SEARCH_BENCH_BLOCKTIME") == 1) {
            QHash<QString, FolderEntries> folders;
            for (const auto& folder : out) folders.insert(folder.path, folder.entries);
            auto counts = std::make_unique<IndexedFolders::PartitionCounts>();
            IndexedFolders probe;
            probe.merge(folders, IndexedFolders::Summary::kept, *counts, IndexedFolders::Blocks::later);
            const auto start = Clock::now();
            probe.buildBlockGrams();
            std::fprintf(stderr, "block bits of %lld names built in %.1f ms\n", qlonglong(probe.fileCount()),
                         std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::fprintf(stderr, "index: %lld names in %lld folders; block bits %.2f bytes a name\n", qlonglong(out.fileCount()),
                     qlonglong(folderCount), double(out.blockGramBytes()) / double(std::max<qint64>(1, out.fileCount())));
        return out;
    }();
    return index;
}

// MARK: - Queries taken from the tree

// The words of a lower-case name: its runs of ASCII letters, of digits and of other characters
// (ideographs), the extension left out.
std::vector<std::string> wordsOf(std::string_view name)
{
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    std::vector<std::string> out;
    auto kindOf = [](unsigned char c) { return c >= 0x80 ? 3 : (c >= 'a' && c <= 'z') ? 1 : (c >= '0' && c <= '9') ? 2 : 0; };
    size_t i = 0;
    while (i < name.size()) {
        const int kind = kindOf((unsigned char)name[i]);
        size_t j = i + 1;
        while (j < name.size() && kindOf((unsigned char)name[j]) == kind) ++j;
        if (kind != 0) out.emplace_back(name.substr(i, j - i));
        i = j;
    }
    return out;
}

// The first n characters of a word (an ideograph is one).
std::string firstCharacters(const std::string& word, int n)
{
    size_t i = 0;
    for (int k = 0; k < n && i < word.size(); ++k) {
        ++i;
        while (i < word.size() && (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80) ++i;
    }
    return word.substr(0, i);
}

int characterCount(const std::string& word)
{
    int n = 0;
    for (const char c : word) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

struct QueryClass {
    std::string name;
    std::vector<std::string> queries;  // each its words separated by one space
};

// What the tree's names tell the queries: all of them lower-cased, one a line, and their words
// by how many names hold them.
struct TreeNames {
    std::vector<std::string> names;
    std::string joined;  // "\n" before and after every name
    std::unordered_map<std::string, int> wordNames;
    std::string commonWord;  // the word of letters in the most names
};

const TreeNames& treeText()
{
    static const TreeNames out = [] {
        TreeNames t;
        for (const auto& folder : treeIndex()) {
            const FolderEntries& e = folder.entries;
            for (qsizetype i = 0; i < e.items.size(); ++i) {
                const FolderEntries::Item& item = e.items.at(i);
                if (item.flags & FolderEntries::alias) continue;
                const QByteArrayView lower = e.lower(item);
                t.names.emplace_back(lower.data(), size_t(lower.size()));
            }
        }
        std::sort(t.names.begin(), t.names.end());
        t.joined = "\n";
        for (const std::string& n : t.names) {
            t.joined += n;
            t.joined += '\n';
            std::set<std::string> once;
            for (const std::string& w : wordsOf(n))
                if (once.insert(w).second) ++t.wordNames[w];
        }
        int best = 0;
        for (const auto& [w, count] : t.wordNames)
            if (characterCount(w) >= 3 && (unsigned char)w[0] >= 'a' && (unsigned char)w[0] <= 'z' && count > best) {
                best = count;
                t.commonWord = w;
            }
        std::fprintf(stderr, "names read: %zu, most common word in %d names\n", t.names.size(), best);
        return t;
    }();
    return out;
}

bool anyNameHolds(const std::string& text) { return treeText().joined.find(text) != std::string::npos; }

// TOVRANE_SEARCH_BENCH_SAMPLE: how many names the queries are taken from (24).
int sampleSize()
{
    const int wanted = qEnvironmentVariableIntValue("TOVRANE_SEARCH_BENCH_SAMPLE");
    return wanted > 0 ? wanted : 24;
}

// The query classes, from a sample of the tree's names drawn with the run's seed: every prefix
// of every word of them by its length, each word with the common word and with a rare one,
// strings of digits, and words of letters that no name holds.
const std::vector<QueryClass>& queryClasses()
{
    static const std::vector<QueryClass> classes = [] {
        const TreeNames& tree = treeText();
        std::mt19937_64 random(treeSeed() ^ 0x5eed5eedULL);
        std::vector<std::set<std::string>> sets(8);
        std::vector<std::string> sampleWords;
        for (int s = 0; s < sampleSize(); ++s) {
            const std::string& name = tree.names[random() % tree.names.size()];
            const std::vector<std::string> words = wordsOf(name);
            for (const std::string& w : words) {
                sampleWords.push_back(w);
                const int n = characterCount(w);
                for (int k = 1; k <= n; ++k) sets[size_t(k == 1 ? 0 : k == 2 ? 1 : k <= 5 ? 2 : 3)].insert(firstCharacters(w, k));
                if (w != tree.commonWord) sets[4].insert(w + " " + tree.commonWord);
                if (w[0] >= '0' && w[0] <= '9') sets[6].insert(w);
            }
            // Two words of the name, neither of them common.
            for (size_t a = 0; a + 1 < words.size(); ++a)
                if (tree.wordNames.at(words[a]) < 2000 && tree.wordNames.at(words[a + 1]) < 2000 && words[a] != words[a + 1])
                    sets[5].insert(words[a] + " " + words[a + 1]);
        }
        // A rare word with a rare word of another name.
        std::vector<std::string> rare;
        for (const std::string& w : sampleWords)
            if (characterCount(w) >= 3 && tree.wordNames.at(w) < 200) rare.push_back(w);
        for (size_t i = 0; i + 1 < rare.size(); i += 2) sets[5].insert(rare[i] + " " + rare[i + 1]);
        // Digit strings of 2 to 7 digits, in names or not.
        for (int i = 0; i < 2 * sampleSize(); ++i) {
            std::string d;
            const int n = 2 + int(random() % 6);
            for (int k = 0; k < n; ++k) d += char('0' + random() % 10);
            sets[6].insert(d);
        }
        // Words of 4 to 9 letters, drawn as the tree's own words are (from its letters by their
        // frequency in the names), that no name holds.
        std::vector<char> letters;
        for (const std::string& n : tree.names)
            for (const char c : n)
                if (c >= 'a' && c <= 'z' && letters.size() < 200'000) letters.push_back(c);
        while (int(sets[7].size()) < sampleSize()) {
            std::string w;
            const int n = 4 + int(random() % 6);
            for (int k = 0; k < n; ++k) w += letters[random() % letters.size()];
            if (!anyNameHolds(w)) sets[7].insert(w);
        }
        static const char* names[] = {"1-character prefix",
                                      "2-character prefix",
                                      "3-5 character prefix",
                                      "longer prefix or word",
                                      "word and common word",
                                      "two rare words",
                                      "digits",
                                      "absent word"};
        std::vector<QueryClass> out;
        for (size_t c = 0; c < sets.size(); ++c) {
            QueryClass qc{names[c], {sets[c].begin(), sets[c].end()}};
            std::shuffle(qc.queries.begin(), qc.queries.end(), random);
            out.push_back(std::move(qc));
        }
        return out;
    }();
    return classes;
}

// Words to type key by key: whole words of the sampled names (letters, ideographs, digits), a
// word with the common word, and two rare words.
std::vector<std::string> typedWords()
{
    const std::vector<QueryClass>& classes = queryClasses();
    std::vector<std::string> out;
    auto take = [&](size_t c, int n) {
        for (int i = 0; i < n && i < int(classes[c].queries.size()); ++i) out.push_back(classes[c].queries[size_t(i)]);
    };
    take(3, 3);
    for (const std::string& q : classes[2].queries)
        if ((unsigned char)q[0] >= 0x80) {
            out.push_back(q);
            break;
        }
    take(4, 1);
    take(5, 1);
    take(6, 1);
    take(7, 1);
    return out;
}

using fileSearchBench::runProcess;

QString plocateDatabase() { return benchDirectory() + QStringLiteral("/filesearch-tree.plocate.db"); }

// plocate's database over the tree, built once per run and checked against the tree: every path
// holds the tree's root.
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
        runProcess({"plocate", "-d", db, "-c", treeRoot().toStdString() + "/"}, &count);
        if (std::atoll(count.c_str()) != treeIndex().fileCount()) {
            std::fprintf(stderr, "FAILED: plocate counts %s names in the tree, the index %lld\n", count.c_str(),
                         qlonglong(treeIndex().fileCount()));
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

// TOVRANE_SEARCH_BENCH_RUNS overrides the number of timed runs per query (a profile under
// callgrind needs one or two, not a hundred).
int benchRuns(int runs)
{
    const int wanted = qEnvironmentVariableIntValue("TOVRANE_SEARCH_BENCH_RUNS");
    return wanted > 0 ? wanted : runs;
}

// The processor time (user and system, all threads) of this process or of its waited-for
// children, in milliseconds. On a loaded machine a query's wall time is mostly the time its threads
// wait for a core; its processor time tells what the search itself costs.
double processorMs(int who)
{
    struct rusage usage { };
    ::getrusage(who, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Set by a class run that times every query with and without passing over blocks: 1 or 0, else -1.
int blocksOverride = -1;

// TOVRANE_SEARCH_BENCH_WORKERS caps the workers of every query (a profile on one or two cores).
std::vector<double> timeOurs(const QString& text, int runs, int* rows = nullptr, std::vector<double>* processor = nullptr)
{
    runs = benchRuns(runs);
    if (const int cap = qEnvironmentVariableIntValue("TOVRANE_SEARCH_BENCH_WORKERS"); cap > 0) FileNameSearch::workerCap = cap;
    // TOVRANE_SEARCH_BENCH_BLOCKS=0 reads every block of folders (the search before it passed over blocks).
    FileNameSearch::passesOverBlocks = blocksOverride >= 0
                                           ? blocksOverride == 1
                                           : qEnvironmentVariable("TOVRANE_SEARCH_BENCH_BLOCKS") != QLatin1String("0");
    const IndexedFolders& index = treeIndex();
    FileNameSearch search;
    search.query = FileMatcher::Query(text);
    search.limit = 60;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double processorStart = processor ? processorMs(RUSAGE_SELF) : 0;
        const auto start = Clock::now();
        const auto page = search.run(index, [] { return false; });
        benchmark::DoNotOptimize(page);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (processor) processor->push_back(processorMs(RUSAGE_SELF) - processorStart);
        if (rows && page) *rows = int(page->results.size());
    }
    return times;
}

// plocate's arguments for the same words: each a pattern that a path must hold, case ignored, at
// most 60 paths. A pattern of one or two bytes has no trigram to look up: plocate reads every
// path of its database for it, a plain substring scan.
std::vector<std::string> plocateArguments(const std::string& query)
{
    std::vector<std::string> args{"plocate", "-d", plocateDatabase().toStdString(), "-i", "-l", "60"};
    for (const QString& w : QString::fromStdString(query).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        args.push_back(w.toStdString());
    return args;
}

// The median of plocate's runs (a whole process each), and of their processor times.
double timePlocate(const std::string& query, int runs, int* rows = nullptr, double* processorMedian = nullptr)
{
    const std::vector<std::string> args = plocateArguments(query);
    if (rows) {
        std::string out;
        runProcess(args, &out);
        *rows = int(std::count(out.begin(), out.end(), '\n'));
    }
    std::vector<double> times, processor;
    for (int i = 0; i < benchRuns(runs); ++i) {
        const double processorStart = processorMs(RUSAGE_CHILDREN);
        times.push_back(runProcess(args));
        processor.push_back(processorMs(RUSAGE_CHILDREN) - processorStart);
    }
    if (processorMedian) *processorMedian = percentile(processor, 0.5);
    return percentile(times, 0.5);
}

bool withPeer() { return qEnvironmentVariable("TOVRANE_SEARCH_BENCH_PEER") != QLatin1String("0"); }

void report(benchmark::State& state, const std::vector<double>& ours, const std::vector<std::string>& peerQuery)
{
    state.counters["ours_median_ms"] = percentile(ours, 0.5);
    state.counters["ours_p99_ms"] = percentile(ours, 0.99);
    // The fastest run: on a shared machine the figure least disturbed by the other processes.
    state.counters["ours_min_ms"] = percentile(ours, 0);
    // TOVRANE_SEARCH_BENCH_PEER=0 leaves plocate out (a profile of our side alone).
    if (!peerQuery.empty() && withPeer() && plocateReady()) {
        const double theirs = timePlocate(peerQuery.front(), 15);
        state.counters["plocate_median_ms"] = theirs;
        state.counters["process_start_ms"] = trivialProcessMs();
        state.counters["ratio"] = theirs > 0 ? percentile(ours, 0.5) / theirs : 0;
    }
}

}  // namespace fileIndexBench

using namespace fileIndexBench;

// Every query of one class, ours (the median of 15 runs each) beside plocate (the median of 7):
// the ratio of the summed medians, the worst query's ratio and its text, and both sides' rows.
static void BM_QueryClass(benchmark::State& state)
{
    const QueryClass& c = queryClasses()[size_t(state.range(0))];
    state.SetLabel(c.name);
    treeIndex();
    const bool peer = withPeer() && plocateReady();
    double oursSum = 0, theirsSum = 0, worst = 0, wholeSum = 0, oursProcessorSum = 0, theirsProcessorSum = 0;
    // The folders whose records a query's run matched, summed over the class's queries.
    double matchedSum = 0;
    std::vector<double> oursAll;
    std::string worstQuery;
    int worstRows = 0, worstPeerRows = 0;
    for (auto _ : state) {
        // TOVRANE_SEARCH_BENCH_ONLY=text: only the class's queries that hold the text (a profile of a few).
        const std::string only = qEnvironmentVariable("TOVRANE_SEARCH_BENCH_ONLY").toStdString();
        for (const std::string& q : c.queries) {
            if (!only.empty() && q.find(only) == std::string::npos) continue;
            int rows = 0, peerRows = 0;
            // TOVRANE_SEARCH_BENCH_AB=1: each query timed with every block read too, in turn with
            // the blocks passed over, and the ratio of the summed medians printed.
            const bool ab = qEnvironmentVariableIntValue("TOVRANE_SEARCH_BENCH_AB") == 1;
            if (ab) {
                blocksOverride = 0;
                wholeSum += percentile(timeOurs(QString::fromStdString(q), 15), 0.5);
                blocksOverride = 1;
            }
            std::vector<double> processor;
            const qint64 matchedBefore = FileNameSearch::foldersMatched.load();
            const double ours = percentile(timeOurs(QString::fromStdString(q), 15, &rows, &processor), 0.5);
            const double matched = double(FileNameSearch::foldersMatched.load() - matchedBefore) / benchRuns(15);
            matchedSum += matched;
            const double oursProcessor = percentile(processor, 0.5);
            blocksOverride = -1;
            oursAll.push_back(ours);
            oursSum += ours;
            oursProcessorSum += oursProcessor;
            if (!peer) {
                if (qEnvironmentVariableIntValue("TOVRANE_SEARCH_BENCH_VERBOSE") == 1)
                    std::fprintf(stderr, "  [%s] \"%s\": ours %.2f ms (%d rows, %.0f folders matched); processor %.2f ms\n",
                                 c.name.c_str(), q.c_str(), ours, rows, matched, oursProcessor);
                continue;
            }
            double theirsProcessor = 0;
            const double theirs = timePlocate(q, 7, &peerRows, &theirsProcessor);
            theirsSum += theirs;
            theirsProcessorSum += theirsProcessor;
            if (theirs > 0 && ours / theirs > worst) {
                worst = ours / theirs;
                worstQuery = q;
                worstRows = rows;
                worstPeerRows = peerRows;
            }
            if (qEnvironmentVariableIntValue("TOVRANE_SEARCH_BENCH_VERBOSE") == 1)
                std::fprintf(stderr,
                             "  [%s] \"%s\": ours %.2f ms (%d rows, %.0f folders matched), plocate %.2f ms (%d rows), ratio "
                             "%.2f; processor %.2f ms against %.2f\n",
                             c.name.c_str(), q.c_str(), ours, rows, matched, theirs, peerRows, theirs > 0 ? ours / theirs : 0,
                             oursProcessor, theirsProcessor);
        }
    }
    if (wholeSum > 0) {
        state.counters["blocks_ratio"] = oursSum / wholeSum;
        std::fprintf(stderr, "%s: passing over blocks / reading every block %.2f (%.1f ms against %.1f)\n", c.name.c_str(),
                     oursSum / wholeSum, oursSum, wholeSum);
    }
    state.counters["queries"] = double(c.queries.size());
    state.counters["folders_matched"] = matchedSum;
    state.counters["ours_median_ms"] = percentile(oursAll, 0.5);
    state.counters["ours_max_ms"] = percentile(oursAll, 1);
    state.counters["ours_sum_ms"] = oursSum;
    state.counters["ours_cpu_sum_ms"] = oursProcessorSum;
    if (peer) {
        // The processor times' sums: what each side's work costs, told apart from the waits for a
        // core that a loaded machine adds to both (plocate's include its process start).
        state.counters["plocate_cpu_sum_ms"] = theirsProcessorSum;
        state.counters["cpu_ratio"] = theirsProcessorSum > 0 ? oursProcessorSum / theirsProcessorSum : 0;
        state.counters["plocate_sum_ms"] = theirsSum;
        state.counters["ratio"] = theirsSum > 0 ? oursSum / theirsSum : 0;
        state.counters["worst_ratio"] = worst;
        state.counters["process_start_ms"] = trivialProcessMs();
        std::fprintf(stderr, "%s: worst \"%s\" ratio %.2f (ours %d rows, plocate %d)\n", c.name.c_str(), worstQuery.c_str(),
                     worst, worstRows, worstPeerRows);
    }
}
BENCHMARK(BM_QueryClass)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole-index search with one worker and with all of them, for the common word.
static void BM_SearchWorkers(benchmark::State& state)
{
    treeIndex();
    FileNameSearch::workerCap = int(state.range(0));
    state.SetLabel(state.range(0) == 1 ? "1 worker, common word" : "all workers, common word");
    std::vector<double> ours;
    for (auto _ : state) ours = timeOurs(QString::fromStdString(treeText().commonWord), 60);
    FileNameSearch::workerCap = 8;
    report(state, ours, {});
}
BENCHMARK(BM_SearchWorkers)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// A pasted paragraph of 100,000 characters (the sampled words and words no name holds, over and
// over): an empty page, in the time of an ordinary query.
static void BM_SearchPastedParagraph(benchmark::State& state)
{
    treeIndex();
    QString paragraph;
    const std::vector<QueryClass>& classes = queryClasses();
    std::vector<std::string> words = classes[3].queries;
    words.insert(words.end(), classes[7].queries.begin(), classes[7].queries.end());
    for (size_t i = 0; paragraph.size() < 100'000; ++i)
        paragraph += QString::fromStdString(words[i % words.size()]) + QLatin1Char(' ');
    paragraph.truncate(100'000);
    std::vector<double> ours;
    for (auto _ : state) ours = timeOurs(paragraph, 20);
    report(state, ours, {});
}
BENCHMARK(BM_SearchPastedParagraph)->Iterations(1)->Unit(benchmark::kMillisecond);

// MARK: - The index service over the same tree

namespace fileIndexBench {

double msSince(fileIndexBench::Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(fileIndexBench::Clock::now() - start).count();
}

// GNU find walking the tree and printing nothing: the median of three runs, the page cache warm,
// and the mean processor time of the three.
struct FindTimes {
    double medianMs = 0;
    double processorMs = 0;
};
const FindTimes& findTimes()
{
    static const FindTimes times = [] {
        const std::string root = treeRoot().toStdString();
        runProcess({"find", root, "-printf", ""});
        std::vector<double> walls;
        const double before = processorMs(RUSAGE_CHILDREN);
        for (int i = 0; i < 3; ++i) walls.push_back(runProcess({"find", root, "-printf", ""}));
        return FindTimes{percentile(walls, 0.5), (processorMs(RUSAGE_CHILDREN) - before) / 3};
    }();
    return times;
}
double findMedianMs() { return findTimes().medianMs; }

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

// The chunk that malloc gives a path's key: its header and bytes with the allocator's own word (in a
// block of keys: its header and bytes alone, in whole words).
std::size_t keyBlockBytes(const IndexedFolders::Key& key)
{
    if (key.size() == 0) return 0;
    if (key.inBlock()) return (key.blockBytes() + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t) * sizeof(std::uint32_t);
    const std::size_t requested = key.blockBytes() + sizeof(std::size_t);
    return std::max<std::size_t>(32, (requested + 15) / 16 * 16);
}

// Where the heap of a folder table goes, per indexed name (TOVRANE_INDEX_BREAKDOWN=1 prints it).
void printBreakdown(const IndexedFolders& folders, double heapDelta)
{
    const double names = double(folders.fileCount());
    double records = 0, recordBlocks = 0, nameBytes = 0, aliasBytes = 0, lowerBytes = 0, pinyinBytes = 0;
    double caseMaskBytes = 0;
    double bytesPayload = 0, pathPayload = 0, pathBlocks = 0, tables = 0, pinyinNames = 0, inBlocks = 0;
    // The blocks that hold the tables, and the bytes their tables use of them (headers included).
    std::unordered_map<const void*, std::pair<std::size_t, int>> tableBlocks;
    for (auto f = folders.begin(); f != folders.end(); ++f) {
        ++tables;
        const FolderEntries& e = f.entries();
        if (e.storage) {
            auto& [used, tablesIn] = tableBlocks[e.storage.get()];
            ++tablesIn;
            used += sizeof(FolderEntries::Table)
                    + (std::size_t(e.items.size()) * sizeof(FolderEntries::Item) + std::size_t(e.bytes.size())
                       + sizeof(std::uint32_t) - 1)
                          / sizeof(std::uint32_t) * sizeof(std::uint32_t);
        }
        records += double(e.items.size() * qsizetype(sizeof(FolderEntries::Item)));
        for (const FolderEntries::Item& item : e.items) {
            (item.flags & FolderEntries::alias ? aliasBytes : nameBytes) += item.nameSize();
            if (item.lowerStored()) lowerBytes += item.lowerLength;
            if (item.cased()) caseMaskBytes += item.maskBytes();
            if (item.hasPinyin()) {
                const qsizetype form = e.pinyin(item).size();
                // with its length in front where the record has no room for it
                pinyinBytes += double(form)
                               + double(item.lowerStored() ? FolderEntries::pinyinLengthBytes(std::size_t(form)) : 0);
                ++pinyinNames;
            }
        }
        bytesPayload += double(e.bytes.size());
        pathPayload += double(f.key().size());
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
    // A block of the default size is shared; any other holds one table (with its head, spare room
    // and the allocator's word).
    double blockCount = 0, blockSpare = 0, headers = 0;
    for (const auto& [block, use] : tableBlocks) {
        constexpr std::size_t blockSize = std::size_t(64) << 10;
        const auto [used, tablesIn] = use;
        const auto* head = static_cast<const FolderEntries::BlockHead*>(block);
        const std::size_t size = std::size_t(head->words) * sizeof(std::uint32_t);
        headers += double(tablesIn) * double(sizeof(FolderEntries::Table));
        if (size != blockSize) {
            recordBlocks += double(
                size < (std::size_t(2) << 20) ? ::malloc_usable_size(const_cast<void*>(block)) + sizeof(std::size_t) : size);
            continue;
        }
        ++blockCount;
        inBlocks += double(used);
        blockSpare += double(blockSize - sizeof(FolderEntries::BlockHead) - used);
    }
    // The blocks' bits, by what they tell of.
    double gramBlocks = 0, nameBits = 0, digitRuns = 0, pathBits = 0;
    for (int p = 0; p < IndexedFolders::partitionCount; ++p) {
        const qsizetype blocks = (folders.partitions()[size_t(p)].size() + IndexedFolders::blockFolders - 1)
                                 / IndexedFolders::blockFolders;
        for (qsizetype b = 0; b < blocks; ++b)
            if (const NameBlockGrams* grams = folders.blockGrams(p, b)) {
                ++gramBlocks;
                nameBits += double(grams->nameBitBytes());
                digitRuns += double(grams->digitRunBytes());
                pathBits += double(grams->pathBitBytes());
            }
    }
    const double accounted = recordBlocks + inBlocks + pathBlocks + hash;
    std::fprintf(
        stderr,
        "heap per name: %.2f (%.0f names, %.0f folders)\n"
        "  records      %6.2f  (blocks of one table %.2f: records, bytes, heads, spare room, malloc word)\n"
        "  name bytes   %6.2f  (names %.2f, display names %.2f, lower-case %.2f, case masks %.2f, "
        "pinyin %.2f over %.0f names)\n"
        "  path keys    %6.2f  (the paths' bytes %.2f)\n"
        "  shared table blocks: %.2f of records, bytes and table headers (%.0f blocks, spare room %.2f; "
        "headers of every table %.2f)\n"
        "  partitions   %6.2f  (%zu bytes a folder, and its slots)\n"
        "  other        %6.2f  (the blocks' bits %.2f; the shared blocks' spare room and counts, the rest of the process)\n"
        "  blocks' bits: names and syllables %.2f, digit runs %.2f, paths %.2f (%.0f blocks)\n",
        heapDelta / names, names, tables, records / names, recordBlocks / names, bytesPayload / names, nameBytes / names,
        aliasBytes / names, lowerBytes / names, caseMaskBytes / names, pinyinBytes / names, pinyinNames, pathBlocks / names,
        pathPayload / names, inBlocks / names, blockCount, blockSpare / names, headers / names, hash / names,
        sizeof(IndexedFolders::Key) + sizeof(FolderEntries), (heapDelta - accounted) / names,
        double(folders.blockGramBytes()) / names, nameBits / names, digitRuns / names, pathBits / names, gramBlocks);
}

}  // namespace fileIndexBench

// A first rebuild of the tree from start() to isIndexing false, the time until the first batch is
// searchable, the time until the index queue is done with the scan (the blocks' bits built after
// publishing: aids_ms), the heap per indexed name, and searchPage end to end for the tree's most
// common word.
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
        const double processorBefore = processorMs(RUSAGE_SELF);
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
        const double oursProcessor = processorMs(RUSAGE_SELF) - processorBefore;
        // The index queue finishes what the completion leaves after publishing (the blocks' bits).
        index->queue().sync([] {});
        const double aids = msSince(start);
        const double aidsProcessor = processorMs(RUSAGE_SELF) - processorBefore;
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
            FileNameRequest request;
            request.query = FileMatcher::Query(QString::fromStdString(treeText().commonWord));
            index->searchPage(std::move(request), {}, [&](const FileNameSearch::Page&) { loop.quit(); });
            loop.exec();
            pages.push_back(msSince(asked));
        }
        state.counters["ours_ms"] = ours;
        state.counters["find_ms"] = find;
        state.counters["ratio"] = find > 0 ? ours / find : 0;
        state.counters["ours_cpu_ms"] = oursProcessor;
        state.counters["aids_ms"] = aids;
        state.counters["aids_cpu_ms"] = aidsProcessor;
        state.counters["find_cpu_ms"] = findTimes().processorMs;
        state.counters["first_batch_ms"] = firstBatch.value_or(-1);
        state.counters["names"] = double(names);
        state.counters["heap_bytes_per_name"] = names > 0 ? double(qint64(heapAfter) - qint64(heapBefore)) / double(names) : 0;
        state.counters["rss_bytes_per_name"] = names > 0 ? double(qint64(residentAfter) - qint64(residentBefore)) / double(names)
                                                         : 0;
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
                    g.addPinyin(
                        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(y.data()), std::size_t(y.size())));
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
    std::vector<std::string> typed = typedWords();
    // TOVRANE_TYPING_ONLY=text types that text alone (a slow key replayed, or profiled).
    if (const QByteArray only = qgetenv("TOVRANE_TYPING_ONLY"); !only.isEmpty()) typed = {only.toStdString()};
    for (const std::string& t : typed) std::fprintf(stderr, "typed: \"%s\"\n", t.c_str());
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
            for (const std::string& text : typed) {
                const QString whole = QString::fromStdString(text);
                for (qsizetype n = 1; n <= whole.size(); ++n) {
                    QEventLoop loop;
                    const qint64 matchedBefore = FileNameSearch::foldersMatched.load();
                    const auto asked = fileIndexBench::Clock::now();
                    FileNameRequest request;
                    request.query = FileMatcher::Query(whole.left(n));
                    request.limit = 61;
                    index->searchPage(std::move(request), {}, [&](const FileNameSearch::Page&) { loop.quit(); });
                    loop.exec();
                    keystrokes.push_back(msSince(asked));
                    // TOVRANE_TYPING_SLOW_MS=n prints every keystroke slower than n ms (which ones are
                    // slow), with the folders whose records it matched.
                    if (const int slow = qEnvironmentVariableIntValue("TOVRANE_TYPING_SLOW_MS");
                        slow > 0 && keystrokes.back() > slow)
                        std::fprintf(stderr, "slow keystroke: round %d \"%s\" %.1f ms %lld folders\n", round,
                                     whole.left(n).toUtf8().constData(), keystrokes.back(),
                                     (long long)(FileNameSearch::foldersMatched.load() - matchedBefore));
                }
            }
        }
        // Each keystroke at its fastest over the rounds: what the search costs it, with less of
        // what the machine's other work adds (a comparison of two builds on a busy machine).
        const size_t perRound = keystrokes.size() / size_t(std::max(1, benchRuns(5)));
        std::vector<double> fastest(perRound, std::numeric_limits<double>::infinity());
        for (size_t i = 0; i < keystrokes.size(); ++i) fastest[i % perRound] = std::min(fastest[i % perRound], keystrokes[i]);
        state.counters["fastest_p99_ms"] = percentile(fastest, 0.99);
        state.counters["fastest_max_ms"] = percentile(fastest, 1);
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
            struct rusage before {
            }, after{};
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

namespace fileIndexBench {

// How well the per-folder name filters tell folders apart, per class of single words: for each
// query word, the folders whose filters let it through (the word may be in a name or spelled by
// its syllables) against the folders where some name holds it in its lower-case form or its
// syllables. Prints the sums per class and the worst word.
static void BM_FolderFilterPasses(benchmark::State& state)
{
    const IndexedFolders& index = treeIndex();
    const std::vector<QueryClass>& classes = queryClasses();
    for (auto _ : state) {
        for (size_t c : {size_t(2), size_t(3), size_t(6), size_t(7)}) {
            long long passing = 0, holding = 0, folders = 0, asked = 0, inNames = 0, spelled = 0;
            std::string worst;
            double worstShare = -1;
            for (const std::string& query : classes[c].queries) {
                if (query.find(' ') != std::string::npos || query.size() < 3) continue;
                ++asked;
                const FileMatcher::Term t(QString::fromStdString(query));
                const PinyinIndex::SyllablePattern pattern(t.bytes);
                long long pass = 0, hold = 0;
                folders = 0;
                for (auto it = index.begin(); it != index.end(); ++it) {
                    const FolderEntries& e = it.entries();
                    ++folders;
                    inNames += e.mayHold(t);
                    spelled += e.maySpellSyllables(t);
                    if (e.mayHold(t) || e.maySpellSyllables(t)) ++pass;
                    for (const FolderEntries::Item& item : e.items) {
                        const QByteArrayView lower = e.lower(item);
                        const QByteArrayView pinyin = e.pinyin(item);
                        const bool inName = QByteArrayView(lower).contains(
                            QByteArrayView(reinterpret_cast<const char*>(t.bytes.data()), qsizetype(t.bytes.size())));
                        const bool spelled = t.isASCII && item.hasPinyin()
                                             && pattern.matchesPacked(std::span<const std::uint8_t>(
                                                 reinterpret_cast<const std::uint8_t*>(pinyin.data()), size_t(pinyin.size())));
                        if (inName || spelled) {
                            ++hold;
                            break;
                        }
                    }
                }
                passing += pass;
                holding += hold;
                const double share = double(pass - hold) / double(std::max<long long>(1, folders - hold));
                if (share > worstShare) {
                    worstShare = share;
                    worst = query + " (" + std::to_string(pass) + " pass, " + std::to_string(hold) + " hold)";
                }
            }
            std::fprintf(stderr,
                         "filter passes, %s (%lld words of 3 bytes or more): %lld folders pass (%lld by names, %lld by "
                         "syllables), %lld hold; false share %.3f; worst %s\n",
                         classes[c].name.c_str(), asked, passing, inNames, spelled, holding,
                         double(passing - holding) / double(std::max<long long>(1, folders * asked - holding)), worst.c_str());
        }
    }
}
BENCHMARK(BM_FolderFilterPasses)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace fileIndexBench

namespace fileIndexBench {

// The pass that a first scan leaves for after its walk: every table summarized, the partitions'
// triple counts and the blocks' bits built from tables stored unsummarized and uncounted, as the
// scan's merges store them. The fastest of five rounds.
static void BM_AidPass(benchmark::State& state)
{
    const IndexedFolders& index = treeIndex();
    QHash<QString, FolderEntries> folders;
    for (auto it = index.begin(); it != index.end(); ++it) {
        FolderEntries t = (*it).entries;
        t.leads |= FolderEntries::unsummarized;
        folders.insert((*it).path, std::move(t));
    }
    double fastest = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            IndexedFolders probe;
            probe.mergeCountingLater(folders, IndexedFolders::Summary::later);
            const auto start = Clock::now();
            probe.buildBlockGrams();
            fastest = std::min(fastest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    state.counters["aids_ms"] = fastest;
    state.counters["names"] = double(index.fileCount());
}
BENCHMARK(BM_AidPass)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace fileIndexBench
