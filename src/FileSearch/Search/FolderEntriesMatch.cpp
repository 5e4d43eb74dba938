#include "FileSearch/Index/FolderEntries.h"
#include "FileSearch/Query/FileSearchFilters.h"
#include "FileSearch/Search/FileMatcher.h"
#include "Shared/PinyinIndex.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

namespace {

// The first occurrence of `needle` in `hay`, or -1.
qsizetype firstOccurrence(const std::uint8_t* hay, qsizetype hayLength, const std::uint8_t* needle, qsizetype needleLength)
{
    if (needleLength == 0) return 0;
    if (needleLength > hayLength) return -1;
    // Names are short: a scan for the first byte and a comparison beats a general search's set-up.
    const std::uint8_t first = needle[0];
    const std::uint8_t* p = hay;
    const std::uint8_t* const last = hay + (hayLength - needleLength);
    while (p <= last) {
        p = static_cast<const std::uint8_t*>(std::memchr(p, first, size_t(last - p + 1)));
        if (!p) return -1;
        if (std::memcmp(p + 1, needle + 1, size_t(needleLength - 1)) == 0) return p - hay;
        ++p;
    }
    return -1;
}

bool containsBytes(QByteArrayView hay, const std::string& needle)
{
    return firstOccurrence(reinterpret_cast<const std::uint8_t*>(hay.data()), hay.size(),
                           reinterpret_cast<const std::uint8_t*>(needle.data()), qsizetype(needle.size()))
        >= 0;
}

// The pronunciation equals a run of whole syllables of `y`.
bool wholeSyllables(const std::vector<std::uint8_t>& p, const std::uint8_t* y, qsizetype yLength)
{
    const qsizetype n = qsizetype(p.size());
    if (n == 0 || yLength == 0) return false;
    for (qsizetype a = 0; a + n <= yLength;) {
        if (std::memcmp(y + a, p.data(), size_t(n)) == 0 && (a + n == yLength || y[a + n] == 0)) return true;
        const void* next = std::memchr(y + a, 0, size_t(yLength - a));
        if (!next) break;
        a = static_cast<const std::uint8_t*>(next) - y + 1;
    }
    return false;
}

// The points of one word against one name form (lower-case bytes, stem length, pinyin).
double wordPoints(const FileMatcher::Term& t, QByteArrayView lower, qsizetype stem, QByteArrayView pinyin)
{
    const auto* l = reinterpret_cast<const std::uint8_t*>(lower.data());
    const qsizetype tl = qsizetype(t.bytes.size());
    if (tl == lower.size() && (tl == 0 || std::memcmp(l, t.bytes.data(), size_t(tl)) == 0)) return 100;
    if (tl <= lower.size()) {
        const qsizetype p = firstOccurrence(l, lower.size(), t.bytes.data(), tl);
        if (p == 0) return tl == stem ? 95 : 80;
        if (p > 0) return FileMatcher::isWordStart(l, p) ? 60 : 40;
    }
    const auto* y = reinterpret_cast<const std::uint8_t*>(pinyin.data());
    if (t.pronunciation) return wholeSyllables(*t.pronunciation, y, pinyin.size()) ? 28 : 0;
    if (t.isASCII && !pinyin.isEmpty()) {
        const std::span<const std::uint8_t> encoded(y, size_t(pinyin.size()));
        const bool matches = t.syllables ? t.syllables->matches(encoded) : PinyinIndex::syllableMatch(t.bytes, encoded);
        return matches ? 30 : 0;
    }
    return 0;
}

} // namespace

void FolderEntries::forEachMatch(const std::vector<FileMatcher::Term>& terms, int depth, const std::vector<bool>& folderTerms,
                                 const FileSearchFilters& filters, bool allowEmpty, int cancelCheckInterval,
                                 const std::function<bool()>& isCancelled,
                                 const std::function<void(qsizetype index, double score)>& report) const
{
    const qsizetype wordCount = qsizetype(terms.size());
    const bool singleDot = wordCount == 1 && terms[0].bytes.size() == 1 && terms[0].bytes[0] == '.';
    const qsizetype interval = std::max(cancelCheckInterval, 1);
    const bool reportsAll = allowEmpty || !filters.suffixes.empty() || !filters.excluded.empty() || !filters.sizes.empty()
        || filters.modifiedSince.has_value();
    const double depthPenalty = 0.4 * std::min(depth, 12);
    const Item* records = items.constData();
    const qsizetype recordCount = items.size();
    qsizetype nextCheck = interval;

    for (qsizetype i = 0; i < recordCount;) {
        if (i >= nextCheck) {
            if (isCancelled && isCancelled()) return;
            nextCheck = i + interval;
        }
        const Item& item = records[i];
        const qsizetype index = i;
        const Item* display = nullptr;
        if ((item.flags & aliased) && i + 1 < recordCount) display = &records[i + 1];
        i += (item.flags & aliased) ? 2 : 1;
        if (item.flags & alias) continue;  // a stray display-name record

        const QByteArrayView l = lower(item);
        if (singleDot && (l.isEmpty() || l[0] != '.')) continue;

        if (!filters.suffixes.empty()) {
            if (item.flags & folder) continue;
            bool hasSuffix = false;
            for (const std::string& s : filters.suffixes) {
                if (l.size() > qsizetype(s.size()) && l.endsWith(QByteArrayView(s.data(), qsizetype(s.size())))) {
                    hasSuffix = true;
                    break;
                }
            }
            if (!hasSuffix) continue;
        }
        if (!filters.excluded.empty()) {
            bool excludedName = false;
            for (const std::string& x : filters.excluded) {
                if (containsBytes(l, x) || (display && containsBytes(lower(*display), x))) {
                    excludedName = true;
                    break;
                }
            }
            if (excludedName) continue;
        }

        if (wordCount == 0) {
            if (reportsAll) report(index, 1.0);
            continue;
        }

        double total = 0;
        bool named = !filters.suffixes.empty();
        bool skipped = false;
        for (qsizetype w = 0; w < wordCount; ++w) {
            const FileMatcher::Term& t = terms[size_t(w)];
            double points = wordPoints(t, l, item.stemLength, pinyin(item));
            if (display && points < 100)
                points = std::max(points, wordPoints(t, lower(*display), display->stemLength, pinyin(*display)));
            if (points > 0) {
                total += points;
                named = true;
            } else if (!folderTerms.empty() && folderTerms[size_t(w)]) {
                total += 15;
            } else {
                skipped = true;
                break;
            }
        }
        if (skipped || !named) continue;

        if ((item.flags & package) && l.size() >= 5 && l.endsWith(QByteArrayView(".app"))) total += 8;
        else if (item.flags & folder) total += 2;

        qsizetype characters = 0;
        for (char b : l)
            if ((std::uint8_t(b) & 0xC0) != 0x80) ++characters;
        total -= 0.05 * double(std::min<qsizetype>(characters, 80));
        total -= depthPenalty;
        if (total > 0) report(index, total);
    }
}
