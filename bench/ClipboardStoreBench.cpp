// The clipboard history at a full size of 1,000 items: loading it, the first pinyin search on a cold
// cache, the searches of each keystroke on a warm one, and what an item costs in memory.
// Targets on this machine: loading under 50 ms, each warm keystroke under 5 ms.
#include "Base/AtomicFile.h"
#include "BenchWords.h"
#include "ClipboardHistoryFixture.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QColor>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

// The words of the history and of its queries, from a seed of this run: 20 Chinese words (the
// first of four characters, the second of two with pinyin readings), 16 Latin ones (the first of
// five to eight letters), and the names of the two source applications.
struct Words {
    unsigned seed = 0;
    QStringList chinese, latin;
    QString notesApp, mailApp;
    // The queries: a common Latin word, the pinyin of a Chinese word as typed ("zhongg" for 中国:
    // its first syllable whole, the first letter of the next), an application filter with the
    // start of the common word, and a Chinese word.
    QString common, pinyin, sourceFilter, chineseWord;
};

const Words& words()
{
    static const Words made = [] {
        Words w;
        w.seed = benchWords::seed("TOVRANE_CLIPBOARD_STORE_SEED", "clipboard store history");
        std::mt19937 random(w.seed);
        QStringList pinyin;
        QString two;
        while (pinyin.isEmpty()) pinyin = benchWords::readings(two = benchWords::han(random, 2, 2));
        w.chinese = benchWords::distinct(18, [&] { return benchWords::han(random, 2, 4); });
        w.chinese.prepend(two);
        w.chinese.prepend(benchWords::han(random, 4, 4));
        w.latin = benchWords::distinct(15, [&] { return benchWords::latin(random, 2, 9); });
        w.latin.prepend(benchWords::latin(random, 5, 8));
        w.notesApp = benchWords::capitalised(benchWords::latin(random, 4, 8));
        w.mailApp = benchWords::capitalised(benchWords::latin(random, 4, 8));
        w.common = w.latin.front();
        w.pinyin = pinyin[0] + pinyin[1].left(1);
        w.sourceFilter = QLatin1Char('@') + w.notesApp.toLower() + QLatin1Char(' ') + w.common.left(3);
        w.chineseWord = w.chinese.front();
        std::fprintf(stderr, "queries: \"%s\" (pinyin of %s), \"%s\", \"%s\", \"%s\"\n", qPrintable(w.pinyin), qPrintable(two),
                     qPrintable(w.common), qPrintable(w.sourceFilter), qPrintable(w.chineseWord));
        return w;
    }();
    return made;
}

// The folder of a history as a heavy user has it, written once.
struct History {
    QString folder;
    std::vector<QUuid> groups;
    std::int64_t textBytes = 0;  // the bytes of the items' texts in memory (compact, image texts UTF-16)
};

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) qFatal("cannot write %s", qPrintable(path));
}

