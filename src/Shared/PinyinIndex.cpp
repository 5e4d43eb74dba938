#include "Shared/PinyinIndex.h"

#include "Shared/Pinyin.h"
#include "Shared/Text.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kMaxCharacters = 1000;
constexpr uint8_t kSeparator = 0;
constexpr uint8_t kUnusable = 255;
constexpr size_t kStackRow = 1024;

bool hasWhitespace(const QString& s)
{
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return Text::isWhitespace(c.unicode()); });
}

bool isAscii(const QString& s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

PinyinIndex::Query::Query(const QString& text)
    : lower(Text::lowercased(text))
{
    if (hasWhitespace(lower)) {
        QStringList characters = Text::graphemes(lower);
        characters.removeIf([](const QString& c) { return Text::isWhitespaceCharacter(c); });
        compact = characters.join(QString());
    } else {
        compact = lower;
    }
    if (isAscii(compact)) {
        letters = Text::graphemes(compact);
        const QByteArray bytes = compact.toLatin1();
        asciiBytes = std::vector<uint8_t>(bytes.cbegin(), bytes.cend());
    }
}

bool PinyinIndex::Query::matchesText(const QString& lowercasedText) const
{
    if (compact.isEmpty()) return true;
    if (Text::contains(lowercasedText, lower)) return true;
    if (compact == lower) return false;
    return Text::contains(lowercasedText, compact);
}

PinyinIndex::PinyinIndex(const QString& title)
    : lowercased(Text::lowercased(title))
    , encodedSyllables(encodeSyllables(title))
{
}

std::vector<uint8_t> PinyinIndex::encodeSyllables(const QString& text)
{
    QStringList characters = Text::graphemes(text, kMaxCharacters);
    characters.removeIf([](const QString& c) { return Text::isWhitespaceCharacter(c); });
    const QStringList syllables = Pinyin::syllables(characters);

    std::vector<uint8_t> out;
    out.reserve(size_t(characters.size()) * 4);
    for (qsizetype i = 0; i < syllables.size(); ++i) {
        if (i > 0) out.push_back(kSeparator);
        const QString& s = syllables[i];
        const bool plain = !s.isEmpty()
            && std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() >= 1 && c.unicode() < 0x80; });
        if (!plain) {
            out.push_back(kUnusable);
            continue;
        }
        for (const QChar c : s) out.push_back(uint8_t(c.unicode()));
    }
    return out;
}

bool PinyinIndex::syllableMatch(std::span<const uint8_t> query, std::span<const uint8_t> encoded)
{
    const size_t queryLength = query.size();
    if (queryLength == 0) return true;
    if (encoded.size() < queryLength) return false;

    // flag[k] after the pass over a syllable: the query from k on can be matched starting at that
    // syllable. flag[L] stands for the end of the query and stays set.
    uint8_t stackRow[kStackRow];
    std::unique_ptr<uint8_t[]> heapRow;
    uint8_t* flag = stackRow;
    if (queryLength >= kStackRow) {
        heapRow = std::make_unique<uint8_t[]>(queryLength + 1);
        flag = heapRow.get();
    }
    std::fill(flag, flag + queryLength, uint8_t(0));
    flag[queryLength] = 1;

    const uint8_t* q = query.data();
    size_t end = encoded.size();
    for (;;) {
        size_t start = end;
        while (start > 0 && encoded[start - 1] != kSeparator) --start;
        const uint8_t* s = encoded.data() + start;
        const size_t length = end - start;
        const bool empty = length == 0;  // an empty syllable matches nothing
        const uint8_t first = empty ? 0 : s[0];
        for (size_t k = 0; k < queryLength; ++k) {
            flag[k] = 0;
            if (empty || (q[k] != first && !(q[k] == 'u' && first == 'v'))) continue;  // most stop here
            for (size_t m = 1;; ++m) {
                const uint8_t sb = s[m - 1], qb = q[k + m - 1];
                if (sb != qb && !(qb == 'u' && sb == 'v')) break;
                if (flag[k + m]) {
                    flag[k] = 1;
                    break;
                }
                if (m == length || k + m == queryLength) break;
            }
        }
        if (flag[0]) return true;
        if (start == 0) return false;
        end = start - 1;
    }
}

QStringList PinyinIndex::syllables() const
{
    QStringList out;
    if (encodedSyllables.empty()) return out;
    const uint8_t* const bytes = encodedSyllables.data();
    const size_t size = encodedSyllables.size();
    size_t start = 0;
    for (;;) {
        const size_t end = size_t(std::find(bytes + start, bytes + size, kSeparator) - bytes);
        const bool unusable = end - start == 1 && bytes[start] == kUnusable;
        if (!unusable) out.append(QString::fromLatin1(reinterpret_cast<const char*>(bytes + start), qsizetype(end - start)));
        if (end == size) break;
        start = end + 1;
    }
    return out;
}

bool PinyinIndex::matches(const Query& query) const
{
    if (query.matchesText(lowercased)) return true;
    if (!query.asciiBytes) return false;
    if (encodedSyllables.empty()) return false;
    return syllableMatch(*query.asciiBytes, encodedSyllables);
}
