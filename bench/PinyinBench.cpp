#include "BenchWords.h"
#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTitleCount = 100000;

// The words of the titles, from a seed of this run: 60 Chinese words of two to four characters
// (the first of four, the second of two, both with pinyin readings) and 36 English ones of random
// letters, a few capitalised.
struct TitleWords {
    unsigned seed = 0;
    QStringList chinese, english;
};

const TitleWords& titleWords()
{
    static const TitleWords made = [] {
        TitleWords w;
        w.seed = benchWords::seed("TOVRANE_PINYIN_BENCH_SEED", "pinyin titles");
        std::mt19937 random(w.seed);
        const auto readable = [&](int characters) {
            QString word;
            do word = benchWords::han(random, characters, characters);
            while (benchWords::readings(word).isEmpty());
            return word;
        };
        w.chinese = QStringList{readable(4), readable(2)};
        w.chinese += benchWords::distinct(58, [&] { return benchWords::han(random, 2, 4); });
        w.english = benchWords::distinct(36, [&] {
            const QString word = benchWords::latin(random, 2, 9);
            return random() % 5 == 0 ? benchWords::capitalised(word) : word;
        });
        return w;
    }();
    return made;
}

// 100,000 titles, about half Chinese, half English, some mixed.
const std::vector<QString>& titleTexts()
{
    static const std::vector<QString> texts = [] {
        const TitleWords& words = titleWords();
        std::mt19937 random(words.seed + 1);
        auto pick = [&](const QStringList& pool) { return pool[qsizetype(random() % unsigned(pool.size()))]; };
        std::vector<QString> out;
        out.reserve(kTitleCount);
        for (int i = 0; i < kTitleCount; ++i) {
            QString title;
            switch (random() % 4) {
            case 0:
            case 1:  // Chinese words, now and then a space between them
                for (int w = 0, n = 2 + int(random() % 3); w < n; ++w)
                    title += pick(words.chinese) + (random() % 3 == 0 ? QStringLiteral(" ") : QString());
                break;
            case 2:  // English words
                for (int w = 0, n = 3 + int(random() % 4); w < n; ++w) title += pick(words.english) + QStringLiteral(" ");
                break;
            default:  // mixed
                title = pick(words.english) + QStringLiteral(" ") + pick(words.chinese) + pick(words.chinese)
                        + QStringLiteral(" ") + pick(words.english) + QStringLiteral(".docx");
                break;
            }
            out.push_back(title.trimmed());
        }
        return out;
    }();
    return texts;
}

// The kinds of query, each drawn from the titles' words.
enum class QueryKind {
    twoLetters,  // the initials of a two-character word
    sixLetters,  // the full pinyin of a two-character word (the one nearest six letters)
    fiveLetterMixture,  // a four-character word: its first syllable whole, then the others' initials
    englishWord,  // an English word of five letters or more (else the longest)
    chineseWord,  // a two-character word
    twoHundredLetters,  // 200 letters a
};

QString queryText(QueryKind kind)
{
    const TitleWords& w = titleWords();
    const auto initials = [](const QStringList& syllables) {
        QString out;
        for (const QString& y : syllables) out += y.left(1);
        return out;
    };
    QStringList twoCharacters;
    for (const QString& word : w.chinese)
        if (word.size() == 2 && !benchWords::readings(word).isEmpty()) twoCharacters.append(word);
    switch (kind) {
    case QueryKind::twoLetters: return initials(benchWords::readings(w.chinese[1]));
    case QueryKind::sixLetters: {
        QString best;
        for (const QString& word : twoCharacters) {
            const QString full = benchWords::readings(word).join(QString());
            if (best.isEmpty() || std::abs(full.size() - 6) < std::abs(best.size() - 6)) best = full;
        }
        return best;
    }
    case QueryKind::fiveLetterMixture: {
        const QStringList syllables = benchWords::readings(w.chinese[0]);
        return syllables[0] + initials(syllables.mid(1));
    }
    case QueryKind::englishWord: {
        QString longest;
        for (const QString& word : w.english) {
            if (word.size() >= 5) return word.toLower();
            if (word.size() > longest.size()) longest = word;
        }
        return longest.toLower();
    }
    case QueryKind::chineseWord: return twoCharacters.back();
    case QueryKind::twoHundredLetters: break;
    }
    return QString(200, QLatin1Char('a'));
}

// The titles indexed the way an owner keeps them: a PinyinIndex beside each title.
const std::vector<PinyinIndex>& titles()
{
    static const std::vector<PinyinIndex> indexes = [] {
        std::vector<PinyinIndex> out;
        out.reserve(titleTexts().size());
        for (const QString& text : titleTexts()) out.emplace_back(text);
        return out;
    }();
    return indexes;
}