const History& history()
{
    static const History made = [] {
        // The simulated host lives for the whole run: the store reads its clock, the search its
        // application names.
        auto* sim = new SimHost::Scope;
        const Words& w = words();
        sim->host().simWorkspace().installApplication(
            QStringLiteral("com.example.notes"),
            {QStringLiteral("/Applications/%1.app").arg(w.notesApp), w.notesApp + QLatin1Char(' ') + w.chinese[2], {}});
        sim->host().simWorkspace().installApplication(QStringLiteral("com.example.mail"),
                                                      {QStringLiteral("/Applications/%1.app").arg(w.mailApp), w.mailApp, {}});
        auto* temp = new QTemporaryDir;  // kept to the end of the run
        History h;
        h.folder = temp->path() + QStringLiteral("/Clipboard");
        QDir().mkpath(h.folder + QStringLiteral("/blobs"));

        std::mt19937 random(w.seed + 1);
        const auto word = [&](bool chineseWord) {
            const QStringList& from = chineseWord ? w.chinese : w.latin;
            return from[qsizetype(random() % unsigned(from.size()))];
        };
        const int lengths[] = {1, 12, 60, 200, 800, 2000, 5000};

        std::vector<ClipboardGroup> groups;
        for (const QString& name :
             {w.chinese[3], benchWords::capitalised(w.latin[1]), w.chinese[4] + QLatin1Char(' ') + w.latin[2]})
            groups.push_back(ClipboardGroup{QUuid::createUuid(), name});
        for (const ClipboardGroup& g : groups) h.groups.push_back(g.id);

        const WallTime start = WallTime(std::chrono::seconds(1'700'000'000));
        std::vector<ClipboardItem> items;
        for (int i = 0; i < 1000; ++i) {
            ClipboardItem item;
            item.id = QUuid::createUuid();
            item.created = item.lastUsed = start + std::chrono::seconds(i * 60);
            if (i < 600) {
                const int language = i % 3;  // Chinese, English, both
                const int target = lengths[i % std::size(lengths)];
                QString text;
                while (text.size() < target) {
                    const bool chineseWord = language == 0 || (language == 2 && random() % 2);
                    if (!text.isEmpty() && !chineseWord) text += QLatin1Char(' ');
                    text += word(chineseWord);
                }
                item.kind = ClipboardItem::Kind::text;
                item.text = text.left(std::max(target, 2));
                item.fingerprint = ClipboardStore::fingerprint({"text", item.text->toUtf8()});
                h.textBytes += std::int64_t(item.text->heapBytes());
            } else if (i < 900) {
                item.kind = ClipboardItem::Kind::image;
                QImage image(160, 120, QImage::Format_RGB32);
                image.fill(QColor::fromHsv(i % 360, 160, 220));
                for (int y = 0; y < 120; y += 3)
                    for (int x = 0; x < 160; x += 2) image.setPixel(x, y, qRgb(int(random() % 256), i % 256, y * 2));
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                item.imageFile = ClipboardJson::uuidText(item.id) + QStringLiteral(".png");
                writeFile(h.folder + QStringLiteral("/blobs/") + *item.imageFile, png);
                item.imageWidth = 160;
                item.imageHeight = 120;
                item.fingerprint = ClipboardStore::fingerprint({"image", png});
                if (i % 4 == 0) {
                    item.imageText = QStringLiteral("%1 %2 %3%4 %5")
                                         .arg(benchWords::capitalised(word(false)), w.common, word(true), word(true))
                                         .arg(i);
                    h.textBytes += item.imageText->size() * 2;
                }
            } else {
                item.kind = ClipboardItem::Kind::files;
                QList<QUrl> urls;
                for (int f = 0; f <= i % 3; ++f)
                    urls.append(QUrl::fromLocalFile(QStringLiteral("/home/user/%1/%2 %3/%4-%5.pdf")
                                                        .arg(w.chinese[5], w.latin[3])
                                                        .arg(i)
                                                        .arg(w.common)
                                                        .arg(f)));
                item.fileURLs = urls;
                item.fingerprint = ClipboardStore::fingerprint({"files", urls.first().toLocalFile().toUtf8()});
            }
            if (i % 7 == 0) item.note = QStringLiteral("%1 %2 %3").arg(w.chinese[6], w.latin[4]).arg(i);
            if (i % 11 == 0) item.groupID = groups[std::size_t(i / 11) % 3].id;
            if (i % 23 == 0) item.pinned = true;
            if (i % 29 == 0) item.masked = true;
            switch (i % 5) {
            case 0: item.sourceApp = QStringLiteral("com.example.notes"); break;
            case 1: item.sourceApp = QStringLiteral("com.example.mail"); break;
            case 2:
                item.sourceDeviceID = QStringLiteral("peer-1");
                item.sourceDeviceName = benchWords::capitalised(w.latin[5]) + QStringLiteral(" PC");
                item.sourcePlatform = SyncPlatform::windows;
                break;
            default: break;
            }
            items.push_back(std::move(item));
        }
        std::reverse(items.begin(), items.end());  // the file holds the newest first
        writeFile(h.folder + QStringLiteral("/history.json"), ClipboardJson::encodeItems(items));
        writeFile(h.folder + QStringLiteral("/groups.json"), ClipboardJson::encodeGroups(groups));
        return h;
    }();
    return made;
}

// The prefixes of each query, as the user types them.
std::vector<QString> keystrokes()
{
    std::vector<QString> all;
    const Words& w = words();
    for (const QString& query : {w.pinyin, w.common, w.sourceFilter, w.chineseWord})
        for (int n = 1; n <= query.size(); ++n) all.push_back(query.left(n));
    return all;
}

std::unique_ptr<ClipboardStore> openStore() { return std::make_unique<ClipboardStore>(history().folder); }

}  // namespace

static void BM_ClipboardLoad(benchmark::State& state)
{
    history();
    for (auto _ : state) {
        auto store = openStore();
        benchmark::DoNotOptimize(store->items().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClipboardLoad)->Unit(benchmark::kMillisecond);

static void BM_ClipboardFirstPinyinSearchCold(benchmark::State& state)
{
    history();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = openStore();
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->search(words().pinyin, ClipboardFilter::all).size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClipboardFirstPinyinSearchCold)->Unit(benchmark::kMillisecond);

static void BM_ClipboardKeystrokeWarm(benchmark::State& state)
{
    static const std::unique_ptr<ClipboardStore> store = [] {
        auto opened = openStore();
        for (const QString& prefix : keystrokes()) opened->search(prefix, ClipboardFilter::all);
        return opened;
    }();
    const QString prefix = keystrokes().at(std::size_t(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) found = store->search(prefix, ClipboardFilter::all).size();
    state.SetLabel(prefix.toStdString() + " → " + std::to_string(found));
}
BENCHMARK(BM_ClipboardKeystrokeWarm)->DenseRange(0, int(keystrokes().size()) - 1)->Unit(benchmark::kMicrosecond);

static void BM_ClipboardSearchFilteredAndGrouped(benchmark::State& state)
{
    static const std::unique_ptr<ClipboardStore> store = [] {
        auto opened = openStore();
        opened->search(words().common.left(3), ClipboardFilter::all);
        return opened;
    }();
    const bool inGroup = state.range(0) == 1;
    const std::optional<QUuid> group = inGroup ? std::optional<QUuid>(history().groups.front()) : std::nullopt;
    const QString prefix = words().common.left(3);
    for (auto _ : state) benchmark::DoNotOptimize(store->search(prefix, ClipboardFilter::text, group).size());
    state.SetLabel("\"" + prefix.toStdString() + (inGroup ? "\" in a group" : "\" with the text filter"));
}
BENCHMARK(BM_ClipboardSearchFilteredAndGrouped)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Heap in use after loading minus before, per item; once with and once without the items' texts.
static void BM_ClipboardMemoryPerItem(benchmark::State& state)
{
    const History& h = history();
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto store = openStore();
        const std::size_t after = mallinfo2().uordblks;
        const double perItem = double(after - before) / double(store->items().size());
        state.counters["bytes_per_item"] = perItem;
        state.counters["bytes_per_item_beyond_text"] = perItem - double(h.textBytes) / double(store->items().size());
    }
}
BENCHMARK(BM_ClipboardMemoryPerItem)->Iterations(1)->Unit(benchmark::kMillisecond);

// One change, then the save that must happen now (the one on quit), with a history of 200 texts of
// 1.25 MiB (250 MiB, from a seed chosen at run time and printed): Arg 0 when nothing changed since
// the load; Arg 1 after one note was set, written as the store writes it (the change appended to
// the journal beside the history file); Arg 2, for comparison in the same run, the same change
// written as the store did before the journal (the history file rewritten whole, each item as it
// is encoded), with the ratio of its mean to Arg 1's. Also the bytes each wrote. Goals: nothing
// written when nothing changed; one change well under 2 s on two loaded cores, its bytes about
// the changed item's.
static double s_journalSaveMs = 0;
static void BM_ClipboardSaveNowLargeHistory(benchmark::State& state)
{
    history();  // the simulated host of the run
    static const unsigned seed = benchWords::seed("TOVRANE_CLIPBOARD_SAVE_SEED", "history of 200 texts of 1.25 MiB");
    static QTemporaryDir* temp = [] {
        auto* made = new QTemporaryDir;  // kept to the end of the run
        ClipboardHistoryFixture::writeLarge(made->filePath(QStringLiteral("Clipboard")), 200, qsizetype(1.25 * 1024 * 1024),
                                            seed);
        return made;
    }();
    const bool changed = state.range(0) >= 1;
    const bool whole = state.range(0) == 2;
    const QString folder = temp->filePath(QStringLiteral("Clipboard"));
    const QString path = folder + QStringLiteral("/history.json");
    const QString journal = folder + QStringLiteral("/history.journal");
    double totalMs = 0, bytes = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ClipboardStore>(folder);
        store->saveWhole();  // each run starts from a history file that holds everything
        static int edits = 0;
        std::mt19937 random(seed + unsigned(++edits));
        if (changed)
            store->setNote(benchWords::han(random, 2, 2) + QString::number(edits), std::nullopt,
                           store->items()[random() % store->items().size()].id);
        const QDateTime before = QFileInfo(path).lastModified();
        const qint64 journalBefore = QFileInfo(journal).size();
        const auto started = std::chrono::steady_clock::now();
        state.ResumeTiming();
        if (!(whole ? store->saveWhole() : store->enqueueSave(true))) state.SkipWithError("the save failed");
        state.PauseTiming();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        const bool rewritten = QFileInfo(path).lastModified() != before;
        bytes += double(rewritten ? QFileInfo(path).size() : QFileInfo(journal).size() - journalBefore);
        ++runs;
        state.counters["history_rewritten"] = rewritten ? 1 : 0;
        store.reset();
        state.ResumeTiming();
    }
    if (runs == 0) return;
    state.counters["bytes_written"] = bytes / runs;
    if (state.range(0) == 1) s_journalSaveMs = totalMs / runs;
    if (whole && s_journalSaveMs > 0) {
        state.counters["whole_to_journal"] = (totalMs / runs) / s_journalSaveMs;
        std::printf("one change then quit: whole rewrite %.1f ms, journal %.2f ms, ratio %.0f\n", totalMs / runs, s_journalSaveMs,
                    (totalMs / runs) / s_journalSaveMs);
    }
}
BENCHMARK(BM_ClipboardSaveNowLargeHistory)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);
