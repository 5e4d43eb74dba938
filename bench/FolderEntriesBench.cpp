// The folder name tables and the one-folder reader: how fast names are stored, what a stored name
// costs in memory once its table is compacted, and how fast a folder of 10,000 entries is read
// (against a bare directory listing of the same folder as the reference).

#include "Base/SerialQueue.h"
#include "BenchWords.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/FolderEntries.h"
#include "Platform/Sim/SimHost.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <dirent.h>
#include <malloc.h>

namespace {

constexpr int benchNameCount = 100'000;
constexpr int benchNamesPerFolder = 100;

// The words of the names, from a seed of this run: seven Chinese words of two to four characters,
// Latin words of seven, five, six and three letters.
struct NameWords {
    QStringList chinese;
    QString seven, five, six, three;
};

const NameWords& nameWords()
{
    static const NameWords made = [] {
        std::mt19937 random(benchWords::seed("TOVRANE_FOLDER_ENTRIES_SEED", "folder names"));
        NameWords w;
        w.chinese = benchWords::distinct(7, [&] { return benchWords::han(random, 2, 4); });
        w.seven = benchWords::capitalised(benchWords::latin(random, 7, 7));
        w.five = benchWords::capitalised(benchWords::latin(random, 5, 5));
        w.six = benchWords::latin(random, 6, 6);
        w.three = benchWords::latin(random, 3, 3);
        return w;
    }();
    return made;
}

// 100,000 names: two thirds ASCII in mixed case, a third Chinese.
const std::vector<QString>& mixedNames()
{
    static const std::vector<QString> names = [] {
        const NameWords& w = nameWords();
        std::vector<QString> out;
        out.reserve(benchNameCount);
        for (int i = 0; i < benchNameCount; ++i) {
            if (i % 3 == 2)
                out.push_back(w.chinese[i % 7] + QStringLiteral(" %1.docx").arg(i));
            else
                out.push_back(QStringLiteral("%1-%2_%3.txt").arg(w.seven).arg(i).arg(w.five));
        }
        return out;
    }();
    return names;
}

// 15-byte lower-case ASCII names.
const std::vector<QString>& asciiNames()
{
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        out.reserve(benchNameCount);
        for (int i = 0; i < benchNameCount; ++i)
            out.push_back(QStringLiteral("%1-%2.txt").arg(nameWords().six).arg(i, 4, 10, QLatin1Char('0')).right(15));
        return out;
    }();
    return names;
}

std::vector<FolderEntries> storeAll(const std::vector<QString>& names, int perFolder)
{
    std::vector<FolderEntries> tables;
    tables.reserve(names.size() / size_t(perFolder) + 1);
    FolderEntries t;
    for (size_t i = 0; i < names.size(); i += size_t(perFolder)) {
        for (size_t j = i; j < std::min(names.size(), i + size_t(perFolder)); ++j) {
            t.items.append(t.store(names[j], 0));
            ++t.count;
        }
        tables.push_back(t.takeExact());
    }
    return tables;
}

void storeNames(benchmark::State& state, const std::vector<QString>& names)
{
    const int perFolder = int(state.range(0));
    for (auto _ : state) {
        std::vector<FolderEntries> tables = storeAll(names, perFolder);
        benchmark::DoNotOptimize(tables.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(names.size()));
    // The heap that the compacted tables hold (arrays, their headers and the allocator's own
    // bookkeeping, and the table values themselves), per stored name.
    auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;  // small blocks and mapped large ones
    };
    const size_t before = heap();
    std::vector<FolderEntries> kept = storeAll(names, perFolder);
    const size_t after = heap();
    state.counters["heap_bytes_per_name"] = double(after - before) / double(names.size());
    size_t stored = 0;
    for (const FolderEntries& t : kept) stored += size_t(t.bytes.size());
    state.counters["string_bytes_per_name"] = double(stored) / double(names.size());
}

}  // namespace

// Storing names into compacted tables of 100 (or 10,000) names: names per second and the heap
// each stored name costs.
static void BM_StoreMixedNames(benchmark::State& state) { storeNames(state, mixedNames()); }
BENCHMARK(BM_StoreMixedNames)->Arg(benchNamesPerFolder)->Arg(10'000)->Unit(benchmark::kMillisecond);

static void BM_StoreAsciiNames15Bytes(benchmark::State& state) { storeNames(state, asciiNames()); }
BENCHMARK(BM_StoreAsciiNames15Bytes)->Arg(benchNamesPerFolder)->Arg(10'000)->Unit(benchmark::kMillisecond);

namespace {

// A folder of 10,000 entries: 9,500 files (a third with Chinese names) and 500 folders.
class BenchFolder {
public:
    BenchFolder()
    {
        const QString root = m_dir.path() + QStringLiteral("/folder");
        QDir().mkpath(root);
        for (int i = 0; i < 10'000; ++i) {
            if (i % 20 == 0) {
                QDir().mkpath(root + QStringLiteral("/%1-%2").arg(nameWords().three).arg(i));
                continue;
            }
            const QString name = i % 3 == 2 ? QStringLiteral("%1 %2.docx").arg(nameWords().chinese[1]).arg(i)
                                            : QStringLiteral("%1-%2.txt").arg(nameWords().five).arg(i);
            QFile f(root + QLatin1Char('/') + name);
            f.open(QIODevice::WriteOnly);
        }
        m_path = root;
    }
    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

const BenchFolder& benchFolder()
{
    static const BenchFolder folder;
    return folder;
}

SimHost::Scope& benchHost()
{
    static SimHost::Scope host;
    return host;
}

}  // namespace

// The general read of the folder.
static void BM_ReadFolder10k(benchmark::State& state)
{
    benchHost();
    const QString path = benchFolder().path();
    for (auto _ : state) {
        auto read = FileSearchDirectory::read(path, true, [] { return false; });
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_ReadFolder10k)->Unit(benchmark::kMillisecond);

// The drive read of the same folder, afresh and against its unchanged previous table.
static void BM_ReadDriveFolder10k(benchmark::State& state)
{
    benchHost();
    const QString path = benchFolder().path();
    const std::optional<FolderEntries> previous = state.range(0) ? std::optional(
                                                      FileSearchDirectory::readDrive(path, std::nullopt, false, {})->entries)
                                                                 : std::nullopt;
    for (auto _ : state) {
        auto read = FileSearchDirectory::readDrive(path, previous, true, [] { return false; });
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_ReadDriveFolder10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: a bare directory listing of the folder that only counts its entries.
static void BM_ReaddirOnly10k(benchmark::State& state)
{
    const QByteArray native = QFile::encodeName(benchFolder().path());
    for (auto _ : state) {
        DIR* dir = ::opendir(native.constData());
        size_t count = 0;
        while (const dirent* e = ::readdir(dir)) count += e->d_name[0] != 0;
        ::closedir(dir);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_ReaddirOnly10k)->Unit(benchmark::kMillisecond);
