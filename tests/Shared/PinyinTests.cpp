#include "Shared/Pinyin.h"

#include "Shared/Text.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

QStringList chars(const QString& text) { return Text::graphemes(text); }

QStringList words(const char* spaced) { return QString::fromUtf8(spaced).split(u' ', Qt::SkipEmptyParts); }

bool isPlainSyllable(const QString& s)
{
    return !s.isEmpty() && std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

}  // namespace

TEST(Pinyin, SyllablesOfCharacters)
{
    struct Case {
        QString text;
        QStringList expected;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("中国"), words("zhong guo")},
        {QStringLiteral("绿色"), words("lv se")},  // ü is written v
        {QStringLiteral("女"), words("nv")},
        // Single-character overrides, and words that override them.
        {QStringLiteral("长"), words("chang")},
        {QStringLiteral("地"), words("di")},
        {QStringLiteral("校长"), words("xiao zhang")},
        {QStringLiteral("长大"), words("zhang da")},
        {QStringLiteral("董事长"), words("dong shi zhang")},
        // The leftmost word wins and the scan goes on after it: 行长 is never tried.
        {QStringLiteral("银行长"), words("yin hang chang")},
        {QStringLiteral("中国银行"), words("zhong guo yin hang")},
        {QStringLiteral("重新启动"), words("chong xin qi dong")},
        {QStringLiteral("重"), words("zhong")},  // outside the words: the transliteration's reading
        {QStringLiteral("行"), words("xing")},
        // A compatibility ideograph is the same character as its unified form (U+FA08 is 行,
        // U+FA26 is 都), also for the words.
        {QStringLiteral("银\uFA08"), words("yin hang")},
        {QStringLiteral("\uFA26市"), words("du shi")},
        // Other characters are themselves, lower-cased without regard to locale.
        {QStringLiteral("QQ音乐"), words("q q yin yue")},
        {QStringLiteral("Wi-Fi"), words("w i - f i")},
        {QStringLiteral("É1 "), {QStringLiteral("é"), QStringLiteral("1"), QStringLiteral(" ")}},
        {QStringLiteral("E\u0301"), {QStringLiteral("e\u0301")}},
        // All four ranges, including one beyond the BMP.
        {QStringLiteral("㐀𠀀豈"), words("qiu he qi")},
        // CJK characters outside the ranges, and a Chinese character without a reading, stay.
        {QStringLiteral("〇⺀"), {QStringLiteral("〇"), QStringLiteral("⺀")}},
        {QStringLiteral("\u5159"), {QStringLiteral("\u5159")}},
    };
    for (const Case& c : cases) EXPECT_EQ(Pinyin::syllables(chars(c.text)), c.expected) << c.text.toStdString();
}

TEST(Pinyin, EveryWordOfTheTableReadsAsListed)
{
    const auto& table = Pinyin::phraseOverrides();
    EXPECT_EQ(table.size(), 141);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        ASSERT_EQ(Text::graphemeCount(it.key()), it.value().size()) << it.key().toStdString();
        EXPECT_EQ(Pinyin::syllables(chars(it.key())), it.value()) << it.key().toStdString();
        // Inside a longer text, across characters that are not part of any word.
        EXPECT_EQ(Pinyin::syllables(chars(QStringLiteral("x") + it.key())).mid(1), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(Pinyin::charOverrides().value(QStringLiteral("长")), QStringLiteral("chang"));
}

TEST(Pinyin, ConcurrentCallersAgreeOnEveryReading)
{
    // Characters no other test reads, so the cache is cold and the threads race to fill it.
    QStringList uncommon;
    for (char32_t c = 0x8000; c < 0x8800; ++c) uncommon.append(QString::fromUcs4(&c, 1));
    const QStringList known = chars(QStringLiteral("鑫犇淼垚焱"));
    const QStringList knownReadings = words("xin ben miao yao yan");

    constexpr int threadCount = 8;
    std::vector<QStringList> results(threadCount);
    std::vector<QStringList> knownResults(threadCount);
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            // A character of its own first, so that each thread has set itself up before the race.
            const char32_t own = 0x8800 + t;
            Pinyin::syllables({QString::fromUcs4(&own, 1)});
            start.arrive_and_wait();
            // Each thread walks the characters from its own starting point, in calls of its own size.
            const qsizetype n = uncommon.size(), offset = t * 97, chunk = 1 + t * 5;
            const QStringList order = uncommon.mid(offset) + uncommon.mid(0, offset);
            QStringList read;
            for (qsizetype i = 0; i < n; i += chunk) read += Pinyin::syllables(order.mid(i, chunk));
            results[t] = read.mid(n - offset) + read.mid(0, n - offset);
            knownResults[t] = Pinyin::syllables(known);
        });
    for (auto& t : threads) t.join();

    const QStringList settled = Pinyin::syllables(uncommon);
    for (qsizetype i = 0; i < uncommon.size(); ++i)
        EXPECT_TRUE(isPlainSyllable(settled[i]) || settled[i] == uncommon[i]) << uncommon[i].toStdString();
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_EQ(results[t], settled) << "thread " << t;
        EXPECT_EQ(knownResults[t], knownReadings) << "thread " << t;
    }
}
