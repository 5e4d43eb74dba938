#include "Shared/PinyinIndex.h"

#include "Shared/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <random>
#include <span>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Syllables joined by 0 bytes; "\xFF" stands for an unusable one.
Bytes encoded(std::span<const std::string> syllables)
{
    Bytes out;
    for (const std::string& s : syllables) {
        if (!out.empty() || &s != syllables.data()) out.push_back(0);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}
Bytes encoded(std::initializer_list<std::string> syllables) { return encoded(std::span(syllables.begin(), syllables.size())); }

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

QString repeated(const QString& s, int times) { return s.repeated(times); }

// `times` copies of one syllable, encoded.
Bytes encodedRepeat(const std::string& syllable, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i) {
        if (i) out.push_back(0);
        out.insert(out.end(), syllable.begin(), syllable.end());
    }
    return out;
}

// The matching rule stated directly, by trying every cut: the query's first piece is a non-empty
// prefix of syllable t (query "u" also taking a "v"), the rest matches from syllable t + 1. Answers
// are remembered per (query position, syllable), so that long queries stay quick.
bool referenceMatch(const std::string& query, const std::vector<std::string>& syllables)
{
    std::vector<int8_t> known((query.size() + 1) * (syllables.size() + 1), -1);
    std::function<bool(size_t, size_t)> from = [&](size_t q, size_t t) -> bool {
        if (q == query.size()) return true;
        if (t == syllables.size()) return false;
        int8_t& answer = known[q * (syllables.size() + 1) + t];
        if (answer >= 0) return answer;
        answer = 0;
        const std::string& s = syllables[t];
        for (size_t m = 1; m <= s.size() && q + m <= query.size(); ++m) {
            const char sb = s[m - 1], qb = query[q + m - 1];
            if (sb != qb && !(qb == 'u' && sb == 'v')) break;
            if (from(q + m, t + 1)) {
                answer = 1;
                return true;
            }
        }
        return false;
    };
    if (query.empty()) return true;
    for (size_t t = 0; t < syllables.size(); ++t)
        if (from(0, t)) return true;
    return false;
}

// Encoded syllables split at every 0 byte, empty and unusable pieces kept as they are.
std::vector<std::string> splitEncoded(std::span<const uint8_t> encoded)
{
    std::vector<std::string> pieces;
    if (encoded.empty()) return pieces;
    pieces.emplace_back();
    for (const uint8_t b : encoded) {
        if (b == 0)
            pieces.emplace_back();
        else
            pieces.back().push_back(char(b));
    }
    return pieces;
}

// Substring up to canonical equivalence, stated directly: the needle's characters, each composed,
// as a run of the haystack's.
bool referenceContains(const QString& haystack, const QString& needle)
{
    auto composed = [](const QString& s) {
        QStringList characters = Text::graphemes(s);
        for (QString& c : characters) c = Text::nfc(c);
        return characters;
    };
    const QStringList h = composed(haystack), n = composed(needle);
    if (n.isEmpty()) return true;
    for (qsizetype i = 0; i + n.size() <= h.size(); ++i)
        if (std::equal(n.cbegin(), n.cend(), h.cbegin() + i)) return true;
    return false;
}

// A title matching a query as the rule says, from the query's fields and the title's encoding.
bool referenceMatches(const QString& title, const PinyinIndex::Query& query)
{
    if (query.compact.isEmpty()) return true;
    const QString lower = Text::lowercased(title);
    if (referenceContains(lower, query.lower) || referenceContains(lower, query.compact)) return true;
    if (!query.asciiBytes) return false;
    const std::vector<uint8_t> encoded = PinyinIndex::encodeSyllables(title);
    if (encoded.size() < query.asciiBytes->size()) return false;
    return referenceMatch(std::string(query.asciiBytes->begin(), query.asciiBytes->end()), splitEncoded(encoded));
}

}  // namespace

