#include "Shared/Text.h"

#include <gtest/gtest.h>

TEST(Text, GraphemeCountsMatchCharacterCounts)
{
    struct Case {
        QString text;
        int count;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {QStringLiteral("中文字"), 3},
        {QStringLiteral("e\u0301"), 1},  // combining mark
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1},  // family ZWJ sequence
        {QStringLiteral("\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8"), 2},  // two flags
        {QStringLiteral("\U0001F44D\U0001F3FD"), 1},  // skin tone
        {QStringLiteral("\r\n"), 1},
        {QStringLiteral("\u0915\u094D\u0937"), 1},  // Devanagari conjunct
        {QStringLiteral("a\U0001F600b"), 3},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::graphemeCount(c.text), c.count) << c.text.toStdString();
}

TEST(Text, PrefixAndSuffixCutOnCharacterBoundaries)
{
    const QString s = QStringLiteral("\U0001F1E8\U0001F1F3e\u0301中");
    EXPECT_EQ(Text::prefix(s, 1), QStringLiteral("\U0001F1E8\U0001F1F3"));
    EXPECT_EQ(Text::prefix(s, 2), QStringLiteral("\U0001F1E8\U0001F1F3e\u0301"));
    EXPECT_EQ(Text::prefix(s, 10), s);
    EXPECT_EQ(Text::prefix(s, 0), QString());
    EXPECT_EQ(Text::suffix(s, 2), QStringLiteral("e\u0301中"));
    EXPECT_EQ(Text::graphemes(s).size(), 3);
}

