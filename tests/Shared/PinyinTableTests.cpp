#include "Shared/PinyinTable.h"
#include "Shared/PinyinTransliteration.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

// The table made at build time reads every character of the Chinese ranges as the transform does
// (the extension B range sampled), those that the transform leaves alone included, and nothing
// outside the ranges.
TEST(PinyinTable, ReadsEachChineseCharacterAsTheTransformDoes)
{
    if (!Pinyin::canTransliterate()) GTEST_SKIP() << "ICU lacks the Han-Latin transform";
    struct Range {
        char32_t first, last, step;
    };
    const Range ranges[] = {{0x3400, 0x4DBF, 1}, {0x4E00, 0x9FFF, 1}, {0xF900, 0xFAFF, 1}, {0x20000, 0x2A6DF, 7}};
    int differences = 0;
    for (const Range& range : ranges) {
        for (char32_t c = range.first; c <= range.last; c += range.step) {
            const QString character = QString::fromUcs4(&c, 1);
            const std::optional<QString> read = PinyinTable::reading(c);
            const QString expected = Pinyin::transliteratedSyllable(character);
            if (read == expected) continue;
            if (++differences <= 5)
                ADD_FAILURE() << "U+" << std::hex << unsigned(c) << ": " << read.value_or(QStringLiteral("(none)")).toStdString()
                              << " instead of " << expected.toStdString();
        }
        const char32_t last = range.last;
        EXPECT_TRUE(PinyinTable::reading(last)) << std::hex << unsigned(last);
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(PinyinTable::reading(U'\u4E2D'), QStringLiteral("zhong"));
    for (const char32_t outside : {char32_t(0x33FF), char32_t(0x4DC0), char32_t(0x4DFF), char32_t(0xA000), char32_t(0xF8FF),
                                   char32_t(0xFB00), char32_t(0x1FFFF), char32_t(0x2A6E0), char32_t('a')})
        EXPECT_FALSE(PinyinTable::reading(outside)) << std::hex << unsigned(outside);
}