TEST(PinyinIndex, EncodesSyllablesAsBytes)
{
    struct Case {
        QString text;
        Bytes expected;
    } cases[] = {
        {QStringLiteral("QQ 音乐"), {0x71, 0x00, 0x71, 0x00, 0x79, 0x69, 0x6E, 0x00, 0x79, 0x75, 0x65}},
        {QStringLiteral("café 设置"), encoded({"c", "a", "f", "\xFF", "she", "zhi"})},
        {QStringLiteral("cafe\u0301"), encoded({"c", "a", "f", "\xFF"})},
        // Whitespace goes before the words are applied: 银行 still reads yin hang.
        {QStringLiteral("中国 银行"), encoded({"zhong", "guo", "yin", "hang"})},
        {QStringLiteral("a\tb\nc\r\nd\u3000e"), encoded({"a", "b", "c", "d", "e"})},
        {QStringLiteral("中文.txt"), encoded({"zhong", "wen", ".", "t", "x", "t"})},
        {QStringLiteral("\u5159"), {0xFF}},  // a Chinese character without a reading
        {QStringLiteral("绿"), bytes("lv")},
        {QString(), {}},
        {QStringLiteral(" \n "), {}},
        // The 1000-character cap counts whitespace before it is dropped.
        {repeated(QStringLiteral("a"), 999) + QStringLiteral(" bb"), encodedRepeat("a", 999)},
        {repeated(QStringLiteral("中"), 1500), encodedRepeat("zhong", 1000)},
    };
    for (const Case& c : cases) EXPECT_EQ(PinyinIndex::encodeSyllables(c.text), c.expected) << c.text.left(20).toStdString();
}

// Texts longer than the character cap are read character by character from the start; shorter
// ones take shortcuts around ASCII. Trailing newlines are always characters of their own and
// dropped, so a text must encode the same with enough of them to pass the cap.
TEST(PinyinIndex, EncodingIsTheSameWhateverTheTextsLength)
{
    const QString pieces[] = {
        QStringLiteral("a"),
        QStringLiteral("B"),
        QStringLiteral("7"),
        QStringLiteral("."),
        QStringLiteral(" "),
        QStringLiteral("\t"),
        QStringLiteral("\r\n"),
        QStringLiteral("中"),
        QStringLiteral("国"),
        QStringLiteral("银"),
        QStringLiteral("行"),
        QStringLiteral("\u5159"),
        QStringLiteral("é"),
        QStringLiteral("\u0301"),
        QStringLiteral("\u0600"),
        QStringLiteral("\u3000"),
        QStringLiteral("\u00A0"),
        QStringLiteral("\u200D"),
        QStringLiteral("😀"),
        QStringLiteral("👍🏽"),
        QStringLiteral("🇨🇳"),
        QStringLiteral("\uFA08"),
        QStringLiteral("\U00020000"),
        QStringLiteral("\u0915\u094D\u0937"),
        QString(QChar(0)),
        QString(QChar(0xD800)),
        QStringLiteral("\u1100\u1161"),
        QStringLiteral("Ω"),
        // Characters that read otherwise in words (校长, 地) or on their own, and one of extension A.
        QStringLiteral("校"),
        QStringLiteral("长"),
        QStringLiteral("地"),
        QStringLiteral("绿"),
        QStringLiteral("\u3400"),
    };
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = 1 + int(random() % 12);
        for (int k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
        EXPECT_EQ(PinyinIndex::encodeSyllables(text), PinyinIndex::encodeSyllables(text + QString(1001, u'\n')))
            << text.toStdString();
    }
}

