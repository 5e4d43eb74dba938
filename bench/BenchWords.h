#pragma once

// The inputs of a benchmark come from a seed chosen when it runs: taken from an environment
// variable when that is set (to replay a run), else drawn now, and printed either way. Its words
// are made from that seed: Latin words of random letters, Chinese words of Han characters drawn
// from U+4E00–U+9FA5.
#include "Shared/Pinyin.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <random>

namespace benchWords {

// The seed in `variable` if it holds a number, else one drawn now; printed to stderr with `what`.
inline unsigned seed(const char* variable, const char* what)
{
    bool ok = false;
    unsigned s = qEnvironmentVariable(variable).toUInt(&ok);
    if (!ok) s = std::random_device{}();
    std::fprintf(stderr, "%s seed: %u (%s=%u replays it)\n", what, s, variable, s);
    return s;
}

inline int between(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

// A word of `low` to `high` random lower-case letters.
inline QString latin(std::mt19937& random, int low, int high)
{
    QString word;
    for (int n = between(random, low, high); n > 0; --n) word += QChar(char16_t(between(random, 'a', 'z')));
    return word;
}

// The word with its first letter upper-case.
inline QString capitalised(const QString& word) { return word.left(1).toUpper() + word.mid(1); }

// A word of `low` to `high` Han characters.
inline QString han(std::mt19937& random, int low, int high)
{
    QString word;
    for (int n = between(random, low, high); n > 0; --n) word += QChar(char16_t(between(random, 0x4E00, 0x9FA5)));
    return word;
}

// The pinyin syllables of `word` (one a character), or none when a character has no reading of
// letters.
inline QStringList readings(const QString& word)
{
    QStringList characters;
    for (QChar c : word) characters.append(QString(c));
    const QStringList syllables = Pinyin::syllables(characters);
    for (const QString& y : syllables)
        if (y.isEmpty() || std::any_of(y.begin(), y.end(), [](QChar c) { return c < u'a' || c > u'z'; })) return {};
    return syllables;
}

// `count` different words, each made by `make()` and accepted by `keep(word)`.
template <typename Make, typename Keep>
QStringList distinct(int count, Make make, Keep keep)
{
    QStringList words;
    QSet<QString> seen;
    while (words.size() < count) {
        const QString word = make();
        if (keep(word) && !seen.contains(word)) seen.insert(word), words.append(word);
    }
    return words;
}

template <typename Make>
QStringList distinct(int count, Make make)
{
    return distinct(count, make, [](const QString&) { return true; });
}

}  // namespace benchWords
