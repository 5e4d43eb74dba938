#include "ClipboardHistoryFixture.h"

#include "BenchWords.h"

#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <random>
#include <vector>

namespace {

struct Vocabulary {
    unsigned seed = 0;
    QStringList chinese, latin;
    QString typedWord, pinyinInitials;
};

QString firstTypedWord(const QStringList& words)
{
    for (const QString& w : words)
        if (w.size() >= 5) return w;
    return *std::max_element(words.begin(), words.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
}

QString firstInitials(const QStringList& words)
{
    for (const QString& word : words) {
        QString initials;
        for (const QString& y : benchWords::readings(word)) initials += y[0];
        if (!initials.isEmpty()) return initials;
    }
    return words.front();
}

const Vocabulary& vocabulary()
{
    static const Vocabulary made = [] {
        Vocabulary v;
        v.seed = benchWords::seed("TOVRANE_CLIPBOARD_HISTORY_SEED", "clipboard history");
        std::mt19937 random(v.seed);
        v.chinese = benchWords::distinct(20, [&] { return benchWords::han(random, 2, 4); });
        v.latin = benchWords::distinct(16, [&] { return benchWords::latin(random, 2, 9); });
        v.typedWord = firstTypedWord(v.latin);
        v.pinyinInitials = firstInitials(v.chinese);
        std::fprintf(stderr, "clipboard history words: typed \"%s\", pinyin \"%s\", Chinese \"%s\"\n", qPrintable(v.typedWord),
                     qPrintable(v.pinyinInitials), qPrintable(v.chinese.front()));
        return v;
    }();
    return made;
}

}  // namespace

QStringList ClipboardHistoryFixture::chineseWords() { return vocabulary().chinese; }

QStringList ClipboardHistoryFixture::latinWords() { return vocabulary().latin; }

QString ClipboardHistoryFixture::typedWord() { return vocabulary().typedWord; }

QString ClipboardHistoryFixture::pinyinInitials() { return vocabulary().pinyinInitials; }

QStringList ClipboardHistoryFixture::texts(int count)
{
    const Vocabulary& words = vocabulary();
    std::mt19937 random(words.seed + 1);
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool withChinese = i % 3 == 0;
        const int target = 90 + int(random() % 511);
        QByteArray text = QStringLiteral("#%1 ").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        while (text.size() < target) {
            const bool chineseWord = withChinese && random() % 2;
            if (!text.endsWith(' ') && !chineseWord) text += ' ';
            const QStringList& from = chineseWord ? words.chinese : words.latin;
            text += from[qsizetype(random() % unsigned(from.size()))].toUtf8();
        }
        texts.push_back(QString::fromUtf8(text));
    }
    return texts;
}

std::int64_t ClipboardHistoryFixture::write(const QString& folder, int count)
{
    const WallTime start = WallTime(std::chrono::seconds(1'700'000'000));
    std::int64_t utf8Bytes = 0;
    std::vector<ClipboardItem> items;
    items.reserve(std::size_t(count));
    const QStringList all = texts(count);
    for (int i = 0; i < count; ++i) {
        const QByteArray text = all[i].toUtf8();
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.created = item.lastUsed = start + std::chrono::seconds(i * 60);
        item.kind = ClipboardItem::Kind::text;
        item.text = all[i];
        item.fingerprint = ClipboardStore::fingerprint({"text", text});
        item.sourceApp = i % 2 ? QStringLiteral("com.example.notes") : QStringLiteral("com.example.mail");
        item.pinned = true;
        utf8Bytes += text.size();
        items.push_back(std::move(item));
    }
    std::reverse(items.begin(), items.end());  // the file holds the newest first
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/history.json"));
    const QByteArray data = ClipboardJson::encodeItems(items);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return utf8Bytes;
}

std::int64_t ClipboardHistoryFixture::writeLarge(const QString& folder, int count, qsizetype bytes, unsigned seed)
{
    const WallTime start = WallTime(std::chrono::seconds(1'700'000'000));
    std::mt19937 random(seed);
    QList<QByteArray> words;
    for (const QString& word : benchWords::distinct(6, [&] { return benchWords::han(random, 2, 2); }))
        words.append(word.toUtf8());
    std::vector<ClipboardItem> items;
    items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        QByteArray text = QStringLiteral("#%1 ").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        text.reserve(bytes);
        while (text.size() + 6 < bytes) {
            const unsigned r = random();
            if (r % 8 == 0)
                text += words[qsizetype((r >> 3) % unsigned(words.size()))];
            else
                text += char('a' + (r >> 3) % 26), text += (r >> 8) % 7 == 0 ? ' ' : char('0' + (r >> 11) % 10);
        }
        while (text.size() < bytes) text += 'x';
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.created = item.lastUsed = start + std::chrono::seconds(i * 60);
        item.kind = ClipboardItem::Kind::text;
        item.text = QString::fromUtf8(text);
        item.fingerprint = ClipboardStore::fingerprint({"text", text});
        item.sourceApp = QStringLiteral("com.example.notes");
        item.pinned = true;
        items.push_back(std::move(item));
    }
    std::reverse(items.begin(), items.end());
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/history.json"));
    const QByteArray data = ClipboardJson::encodeItems(items);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return data.size();
}
