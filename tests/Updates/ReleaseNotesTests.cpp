#include "Updates/ReleaseNotes.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using Highlight = ReleaseNotes::Highlight;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TEST(ReleaseNotes, LanguageSplit)
{
    struct Row {
        const char* paragraph;
        std::optional<std::pair<const char*, const char*>> split;
    };
    const Row rows[] = {
        {"修复了剪贴板的问题。支持新的快捷键。 Fixed the clipboard. Added new shortcuts.",
         std::pair{"修复了剪贴板的问题。支持新的快捷键。", "Fixed the clipboard. Added new shortcuts."}},
        {"只有中文。真的只有中文！", std::nullopt},
        {"English only. Nothing else!", std::nullopt},
        {"第一句。第二句！第三句？", std::nullopt},
        {"第一句。第二句 with English words. 第三句", std::nullopt},
        {"问题？ Question?", std::pair{"问题？", "Question?"}},
        {"结尾。   ", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto split = ReleaseNotes::splitLanguages(u(row.paragraph));
        ASSERT_EQ(split.has_value(), row.split.has_value()) << row.paragraph;
        if (!split) continue;
        EXPECT_EQ(split->first, u(row.split->first));
        EXPECT_EQ(split->second, u(row.split->second));
    }
}

TEST(ReleaseNotes, Summaries)
{
    struct Row {
        const char* notes;
        const char* chinese;
        const char* english;
    };
    const Row rows[] = {
        {"\n  \n这一版更快。\nThis version is faster.\n\nMore text.", "这一版更快。", "This version is faster."},
        {"# 标题\n\n段落。Paragraph.", "", ""},
        {"  \n# 标题", "", ""},
        {"  # 不是标题。Not a heading.", "# 不是标题。", "Not a heading."},
        {"新版本。New version.\n## What's New\n\n- 项", "新版本。", "New version. ## What's New"},
        {"第一行。\r\nFirst line.\r\n", "第一行。", "第一行。"},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ReleaseNotes::summary(u(row.notes), true), u(row.chinese)) << row.notes;
        EXPECT_EQ(ReleaseNotes::summary(u(row.notes), false), u(row.english)) << row.notes;
    }
}

TEST(ReleaseNotes, Highlights)
{
    struct Row {
        const char* notes;
        bool chinese;
        std::vector<std::pair<const char*, const char*>> items;
    };
    const Row rows[] = {
        {"## What\u2019s New\n- 项", true, {}},
        {"### What's New\n- 项", true, {}},
        {"## WHAT'S NEW in this version\n- 项\n  Item", false, {{"", "Item"}}},
        {"## What's new in this version\n- 项", true, {{"", "项"}}},
        {"## What's New\n- \u2728 新功能\n  New feature\n  second line\n- \u2764\uFE0F 喜欢\n  Love\n"
         "- \U0001F468\u200D\U0001F4BB 程序员\n  Coder",
         false,
         {{"\u2728", "New feature second line"}, {"\u2764\uFE0F", "Love"}, {"\U0001F468\u200D\U0001F4BB", "Coder"}}},
        {"## What's New\n- 1 个修复\n  One fix\n- # 号\n- A 字母\n- ✨ 火花",
         true,
         {{"", "1 个修复"}, {"", "# 号"}, {"", "A 字母"}, {"✨", "火花"}}},
        {"## What's New\n- 只有中文\n- 🔧 修理\n  Fix", false, {{"", "只有中文"}, {"🔧", "Fix"}}},
        {"## What's New\n  Indented before any bullet\n* star\n- 项\n\n  Item\n## Next\n- 不算", false, {{"", "Item"}}},
        {"## What's New\n- 项\n#\n- 不算", true, {{"", "项"}}},
        // A digit carries the Emoji property but sits below U+0080.
        {"## What's New\n- 1\uFE0F\u20E3 一\n  One", true, {{"", "1\uFE0F\u20E3 一"}}},
    };
    for (const Row& row : rows) {
        std::vector<Highlight> expected;
        for (const auto& [symbol, text] : row.items) expected.push_back({u(symbol), u(text)});
        EXPECT_EQ(ReleaseNotes::highlights(u(row.notes), row.chinese), expected) << row.notes;
    }
}

TEST(ReleaseNotes, NotesInBothLanguages)
{
    const QString notes = u("这一版让剪贴板历史更快，并修复了截图的几个问题。感谢大家的反馈！\n"
                            "The clipboard history is faster and several capture issues are fixed. Thanks for your feedback!\n"
                            "\n"
                            "## What's New\n"
                            "\n"
                            "- ✨ 剪贴板历史支持按分组筛选\n"
                            "  Filter the clipboard history by group\n"
                            "- 🛠️ 修复长截图偶尔错位的问题\n"
                            "  Fixed long screenshots that were\n"
                            "  sometimes misaligned\n"
                            "- 文件搜索更快\n"
                            "\n"
                            "## 安装\n"
                            "- 下载后拖进应用程序文件夹\n");
    EXPECT_EQ(ReleaseNotes::summary(notes, true), u("这一版让剪贴板历史更快，并修复了截图的几个问题。感谢大家的反馈！"));
    EXPECT_EQ(ReleaseNotes::summary(notes, false),
              u("The clipboard history is faster and several capture issues are fixed. Thanks for your feedback!"));
    EXPECT_EQ(ReleaseNotes::highlights(notes, true), (std::vector<Highlight>{{u("✨"), u("剪贴板历史支持按分组筛选")},
                                                                             {u("🛠️"), u("修复长截图偶尔错位的问题")},
                                                                             {u(""), u("文件搜索更快")}}));
    EXPECT_EQ(ReleaseNotes::highlights(notes, false),
              (std::vector<Highlight>{{u("✨"), u("Filter the clipboard history by group")},
                                      {u("🛠️"), u("Fixed long screenshots that were sometimes misaligned")},
                                      {u(""), u("文件搜索更快")}}));
}
