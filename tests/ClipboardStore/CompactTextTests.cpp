#include "ClipboardStore/CompactText.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QString units(std::initializer_list<char16_t> list)
{
    return QString(reinterpret_cast<const QChar*>(list.begin()), qsizetype(list.size()));
}

}  // namespace

// Every text comes back with the same UTF-16 units, in the smallest form that can hold it, and
// reads (length, UTF-8, prefixes, equality) as the QString it was made from.
TEST(CompactText, KeepsEveryTextExactlyInItsSmallestForm)
{
    using Encoding = CompactText::Encoding;
    const QString chinese = QStringLiteral("会议纪要：第三季度");
    const struct {
        const char* name;
        QString text;
        Encoding form;
        bool foldsOnItsOwn;
    } cases[] = {
        {"empty", QString(), Encoding::latin1, true},
        {"ascii", QStringLiteral("Quarterly report #0042\r\n\ttabs"), Encoding::latin1, true},
        {"latin-1", QStringLiteral("Straße café ÿ"), Encoding::latin1, false},
        {"chinese", chinese, Encoding::utf16, true},
        {"mostly ascii with chinese", QStringLiteral("meeting notes 会议 draft"), Encoding::utf8, true},
        {"full width", QStringLiteral("ＦＵＬＬ width"), Encoding::utf8, true},
        {"emoji", QStringLiteral("ok 👍🏽 done"), Encoding::utf8, false},
        {"emoji alone", QStringLiteral("👍🏽🎉"), Encoding::utf16, false},  // 12 bytes either way: UTF-16
        {"lone high surrogate", units({u'a', 0xD83D, u'b'}), Encoding::utf16, false},
        {"lone low surrogate", units({0xDC4D, u'x', u'y', u'z'}), Encoding::utf16, false},
        {"surrogates reversed", units({0xDC4D, 0xD83D}), Encoding::utf16, false},
        {"high surrogate at the end", units({u'a', u'b', 0xD83D}), Encoding::utf16, false},
        {"nul", units({u'a', 0, u'b'}), Encoding::latin1, true},
        {"very long ascii", QString(3'000'000, QLatin1Char('x')), Encoding::latin1, true},
        {"very long chinese", chinese.repeated(200'000), Encoding::utf16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CompactText compact(c.text);
        EXPECT_EQ(compact.toString(), c.text);
        EXPECT_EQ(compact.size(), c.text.size());
        EXPECT_EQ(compact.isEmpty(), c.text.isEmpty());
        EXPECT_EQ(compact.encoding(), c.form);
        EXPECT_EQ(compact.foldsOnItsOwn(), c.foldsOnItsOwn);
        EXPECT_EQ(compact.toUtf8(), c.text.toUtf8());
        QString written(c.text.size() + 1, QLatin1Char('#'));  // what lies past the text stays
        EXPECT_EQ(compact.writeUtf16(written.data()) - written.constData(), c.text.size());
        EXPECT_EQ(written, c.text + QLatin1Char('#'));
        EXPECT_TRUE(compact == c.text);
        EXPECT_TRUE(compact == CompactText(c.text));
        EXPECT_EQ(compact.view().size(), compact.encoding() == Encoding::utf16 ? c.text.size() : compact.bytes().size());
        if (c.text.size() < 1000) {
            // The form is never larger than UTF-16 (beyond the shared header).
            EXPECT_LE(compact.heapBytes(), c.text.isEmpty() ? 0 : 16 + std::size_t(c.text.size()) * 2);
            for (qsizetype n = 0; n <= c.text.size(); ++n) {
                EXPECT_TRUE(compact.startsWith(QStringView(c.text).first(n))) << n;
                EXPECT_FALSE(compact == c.text.first(n) && n < c.text.size()) << n;
            }
            EXPECT_FALSE(compact.startsWith(c.text + QLatin1Char('!')));
            const QString upper = c.text.toUpper();
            EXPECT_EQ(compact.startsWith(upper, Qt::CaseInsensitive), c.text.startsWith(upper, Qt::CaseInsensitive));
        }
        // Made from its own UTF-8, a text without lone surrogates is the same text again.
        if (QString::fromUtf8(c.text.toUtf8()) == c.text) {
            EXPECT_TRUE(CompactText::fromUtf8(c.text.toUtf8()) == compact);
        }
    }
    // Texts that differ only beyond the first unit, or only in form-deciding characters, differ.
    EXPECT_FALSE(CompactText(QStringLiteral("abc")) == CompactText(QStringLiteral("abd")));
    EXPECT_FALSE(CompactText(QStringLiteral("é")) == QStringLiteral("e"));
    EXPECT_FALSE(CompactText(QStringLiteral("会")) == QStringLiteral("会议"));
    EXPECT_TRUE(CompactText(QStringLiteral("Straße"))
                == QLatin1StringView("Stra\xDF"
                                     "e"));
}

TEST(CompactText, MalformedUtf8ReadsAsQtReadsIt)
{
    for (const QByteArray& bytes : {QByteArray("ab\xFF"
                                               "cd"),
                                    QByteArray("\xE4\xBC"), QByteArray("\xED\xA0\x80 x"), QByteArray("\xF0\x9F\x91\x8D ok")}) {
        EXPECT_EQ(CompactText::fromUtf8(bytes).toString(), QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
    }
}

// Copies share one block, counted across threads: dropping them in any order on any thread
// leaves the others intact (AddressSanitizer and the thread sanitizer builds see a fault here).
TEST(CompactText, CopiesOnManyThreadsShareOneBlock)
{
    const QString text = QStringLiteral("shared 会议 text");
    CompactText original(text);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([original] {
            for (int i = 0; i < 20000; ++i) {
                CompactText copy = original;
                CompactText moved = std::move(copy);
                moved = original;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(original.toString(), text);
    CompactText assigned;
    assigned = original;
    assigned = assigned;  // self-assignment keeps the text
    EXPECT_EQ(assigned.toString(), text);
}