// The same titles lower-cased, for the plain scan the matcher is measured against.
const std::vector<QString>& lowercasedTitles()
{
    static const std::vector<QString> lowered = [] {
        std::vector<QString> out;
        out.reserve(titleTexts().size());
        for (const QString& text : titleTexts()) out.push_back(Text::lowercased(text));
        return out;
    }();
    return lowered;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Titles per second for one prepared query against all titles (substring first, then pinyin), and
// side by side in the same run a plain case-insensitive QString::indexOf of the typed text over the
// same titles lower-cased. The reported time is the matcher's; "ratio" is the matcher's best pass
// over the plain scan's best pass (other work on the machine only ever makes a pass slower).
static void BM_MatchTitles(benchmark::State& state, QueryKind kind)
{
    const std::vector<PinyinIndex>& all = titles();
    const std::vector<QString>& lowered = lowercasedTitles();
    const QString text = queryText(kind);
    state.SetLabel(text.left(20).toStdString());
    const PinyinIndex::Query query(text);
    int64_t matched = 0, plainMatched = 0;
    double best = 1e9, bestPlain = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        plainMatched = 0;
        for (const QString& title : lowered) plainMatched += title.indexOf(text, 0, Qt::CaseInsensitive) >= 0;
        benchmark::DoNotOptimize(plainMatched);
        bestPlain = std::min(bestPlain, secondsSince(start));

        start = std::chrono::steady_clock::now();
        matched = 0;
        for (const PinyinIndex& title : all) matched += title.matches(query);
        benchmark::DoNotOptimize(matched);
        const double seconds = secondsSince(start);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(all.size()));
    state.counters["matched"] = double(matched);
    state.counters["plain_matched"] = double(plainMatched);
    state.counters["best_per_second"] = double(all.size()) / best;
    state.counters["plain_per_second"] = double(lowered.size()) / bestPlain;
    state.counters["ratio"] = best / bestPlain;
}
BENCHMARK_CAPTURE(BM_MatchTitles, two_letters, QueryKind::twoLetters)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, six_letters, QueryKind::sixLetters)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, five_letter_mixture, QueryKind::fiveLetterMixture)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, english_word, QueryKind::englishWord)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, chinese_word, QueryKind::chineseWord)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, two_hundred_letters, QueryKind::twoHundredLetters)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The worst case for the matcher: 400 syllables "aaaa" (a name cut into syllables can hold any
// ASCII run) and a query of n letters a that never matches (it ends in b). Every cut of the query
// into pieces of 1 to 4 letters fits, so a backtracking matcher takes time exponential in n; this
// one visits each syllable byte once per query position and grows linearly with n.
static void BM_SyllableMatchWorstCase(benchmark::State& state)
{
    std::vector<uint8_t> encoded;
    for (int i = 0; i < 400; ++i) {
        if (i) encoded.push_back(0);
        encoded.insert(encoded.end(), 4, 'a');
    }
    std::vector<uint8_t> query(size_t(state.range(0)), 'a');
    query.back() = 'b';
    for (auto _ : state) benchmark::DoNotOptimize(PinyinIndex::syllableMatch(query, encoded));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SyllableMatchWorstCase)->RangeMultiplier(2)->Range(25, 200)->Arg(1500)->Complexity(benchmark::oN);

// Preparing a title once (grapheme split, syllables with a warm cache, encoding).
static void BM_IndexTitle(benchmark::State& state)
{
    const TitleWords& w = titleWords();
    const QString title = QStringLiteral("%1 %2%3 %4 %5.docx")
                              .arg(w.english[0], w.chinese[2], w.chinese[3], w.chinese[4], w.english[1]);
    for (auto _ : state) benchmark::DoNotOptimize(PinyinIndex(title));
}
BENCHMARK(BM_IndexTitle);

// Preparing the benchmark's titles (the first 5,000, pinyin cache warm): time per title, and the
// memory one index takes: its own size plus the heap it holds, measured with the allocator's own
// count, against the title's UTF-8 size.
static void BM_IndexTitles(benchmark::State& state)
{
    const std::vector<QString>& texts = titleTexts();
    titles();  // the pinyin cache is warm
    const size_t count = 5000;
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(PinyinIndex(texts[i]));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(count));

    std::vector<PinyinIndex> kept;
    kept.reserve(texts.size());
    int64_t utf8 = 0;
    for (const QString& text : texts) utf8 += text.toUtf8().size();
    const size_t before = mallinfo2().uordblks;
    for (const QString& text : texts) kept.emplace_back(text);
    const size_t heap = mallinfo2().uordblks - before;
    const double n = double(texts.size());
    state.counters["heap_bytes_per_title"] = double(heap) / n;
    state.counters["bytes_per_title"] = double(heap) / n + double(sizeof(PinyinIndex));
    state.counters["utf8_bytes_per_title"] = double(utf8) / n;
}
BENCHMARK(BM_IndexTitles)->Unit(benchmark::kMillisecond);