TEST(PinyinIndex, MatchesBySubstringFullPinyinInitialsAndMixtures)
{
    const QString bank = QStringLiteral("中国人民银行");
    const QString longTitle = repeated(QStringLiteral("啊"), 1000) + QStringLiteral("中国");
    const QString hugeTitle = repeated(QStringLiteral("a"), 70000) + QStringLiteral("中国");  // beyond 16-bit lengths
    struct Case {
        QString title;
        QString query;
        bool expected;
    } cases[] = {
        {bank, QStringLiteral("zhongguo"), true},
        {bank, QStringLiteral("zg"), true},
        {bank, QStringLiteral("zgr"), true},
        {bank, QStringLiteral("zhguo"), true},
        {bank, QStringLiteral("zhonggu"), true},
        {bank, QStringLiteral("guoren"), true},
        {bank, QStringLiteral("rmyh"), true},
        {bank, QStringLiteral("minyinhang"), true},
        {bank, QStringLiteral("hang"), true},
        {bank, QStringLiteral("h"), true},
        {bank, QStringLiteral("ZG"), true},
        {bank, QStringLiteral("zgm"), false},  // 人 skipped
        {bank, QStringLiteral("zr"), false},
        {bank, QStringLiteral("ongguo"), false},  // a piece must start a syllable
        {bank, QStringLiteral("zhongxguo"), false},
        {bank, QStringLiteral("zhong guo"), true},  // through the compact form
        {bank, QStringLiteral("中国"), true},
        {bank, QStringLiteral("银 行"), true},
        {bank, QStringLiteral("中g"), false},  // outside ASCII: substring only
        {QStringLiteral("绿色"), QStringLiteral("lvse"), true},
        {QStringLiteral("绿色"), QStringLiteral("luse"), true},
        {QStringLiteral("绿色"), QStringLiteral("lus"), true},
        {QStringLiteral("绿色"), QStringLiteral("ls"), true},
        {QStringLiteral("女"), QStringLiteral("nu"), true},
        {QStringLiteral("陆"), QStringLiteral("lv"), false},  // only a query u stands for v
        {QStringLiteral("QQ音乐"), QStringLiteral("qqyy"), true},
        {QStringLiteral("QQ音乐"), QStringLiteral("qyinyue"), true},  // the run starts at the second q
        {QStringLiteral("系统设置"), QStringLiteral("xtsz"), true},
        {QStringLiteral("系统设置"), QStringLiteral("xitongshezhi"), true},
        {QStringLiteral("系统设置"), QStringLiteral("xitsz"), true},
        {QStringLiteral("系统设置"), QStringLiteral("shezhi"), true},
        {QStringLiteral("系统设置"), QStringLiteral("xitongshezhiz"), false},
        {QStringLiteral("Wi-Fi 设置"), QStringLiteral("wi-fisz"), true},
        {QStringLiteral("Wi-Fi 设置"), QStringLiteral("wifi"), false},  // the hyphen is a syllable
        {QStringLiteral("Wi-Fi 设置"), QStringLiteral("wi-fi"), true},
        {QStringLiteral("中国 银行"), QStringLiteral("guoyin"), true},
        {QStringLiteral("银行长"), QStringLiteral("yhc"), true},
        {QStringLiteral("银行长"), QStringLiteral("yxz"), false},
        {bank, QString(), true},
        {bank, QStringLiteral("  "), true},
        {QStringLiteral("   "), QStringLiteral(" \t"), true},
        {QStringLiteral("   "), QStringLiteral("a"), false},
        {QStringLiteral(" a b "), QStringLiteral("a b"), true},  // a title of spaces matches by substring
        {QStringLiteral("中"), QStringLiteral("zhong"), true},
        {QStringLiteral("中"), QStringLiteral("zhongg"), false},  // longer than the encoded bytes
        // Substrings are whole characters, up to canonical equivalence.
        {QStringLiteral("Café"), QStringLiteral("cafe\u0301"), true},
        {QStringLiteral("cafe\u0301"), QStringLiteral("café"), true},
        {QStringLiteral("cafe\u0301"), QStringLiteral("cafe"), false},
        // Pinyin reaches only the first 1000 characters; the substring test the whole title.
        {longTitle, QStringLiteral("zg"), false},
        {longTitle, QStringLiteral("aaa"), true},
        {longTitle, QStringLiteral("中国"), true},
        {hugeTitle, QStringLiteral("a中国"), true},
        {hugeTitle, QStringLiteral("zg"), false},
        {hugeTitle, QStringLiteral("aaaaa"), true},
    };
    for (const Case& c : cases) {
        // Matched through a copy, which must carry everything the index holds.
        const PinyinIndex built(c.title);
        const PinyinIndex index = built;
        EXPECT_EQ(index.lowercased(), Text::lowercased(c.title));
        EXPECT_EQ(index.matches(PinyinIndex::Query(c.query)), c.expected)
            << c.title.left(20).toStdString() << " / " << c.query.toStdString();
    }
}

