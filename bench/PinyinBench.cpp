#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTitleCount = 100000;

// 100,000 titles, about half Chinese, half English, some mixed.
const std::vector<QString>& titleTexts()
{
    static const std::vector<QString> texts = [] {
        const char* chinese[] = {
            "系统设置", "中国",   "银行",   "音乐",   "文件",     "下载", "图片", "会议记录", "项目", "报告",   "季度", "总结",
            "剪贴板",   "历史",   "截图",   "显示器", "键盘",     "鼠标", "网络", "共享",     "文档", "表格",   "演示", "照片",
            "视频",     "备份",   "恢复",   "更新",   "通知",     "隐私", "安全", "蓝牙",     "声音", "电池",   "壁纸", "桌面",
            "窗口",     "快捷键", "输入法", "搜索",   "重新启动", "校长", "长大", "绿色",     "女儿", "地址",   "行长", "成都",
            "重庆",     "厦门",   "合同",   "发票",   "工资",     "客户", "产品", "设计",     "草稿", "最终版", "修改", "计划",
        };
        const char* english[] = {
            "Quarterly", "report", "final",     "meeting",  "notes",   "invoice",  "draft",  "budget", "photo",
            "backup",    "Wi-Fi",  "Bluetooth", "settings", "display", "keyboard", "screen", "shot",   "project",
            "plan",      "review", "summary",   "v2",       "2024",    "copy",     "of",     "the",    "new",
            "design",    "draft",  "release",   "readme",   "todo",    "list",     "QQ",     "WeChat", "email",
        };
        std::mt19937 random(2024);
        auto pick = [&](const auto& pool) { return QString::fromUtf8(pool[random() % std::size(pool)]); };
        std::vector<QString> out;
        out.reserve(kTitleCount);
        for (int i = 0; i < kTitleCount; ++i) {
            QString title;
            switch (random() % 4) {
            case 0:
            case 1:  // Chinese words, now and then a space between them
                for (int w = 0, n = 2 + int(random() % 3); w < n; ++w)
                    title += pick(chinese) + (random() % 3 == 0 ? QStringLiteral(" ") : QString());
                break;
            case 2:  // English words
                for (int w = 0, n = 3 + int(random() % 4); w < n; ++w) title += pick(english) + QStringLiteral(" ");
                break;
            default:  // mixed
                title = pick(english) + QStringLiteral(" ") + pick(chinese) + pick(chinese) + QStringLiteral(" ") + pick(english)
                        + QStringLiteral(".docx");
                break;
            }
            out.push_back(title.trimmed());
        }
        return out;
    }();
    return texts;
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
static void BM_MatchTitles(benchmark::State& state, const std::string& typed)
{
    const std::vector<PinyinIndex>& all = titles();
    const std::vector<QString>& lowered = lowercasedTitles();
    const QString text = QString::fromStdString(typed);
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
BENCHMARK_CAPTURE(BM_MatchTitles, two_letters, std::string("sz"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, six_letters, std::string("yinyue"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, five_letter_mixture, std::string("xitsz"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, english_word, std::string("report"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, chinese_word, std::string("设置"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, two_hundred_letters, std::string(200, 'a'))->UseManualTime()->Unit(benchmark::kMillisecond);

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
    const QString title = QStringLiteral("Quarterly 季度报告 会议记录 final.docx");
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