TEST(Text, ContainsIsCanonicalAndCharacterAligned)
{
    const QString composed = QStringLiteral("caf\u00E9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    EXPECT_TRUE(Text::equal(composed, decomposed));
    EXPECT_TRUE(Text::contains(decomposed, QStringLiteral("\u00E9")));
    EXPECT_TRUE(Text::contains(composed, QStringLiteral("e\u0301")));
    EXPECT_FALSE(Text::contains(decomposed, QStringLiteral("cafe")));  // "e" is part of "é"
    EXPECT_TRUE(Text::contains(QStringLiteral("abc"), QString()));
    EXPECT_TRUE(Text::caseInsensitiveContains(QStringLiteral("Straße"), QStringLiteral("STRASSE")));
    EXPECT_TRUE(Text::caseInsensitiveContains(QStringLiteral("HELLO wörld"), QStringLiteral("Wo\u0308r")));
    EXPECT_FALSE(Text::caseInsensitiveContains(QStringLiteral("abc"), QStringLiteral("abcd")));
    // Plain ASCII texts and the texts beside them that need the full rules.
    struct Case {
        QString haystack, needle;
        bool contained;
    };
    for (const Case& c : {Case{QStringLiteral("VMware Fusion 13"), QStringLiteral("vmWARE fusion"), true},
                          Case{QStringLiteral("XTerm"), QStringLiteral("xterms"), false},
                          Case{QStringLiteral("XTerm"), QStringLiteral("向日葵"), false},
                          Case{QStringLiteral("UU Remote"), QStringLiteral("UU远程"), false},
                          Case{QStringLiteral("网易UU远程"), QStringLiteral("uu远程"), true},
                          Case{QStringLiteral("Kelvin"), QStringLiteral("\u212Aelvin"), true},
                          Case{QStringLiteral("Office"), QStringLiteral("O\uFB03ce"), true},
                          Case{QStringLiteral("O\uFB03ce Remote"), QStringLiteral("office"), true},
                          Case{QStringLiteral("e\u0301"), QStringLiteral("e"), false},
                          Case{QStringLiteral("a\r\nb"), QStringLiteral("\n"), false},
                          Case{QStringLiteral("a\r\nb"), QStringLiteral("A\r\n"), true},
                          Case{QStringLiteral("a\nb"), QStringLiteral("\n"), true}})
        EXPECT_EQ(Text::caseInsensitiveContains(c.haystack, c.needle), c.contained)
            << c.haystack.toStdString() << " / " << c.needle.toStdString();
    EXPECT_TRUE(Text::hasPrefix(decomposed, QStringLiteral("caf")));
}

TEST(Text, ContainsTakesOnlyWholeCharactersOnItsFastPath)
{
    // A literal hit counts only where both ends fall on character boundaries.
    struct Case {
        QString hay;
        QString needle;
        bool expected;
    } cases[] = {
        {QStringLiteral("中国人民"), QStringLiteral("国人"), true},
        {QStringLiteral("x中国"), QStringLiteral("中"), true},
        {QStringLiteral("中国\u0301人"), QStringLiteral("中国"), false},  // the mark joins 国
        {QStringLiteral("\u0915\u094D\u0937"), QStringLiteral("\u0937"), false},  // an Indic conjunct
        {QStringLiteral("\u0600\u4E2D"), QStringLiteral("\u4E2D"), false},  // a prepended sign
        {QStringLiteral("\u1100\u1161"), QStringLiteral("\u1161"), false},  // Hangul jamo
        {QStringLiteral("\u4E2D\u200D\u4E2D"), QStringLiteral("\u200D\u4E2D"), false},
        {QStringLiteral("\U0001F468\u200D\U0001F469"), QStringLiteral("\U0001F469"), false},
        {QStringLiteral("\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8"), QStringLiteral("\U0001F1F3\U0001F1FA"), false},
        {QStringLiteral("a\r\nb"), QStringLiteral("\n"), false},
        {QStringLiteral("a\u0300中"), QStringLiteral("中"), true},
        {QStringLiteral("ab\u0300"), QStringLiteral("ab"), false},
        {QStringLiteral("文件 e\u0301"), QStringLiteral("\u00E9"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::contains(c.hay, c.needle), c.expected) << c.hay.toStdString() << " / " << c.needle.toStdString();
}

TEST(Text, CaseMappingAndWhitespace)
{
    EXPECT_EQ(Text::lowercased(QStringLiteral("ÀBC İ")), QStringLiteral("àbc i\u0307"));
    EXPECT_EQ(Text::uppercased(QStringLiteral("straße")), QStringLiteral("STRASSE"));
    for (char32_t c : {U' ', U'\t', U'\n', U'\u00A0', U'\u3000', U'\u2028', U'\u0085'})
        EXPECT_TRUE(Text::isWhitespace(c)) << int(c);
    for (char32_t c : {U'a', U'\u200B', U'中'}) EXPECT_FALSE(Text::isWhitespace(c)) << int(c);
    EXPECT_TRUE(Text::isWhitespaceCharacter(QStringLiteral("\r\n")));
    EXPECT_EQ(Text::trimmingWhitespaceAndNewlines(QStringLiteral("\u3000 \n 中 文\t\r\n")), QStringLiteral("中 文"));
    EXPECT_EQ(Text::nfc(QStringLiteral("e\u0301")), QStringLiteral("\u00E9"));
    EXPECT_EQ(Text::nfd(QStringLiteral("\u00E9")), QStringLiteral("e\u0301"));
}

// Trimming removes whole characters from both ends while each is made only of White_Space scalars
// (line breaks included); everything between the first and the last other character is kept as it
// is, and trimming a trimmed text changes nothing.
TEST(Text, TrimmingWhitespaceAndNewlinesKeepsEveryOtherCharacter)
{
    struct Case {
        QString text;
        QString trimmed;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral(" \t\r\n\u000B\u000C\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000"), QString()},
        {QStringLiteral("\u2028\uFEFF\u2028*"), QStringLiteral("\uFEFF\u2028*")},  // U+FEFF is no whitespace
        {QStringLiteral("\uFEFFa\uFEFF"), QStringLiteral("\uFEFFa\uFEFF")},
        {QStringLiteral("\uFEFF"), QStringLiteral("\uFEFF")},
        {QStringLiteral("\u200B x \u200B"), QStringLiteral("\u200B x \u200B")},  // zero-width space
        {QStringLiteral("\u180E\n"), QStringLiteral("\u180E")},  // no longer White_Space
        {QStringLiteral("\r\n\u3000中 文\u2029\r\n"), QStringLiteral("中 文")},
        {QStringLiteral(" \u0301a "), QStringLiteral(" \u0301a")},  // a space carrying an accent
        {QStringLiteral("\t\U0001F600\u00A0"), QStringLiteral("\U0001F600")},
        {QStringLiteral("\n\U0001F1E8\U0001F1F3 \n"), QStringLiteral("\U0001F1E8\U0001F1F3")},
    };
    for (const Case& c : cases) {
        const QString once = Text::trimmingWhitespaceAndNewlines(c.text);
        EXPECT_EQ(once, c.trimmed) << c.text.toStdString();
        EXPECT_EQ(Text::trimmingWhitespaceAndNewlines(once), once) << c.text.toStdString();
    }
}

TEST(Text, GraphemesUpToACountStopOnCharacterBoundaries)
{
    const QString s = QStringLiteral("e\u0301\U0001F1E8\U0001F1F3中a");
    EXPECT_EQ(Text::graphemes(s, 2), (QStringList{QStringLiteral("e\u0301"), QStringLiteral("\U0001F1E8\U0001F1F3")}));
    EXPECT_EQ(Text::graphemes(s, 10), Text::graphemes(s));
    EXPECT_TRUE(Text::graphemes(s, 0).isEmpty());
    EXPECT_TRUE(Text::graphemes(QString(), 3).isEmpty());
}