TEST(PinyinIndex, QueryFields)
{
    const PinyinIndex::Query spaced(QStringLiteral("Zhong Guo"));
    EXPECT_EQ(spaced.lower, QStringLiteral("zhong guo"));
    EXPECT_EQ(spaced.compact, QStringLiteral("zhongguo"));
    EXPECT_EQ(spaced.letters, Text::graphemes(QStringLiteral("zhongguo")));
    EXPECT_EQ(spaced.asciiBytes, bytes("zhongguo"));

    const PinyinIndex::Query chinese(QStringLiteral("中 g"));
    EXPECT_EQ(chinese.compact, QStringLiteral("中g"));
    EXPECT_FALSE(chinese.letters);
    EXPECT_FALSE(chinese.asciiBytes);

    const PinyinIndex::Query blank(QStringLiteral(" \n"));
    EXPECT_EQ(blank.compact, QString());
    ASSERT_TRUE(blank.letters && blank.asciiBytes);
    EXPECT_TRUE(blank.letters->isEmpty());
    EXPECT_TRUE(blank.asciiBytes->empty());
}

TEST(PinyinIndex, MatchesTextIsSubstringOnly)
{
    struct Case {
        QString text;
        QString query;
        bool expected;
    } cases[] = {
        {QStringLiteral("显示器设置"), QStringLiteral("显示"), true},
        {QStringLiteral("显示器设置"), QStringLiteral("显 示"), true},
        {QStringLiteral("显示器设置"), QStringLiteral("xsq"), false},
        {QStringLiteral("wi-fi"), QStringLiteral("WI-FI"), true},
        {QStringLiteral("wi fi"), QStringLiteral("wi fi"), true},
        {QStringLiteral("wifi"), QStringLiteral("wi fi"), true},
        {QString(), QStringLiteral(" "), true},
        {QString(), QStringLiteral("a"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinyinIndex::Query(c.query).matchesText(c.text), c.expected)
            << c.text.toStdString() << " / " << c.query.toStdString();
}

TEST(PinyinIndex, SyllableMatchOnRawBuffers)
{
    struct Case {
        std::string query;
        Bytes buffer;
        bool expected;
    } cases[] = {
        {"", {}, true},
        {"zw", encoded({"zhong", "wen", ".", "t", "x", "t"}), true},
        {"zhongwen.txt", encoded({"zhong", "wen", ".", "t", "x", "t"}), true},
        {"zg", encoded({"zhong", "\xFF", "guo"}), false},  // an unusable syllable breaks the run
        {"zg", encoded({"zhong", "", "guo"}), false},  // so does an empty one
        {"g", encoded({"zhong", "", "guo"}), true},
        {"g", encoded({"guo", ""}), true},
        {"\xFF", encoded({"\xFF"}), true},
        {"ab", bytes("a"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PinyinIndex::syllableMatch(bytes(c.query), c.buffer), c.expected) << c.query;
        EXPECT_EQ(PinyinIndex::SyllablePattern(bytes(c.query)).matchesPacked(PinyinIndex::packSyllables(c.buffer)), c.expected)
            << c.query;
    }
    // An empty or unusable syllable packs to one 0 byte, which a query's NUL does not match either.
    const Bytes packed = PinyinIndex::packSyllables(encoded({"zhong", "", "\xFF", "a"}));
    EXPECT_EQ(packed, (Bytes{'z', 'h' | 0x80, 'o' | 0x80, 'n' | 0x80, 'g' | 0x80, 0, 0, 'a'}));
    // Syllables of which only a part is plain, and empty ones: one byte each, also at the end.
    for (const Bytes& e : {encoded({"ab\xFF"}), encoded({"a", "b\xFF"}), encoded({"", ""}),
                           encoded({"ab",
                                    "c\xFF"
                                    "d",
                                    ""})}) {
        const Bytes p = PinyinIndex::packSyllables(e);
        EXPECT_EQ(PinyinIndex::packedSize(e), p.size());
        EXPECT_EQ(p.back(), PinyinIndex::packedUnusable);
    }
    EXPECT_EQ(PinyinIndex::unpackSyllables(packed), encoded({"zhong", "\xFF", "\xFF", "a"}));
    EXPECT_FALSE(PinyinIndex::SyllablePattern(Bytes{0}).matchesPacked(packed));
    EXPECT_FALSE(PinyinIndex::SyllablePattern(Bytes{'g', 0, 'a'}).matchesPacked(packed));
    EXPECT_TRUE(PinyinIndex::SyllablePattern(bytes("a")).matchesPacked(packed));

    // Queries of 1024 bytes and more take their working row from the heap.
    const Bytes many = encodedRepeat("a", 1600);
    EXPECT_TRUE(PinyinIndex::syllableMatch(bytes(std::string(1500, 'a')), many));
    EXPECT_FALSE(PinyinIndex::syllableMatch(bytes(std::string(1500, 'a') + "b"), many));
    EXPECT_FALSE(PinyinIndex::syllableMatch(bytes("a" + std::string(1022, 'a') + "b"), many));
}

TEST(PinyinIndex, PackedMatchFindsItsStartAmongOneLetterSyllables)
{
    // The letters of a name are syllables of one byte each: a run of them that holds the query's
    // first letter over and over, each time followed by another letter, lies before the only
    // place where a match begins, across several runs of sixteen bytes.
    auto letters = [](const std::string& text) {
        std::vector<std::string> syllables;
        for (const char c : text) syllables.push_back(std::string(1, c));
        return syllables;
    };
    const std::string filler = "rxryrzrarbrdrerfrgrhrirjrkrlrmrnrorprqrsrtryrzrxry";
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> syllables = letters(filler);
        syllables.insert(syllables.end(), tail.begin(), tail.end());
        return encoded(syllables);
    };
    struct Case {
        std::string query;
        Bytes buffer;
        bool expected;
    } cases[] = {
        {"rcn", with({"r", "c", "n"}), true},  // letters at the end
        {"rcn", with({"ren", "cai", "neng"}), true},  // initials
        {"rcn", with({"r", "e", "c", "n"}), false},
        {"rcn", with({"rc"}), false},  // the bytes run out
        {"rcn", with({"ren", "c"}), false},
        {"ru", with({"r", "v"}), true},  // a typed "u" takes a syllable's "v"
        {"ru", with({"rv"}), true},
        {"rw", with({"ri"}), false},
        {"r", with({}), true},  // a query of one byte needs nothing after it
        {"r", encoded({"x", "y", "r"}), true},
        {"rr", encoded({"r", "x", "r", "y", "r"}), false},
        {"rr", encoded({"r", "x", "r", "y", "r", "r"}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PinyinIndex::syllableMatch(bytes(c.query), c.buffer), c.expected) << c.query;
        EXPECT_EQ(PinyinIndex::SyllablePattern(bytes(c.query)).matchesPacked(PinyinIndex::packSyllables(c.buffer)), c.expected)
            << c.query;
    }
}

TEST(PinyinIndex, PackedMatchFindsItsStartWhereverItsSyllablesFallAmongTheBytes)
{
    // A word's first syllable, and the one after, at every place around the end of 64 and 128
    // packed bytes: the syllables before begin like the word and go on otherwise, or begin
    // otherwise, so that only the tail can hold a match.
    const std::vector<std::vector<std::string>> tails = {{"ran", "chi"}, {"ran", "hi"}, {"rcai"},    {"ruan"},
                                                         {"r", "c"},     {"r"},         {"rv", "c"}, {"zhuang", "r"}};
    for (const std::string filler : {"ri", "xa"})
        for (int before = 20; before < 68; ++before)
            for (const std::vector<std::string>& tail : tails)
                for (const std::string query : {"rc", "ra", "rh", "rach", "ruc", "ru", "rr"}) {
                    std::vector<std::string> syllables(size_t(before), filler);
                    syllables.insert(syllables.end(), tail.begin(), tail.end());
                    const Bytes buffer = encoded(syllables);
                    ASSERT_EQ(PinyinIndex::SyllablePattern(bytes(query)).matchesPacked(PinyinIndex::packSyllables(buffer)),
                              PinyinIndex::syllableMatch(bytes(query), buffer))
                        << query << " after " << before << " of " << filler;
                }
}

TEST(PinyinIndex, SyllableMatchAgreesWithTheRuleStatedDirectly)
{
    // Small syllables sharing prefixes, so that many cuts compete; every other buffer long enough
    // that a walk passes over blocks of bytes between the places where a match may begin.
    const std::vector<std::string> pool = {"a", "an", "ang", "zh", "zhang", "lv", "lu", "u", "v", "-"};
    const std::string alphabet = "anghzluv-";
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::string> syllables(round % 2 ? random() % 6 : random() % 48);
        for (auto& s : syllables) s = pool[random() % pool.size()];
        std::string query(random() % 7, ' ');
        for (char& c : query) c = alphabet[random() % alphabet.size()];
        Bytes buffer;
        for (size_t i = 0; i < syllables.size(); ++i) {
            if (i) buffer.push_back(0);
            buffer.insert(buffer.end(), syllables[i].begin(), syllables[i].end());
        }
        // The matcher refuses a query longer than the buffer; the rule agrees whenever it matters.
        const bool expected = referenceMatch(query, syllables) && (query.empty() || buffer.size() >= query.size());
        ASSERT_EQ(PinyinIndex::syllableMatch(bytes(query), buffer), expected) << query << " (round " << round << ")";
        const Bytes packed = PinyinIndex::packSyllables(buffer);
        ASSERT_EQ(PinyinIndex::packedSize(buffer), packed.size());
        ASSERT_EQ(PinyinIndex::unpackSyllables(packed), buffer);
        ASSERT_EQ(PinyinIndex::SyllablePattern(bytes(query)).matchesPacked(packed), referenceMatch(query, syllables))
            << query << " (round " << round << ")";
    }
}

TEST(PinyinIndex, SyllableMatchAgreesWithTheRuleOnLongQueries)
{
    // Queries around 64 bytes, where matching changes from bit rows to the byte walk: runs of
    // prefixes of consecutive syllables, now and then with one byte changed.
    const std::vector<std::string> pool = {"zhong", "guo", "lv", "a", "an", "ang", "yin", "hang", "u", "-"};
    std::mt19937 random(11);
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::string> syllables(20 + random() % 60);
        for (auto& s : syllables) s = pool[random() % pool.size()];
        Bytes buffer;
        for (size_t i = 0; i < syllables.size(); ++i) {
            if (i) buffer.push_back(0);
            buffer.insert(buffer.end(), syllables[i].begin(), syllables[i].end());
        }
        const size_t target = 50 + random() % 30;
        std::string query;
        for (size_t t = random() % syllables.size(); t < syllables.size() && query.size() < target; ++t)
            query += syllables[t].substr(0, 1 + random() % syllables[t].size());
        for (char& c : query)
            if (c == 'v' && random() % 2) c = 'u';
        if (random() % 3 == 0) query[random() % query.size()] = "aguxz"[random() % 5];
        const bool expected = referenceMatch(query, syllables) && buffer.size() >= query.size();
        ASSERT_EQ(PinyinIndex::syllableMatch(bytes(query), buffer), expected) << query << " (round " << round << ")";
        ASSERT_EQ(PinyinIndex::SyllablePattern(bytes(query)).matches(buffer), expected) << query;
        ASSERT_EQ(PinyinIndex::SyllablePattern(bytes(query)).matchesPacked(PinyinIndex::packSyllables(buffer)), expected)
            << query;
    }
}

TEST(PinyinIndex, MatchesAgreeWithTheRuleStatedDirectlyOnGeneratedTitles)
{
    // Titles from pieces that exercise each path: Chinese words (some read with "v"), English words,
    // digits and signs, composed and decomposed accents, whitespace of several kinds.
    const QString pieces[] = {
        QStringLiteral("中国"),     QStringLiteral("银行"), QStringLiteral("绿色"),       QStringLiteral("女儿"),
        QStringLiteral("系统设置"), QStringLiteral("音乐"), QStringLiteral("重新启动"),   QStringLiteral("\u5159"),
        QStringLiteral("Wi-Fi"),    QStringLiteral("QQ"),   QStringLiteral("Report"),     QStringLiteral("v2"),
        QStringLiteral("2024"),     QStringLiteral("Café"), QStringLiteral("cafe\u0301"), QStringLiteral("LU"),
        QStringLiteral("x"),        QStringLiteral(" "),    QStringLiteral("\t"),         QStringLiteral("\u3000"),
        QStringLiteral("."),
    };
    std::mt19937 random(5);
    auto pick = [&] { return pieces[random() % std::size(pieces)]; };
    std::vector<QString> titles;
    for (int i = 0; i < 150; ++i) {
        QString title;
        for (int n = int(random() % 6); n > 0; --n) title += pick();
        titles.push_back(title);
    }

    std::vector<QString> queries = {QString(),
                                    QStringLiteral("  "),
                                    QStringLiteral("\u00E9"),
                                    QStringLiteral("e\u0301"),
                                    QStringLiteral("中 国"),
                                    QStringLiteral("中g"),
                                    QString(70, QLatin1Char('a'))};
    const QString letters = QStringLiteral("aeinoughzlvuxyrst2-. \u00E9中");
    for (int i = 0; i < 300; ++i) {
        const QString& title = titles[random() % titles.size()];
        QString query;
        switch (random() % 4) {
        case 0: {  // a piece of the title itself, in any case, now and then with a space put in
            const QStringList characters = Text::graphemes(title);
            if (characters.isEmpty()) break;
            const qsizetype from = random() % characters.size();
            query = characters.mid(from, 1 + random() % 4).join(QString());
            if (random() % 2) query = query.toUpper();
            if (random() % 3 == 0) query.insert(random() % (query.size() + 1), QLatin1Char(' '));
            break;
        }
        case 1: {  // prefixes of consecutive syllables, "v" typed as "u" now and then
            const auto syllables = splitEncoded(PinyinIndex::encodeSyllables(title));
            if (syllables.empty()) break;
            for (size_t t = random() % syllables.size(), n = 1 + random() % 4; t < syllables.size() && n > 0; ++t, --n)
                query += QString::fromLatin1(syllables[t].substr(0, 1 + random() % std::max<size_t>(syllables[t].size(), 1)));
            query.replace(QStringLiteral("v"), random() % 2 ? QStringLiteral("u") : QStringLiteral("v"));
            if (random() % 3 == 0 && !query.isEmpty()) query[random() % query.size()] = letters[random() % letters.size()];
            break;
        }
        default:  // anything
            for (int n = 1 + int(random() % 5); n > 0; --n) query += letters[random() % letters.size()];
        }
        queries.push_back(query);
    }

    // Indexes are used through copies, so that copying is checked on the way.
    std::vector<PinyinIndex> indexes;
    for (const QString& title : titles) {
        const PinyinIndex built(title);
        PinyinIndex assigned;
        assigned = built;
        ASSERT_EQ(assigned, built);
        indexes.push_back(assigned);
    }
    int matched = 0;
    for (const QString& typed : queries) {
        const PinyinIndex::Query query(typed);
        for (size_t i = 0; i < titles.size(); ++i) {
            const bool expected = referenceMatches(titles[i], query);
            matched += expected;
            ASSERT_EQ(indexes[i].matches(query), expected) << titles[i].toStdString() << " / " << typed.toStdString();
            const QString lower = Text::lowercased(titles[i]);
            ASSERT_EQ(query.matchesText(lower),
                      query.compact.isEmpty() || referenceContains(lower, query.lower) || referenceContains(lower, query.compact))
                << titles[i].toStdString() << " / " << typed.toStdString();
        }
    }
    // The set is only useful when both answers are common.
    EXPECT_GT(matched, int(queries.size() * titles.size() / 20));
    EXPECT_LT(matched, int(queries.size() * titles.size() / 2));
}

TEST(PinyinIndex, SyllablesSpellTheEncodingOut)
{
    EXPECT_EQ(PinyinIndex(QStringLiteral("café 设置")).syllables(), (QStringList{"c", "a", "f", "she", "zhi"}));
    EXPECT_TRUE(PinyinIndex(QStringLiteral("  ")).syllables().isEmpty());

    const Bytes foreign = {'a', 0, 0, 'b', 0, 0xFF, 0xFF, 0};
    EXPECT_EQ(PinyinIndex::decodeSyllables(foreign), (QStringList{"a", "", "b", QString::fromLatin1("\xFF\xFF"), ""}));
}

TEST(PinyinIndex, TextsMatchInPlaceAsTheirEncoding)
{
    // Generated texts with upper case, every kind of ASCII whitespace, CR LF pairs, NUL, "v" for a
    // query's "u", texts past the first 1000 characters, and now and then a Chinese character or a
    // combining accent (after which the scan may give up, never answer otherwise); queries taken
    // from the texts (sometimes altered) and a few longer than the bit rows hold.
    const QString pieces[] = {
        QStringLiteral("Meeting"), QStringLiteral("notes"),    QStringLiteral("qvery"), QStringLiteral(" "),
        QStringLiteral("\t"),      QStringLiteral("\r\n"),     QStringLiteral("\n"),    QStringLiteral("\r"),
        QStringLiteral("#0042"),   QStringLiteral("a"),        QStringLiteral("Zhong"), QStringLiteral("GUO"),
        QString(QChar(0)),         QStringLiteral("\x0b\x0c"), QStringLiteral("-"),     QStringLiteral("uv")};
    const QString rare[] = {QStringLiteral("中"), QStringLiteral("\u0301"), QStringLiteral("é")};
    std::mt19937 random(5);
    int answered = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = round % 50 == 0 ? 700 : int(random() % 12);
        const bool mixed = round % 3 == 0;
        for (int i = 0; i < count; ++i)
            text += mixed && random() % 5 == 0 ? rare[random() % std::size(rare)] : pieces[random() % std::size(pieces)];
        const Bytes encoded = PinyinIndex::encodeSyllables(text);
        std::string query;
        for (const QChar c : text)
            if (c.unicode() < 0x80 && !std::isspace(int(c.unicode())) && c.unicode() != 0)
                query += char(std::tolower(int(c.unicode())));
        if (!query.empty()) {
            const size_t from = random() % query.size();
            query = query.substr(from, 1 + random() % (round % 7 == 0 ? 90 : 8));
        }
        for (char& c : query)
            if (c == 'v' && random() % 2) c = 'u';
        if (!query.empty() && random() % 4 == 0) query[random() % query.size()] = "auxz0"[random() % 5];
        const PinyinIndex::SyllablePattern pattern(bytes(query));
        const std::optional<bool> inPlace = pattern.matchesAsciiText(text);
        if (!mixed) {
            ASSERT_TRUE(inPlace.has_value()) << "an ASCII text is always answered";
        }
        if (!inPlace) continue;
        ++answered;
        ASSERT_EQ(*inPlace, pattern.matches(encoded))
            << "query \"" << query << "\" in text of " << text.size() << " units (round " << round << ")";
    }
    EXPECT_GT(answered, 2000);
}

