#include "Shared/PinyinIndex.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTitleCount = 100000;

// 100,000 titles, about half Chinese, half English, some mixed, built once and indexed the way an
// owner keeps them: a PinyinIndex beside each title.
const std::vector<PinyinIndex>& titles()
{
    static const std::vector<PinyinIndex> indexes = [] {
        const char* chinese[] = {
            "系统设置", "中国", "银行", "音乐", "文件", "下载", "图片", "会议记录", "项目", "报告",
            "季度", "总结", "剪贴板", "历史", "截图", "显示器", "键盘", "鼠标", "网络", "共享",
            "文档", "表格", "演示", "照片", "视频", "备份", "恢复", "更新", "通知", "隐私",
            "安全", "蓝牙", "声音", "电池", "壁纸", "桌面", "窗口", "快捷键", "输入法", "搜索",
            "重新启动", "校长", "长大", "绿色", "女儿", "地址", "行长", "成都", "重庆", "厦门",
            "合同", "发票", "工资", "客户", "产品", "设计", "草稿", "最终版", "修改", "计划",
        };
        const char* english[] = {
            "Quarterly", "report", "final", "meeting", "notes", "invoice", "draft", "budget", "photo",
            "backup", "Wi-Fi", "Bluetooth", "settings", "display", "keyboard", "screen", "shot",
            "project", "plan", "review", "summary", "v2", "2024", "copy", "of", "the", "new",
            "design", "draft", "release", "readme", "todo", "list", "QQ", "WeChat", "email",
        };
        std::mt19937 random(2024);
        auto pick = [&](const auto& pool) { return QString::fromUtf8(pool[random() % std::size(pool)]); };
        std::vector<PinyinIndex> out;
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
                title = pick(english) + QStringLiteral(" ") + pick(chinese) + pick(chinese) + QStringLiteral(" ")
                    + pick(english) + QStringLiteral(".docx");
                break;
            }
            out.emplace_back(title.trimmed());
        }
        return out;
    }();
    return indexes;
}

} // namespace

// Titles per second for one prepared query against all titles (substring first, then pinyin).
static void BM_MatchTitles(benchmark::State& state, const std::string& typed)
{
    const std::vector<PinyinIndex>& all = titles();
    const PinyinIndex::Query query(QString::fromStdString(typed));
    int64_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const PinyinIndex& title : all) matched += title.matches(query);
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(all.size()));
    state.counters["matched"] = double(matched);
}
BENCHMARK_CAPTURE(BM_MatchTitles, two_letters, std::string("sz"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, six_letters, std::string("yinyue"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, five_letter_mixture, std::string("xitsz"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTitles, two_hundred_letters, std::string(200, 'a'))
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
    const QString title = QStringLiteral("Quarterly 季度报告 会议记录 final.docx");
    for (auto _ : state) benchmark::DoNotOptimize(PinyinIndex(title));
}
BENCHMARK(BM_IndexTitle);