// Names packed straight from their characters' readings come out as the encoding packed, whatever
// the text holds, and a packed form that does not fit its room is told by its size alone.
TEST(PinyinIndex, PackedStraightFromTheTextEqualsTheEncodingPacked)
{
    const QString texts[] = {
        QStringLiteral("中文 Budget.pdf"),
        QStringLiteral("女装2024目录.TXT"),
        QStringLiteral("绿色 nvidia 驱动"),
        QStringLiteral("中国银行 重庆 行长"),  // characters that begin words of the word table
        QStringLiteral("\t旅游\n Notes "),
        QString(QChar(u'\0')) + QStringLiteral("中"),
        QStringLiteral("瓩 兙 㐀 䶵"),  // readings of several syllables, extension A
        QStringLiteral("café 中 cafe\u0301 😀 Ａ"),
        QStringLiteral("报告"),
        QString(1200, QChar(u'中')),
        QString(400, QChar(u'文')) + QStringLiteral("abc"),
    };
    for (const QString& text : texts) {
        const Bytes expected = PinyinIndex::packSyllables(PinyinIndex::encodeSyllables(text));
        Bytes out(expected.size() + 8, 0xEE);
        ASSERT_EQ(PinyinIndex::packSyllablesOf(text, out.data(), out.size()), expected.size()) << text.left(40).toStdString();
        EXPECT_EQ(Bytes(out.begin(), out.begin() + qsizetype(expected.size())), expected) << text.left(40).toStdString();
        for (const size_t room : {size_t(0), expected.size() / 2, expected.size() > 0 ? expected.size() - 1 : 0}) {
            if (room >= expected.size()) continue;
            Bytes small(room + 1, 0xEE);
            EXPECT_EQ(PinyinIndex::packSyllablesOf(text, small.data(), room), expected.size()) << text.left(40).toStdString();
            EXPECT_EQ(small[room], 0xEE) << "wrote past its room: " << text.left(40).toStdString();
        }
    }
}
