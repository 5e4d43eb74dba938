// The display order, the order inside a group and the search of the history.
#include "ClipboardStore/ClipboardStore.h"

#include "Base/UnitScan.h"
#include "Shared/AppInfo.h"
#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <QHash>
#include <QLocale>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

// Characters that neither fold to nor from anything outside this set, never join the character
// before them and never change under normalisation: ASCII and the common CJK ranges. Between texts
// made of these alone, containment ignoring case is a comparison unit by unit.
inline bool foldsOnItsOwn(char16_t u) { return CompactText::foldsOnItsOwn(u); }

bool allFoldOnTheirOwn(const QString& s)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(s.utf16());
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!foldsOnItsOwn(units[i])) return false;
    return true;
}

// The case folding of one such unit: A–Z and the full-width Ａ–Ｚ become lower case.
inline char16_t foldUnit(char16_t u)
{
    return ((u >= u'A' && u <= u'Z') || (u >= 0xFF21 && u <= 0xFF3A)) ? char16_t(u + 0x20) : u;
}

// Containment of `needle` (already folded, made of units that fold on their own) in `text`, in one
// pass: absent when `text` holds a unit that does not fold on its own before a match is found, or
// right after the match (a combining mark would change its last character).
std::optional<bool> containsFoldedUnits(QStringView text, QStringView needle)
{
    const char16_t* t = text.utf16();
    const char16_t* n = needle.utf16();
    const qsizetype tn = text.size();
    const qsizetype nn = needle.size();
    if (nn == 0) return true;
    // Passed over in blocks: ASCII and common ideographs that cannot start the match. The
    // needle's first unit is folded: its upper-case form (ASCII or full width) stops as well.
    UnitScan::Pass pass{{}, 0x4E00, 0x9FFF};
    const char16_t first = n[0];
    const char16_t upper = (first >= u'a' && first <= u'z') || (first >= 0xFF41 && first <= 0xFF5A) ? char16_t(first - 0x20)
                                                                                                    : first;
    pass.stops = {first, upper, first, upper};
    for (qsizetype i = 0; i < tn; ++i) {
        i = qsizetype(UnitScan::findStop(t, std::size_t(i), std::size_t(tn), pass));
        if (i == tn) break;
        const char16_t u = t[i];
        if (!foldsOnItsOwn(u)) return std::nullopt;
        if (i + nn > tn || foldUnit(u) != n[0]) continue;
        qsizetype k = 1;
        while (k < nn && foldsOnItsOwn(t[i + k]) && foldUnit(t[i + k]) == n[k]) ++k;
        if (k == nn) {
            if (i + nn < tn && !foldsOnItsOwn(t[i + nn])) return std::nullopt;
            return true;
        }
    }
    return false;
}

// Whether `text` contains `needle` (lower-cased) ignoring case, without a locale: full case
// folding, whole characters, canonical equivalence.
bool containsFolded(QStringView text, const QString& needle, bool needleFoldsOnItsOwn)
{
    if (needleFoldsOnItsOwn)
        if (const std::optional<bool> simple = containsFoldedUnits(text, needle)) return *simple;
    return Text::caseInsensitiveContains(QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size()), needle);
}

// Whether the bytes of a Latin-1 or UTF-8 text hold `needle` (UTF-8 bytes), ASCII letters of the
// text read as lower case. For a text and a needle whose characters all fold on their own and a
// needle without full-width letters, this is containsFolded: a UTF-8 needle begins with a lead
// byte or an ASCII one, so it matches only at the start of a character, and only ASCII letters
// have a case among the characters it can hold.
bool containsAsciiFolded(QByteArrayView text, const QByteArray& needle)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* n = reinterpret_cast<const unsigned char*>(needle.constData());
    const std::size_t tn = std::size_t(text.size());
    const std::size_t nn = std::size_t(needle.size());
    if (nn == 0) return true;
    if (nn > tn) return false;
    const auto fold = [](unsigned char b) { return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 0x20) : b; };
    const unsigned char first = n[0];
    const unsigned char upper = first >= 'a' && first <= 'z' ? static_cast<unsigned char>(first - 0x20) : first;
    for (std::size_t i = 0; i + nn <= tn; ++i) {
        i = UnitScan::findEitherByte(t, i, tn - nn + 1, first, upper);
        if (i + nn > tn) break;
        std::size_t k = 1;
        while (k < nn && fold(t[i + k]) == n[k]) ++k;
        if (k == nn) return true;
    }
    return false;
}

// Whether a record's searchable text is its body alone: no note, group, device name or file names.
bool hasBodyAlone(const ClipboardItem& item)
{
    return !item.note && !item.groupID && !item.sourceDeviceName && item.kind != ClipboardItem::Kind::files;
}

// The same over a text read in place (see below). `needleUtf8` is `needle` in UTF-8, and
// `bytewise` tells that it folds on its own and holds no full-width letter.
struct Haystack;
bool containsFolded(const Haystack& text, const QString& needle, const QByteArray& needleUtf8, bool needleFoldsOnItsOwn,
                    bool bytewise);

// A text a search reads: an item's own text in its compact form, or a string.
struct Haystack {
    const CompactText* compact = nullptr;
    const QString* string = nullptr;

    qsizetype size() const { return compact ? compact->size() : string ? string->size() : 0; }
    bool isEmpty() const { return size() == 0; }
    QString toString() const { return compact ? compact->toString() : string ? *string : QString(); }
    // The UTF-16 units in place, when the text is kept so.
    std::optional<QStringView> utf16() const
    {
        if (string) return QStringView(*string);
        if (compact && compact->encoding() == CompactText::Encoding::utf16) return compact->utf16View();
        return std::nullopt;
    }
};

// The body of such a record, none for a masked one.
Haystack bodyAlone(const ClipboardItem& item)
{
    if (item.masked == true) return {};
    if (item.imageText) return Haystack{nullptr, &*item.imageText};
    if (item.text) return Haystack{&*item.text, nullptr};
    return {};
}

bool containsFolded(const Haystack& text, const QString& needle, const QByteArray& needleUtf8, bool needleFoldsOnItsOwn,
                    bool bytewise)
{
    if (const std::optional<QStringView> units = text.utf16()) return containsFolded(*units, needle, needleFoldsOnItsOwn);
    if (!text.compact) return needle.isEmpty();
    // A Latin-1 or UTF-8 text: compared in place where it folds on its own, as most texts do.
    if (bytewise && text.compact->foldsOnItsOwn()) return containsAsciiFolded(text.compact->bytes(), needleUtf8);
    const QString made = text.compact->toString();
    return containsFolded(QStringView(made), needle, needleFoldsOnItsOwn);
}

// The syllables of an item's text as they are kept for as long as the item: packed (a third
// smaller than the encoded form for a text of Chinese and Latin words) and without spare room.
std::vector<std::uint8_t> packedSyllables(const QString& text)
{
    std::vector<std::uint8_t> packed = PinyinIndex::packSyllables(PinyinIndex::encodeSyllables(text));
    packed.shrink_to_fit();
    return packed;
}
}  // namespace

// The words of a query: those that name a source ("@word") and the others.
struct ClipboardStore::SearchTerms {
    // One word as typed and prepared for matching.
    struct Term {
        QString typed;
        PinyinIndex::Query query;
        bool foldsOnItsOwn = false;
        // The query's ASCII bytes prepared once for PinyinIndex::syllableMatch.
        PinyinIndex::SyllablePattern pattern;
        // The lower-cased word in UTF-8, and whether it is compared with the bytes of a Latin-1
        // or UTF-8 text as they are (see containsAsciiFolded).
        QByteArray lowerUtf8;
        bool bytewise = false;
        // No NUL among the bytes: in the syllables a NUL is an unusable syllable, not a character.
        bool plainBytes = false;
    };
    std::vector<Term> source;
    std::vector<Term> text;
};

bool ClipboardStore::precedesInGroupOrder(const ClipboardItem& a, const ClipboardItem& b)
{
    if (a.manualOrder.has_value() != b.manualOrder.has_value()) return a.manualOrder.has_value();
    if (a.manualOrder && *a.manualOrder != *b.manualOrder) return *a.manualOrder < *b.manualOrder;
    return a.lastUsed > b.lastUsed;
}

const std::shared_ptr<const ClipboardResults::Rows>& ClipboardStore::sortedItemPointers()
{
    if (m_cachedSortedItems) return m_cachedSortedItems;
    auto sorted = std::make_shared<ClipboardResults::Rows>();
    sorted->reserve(items().size());
    for (const ClipboardItem& item : items()) sorted->push_back(&item);
    std::stable_sort(sorted->begin(), sorted->end(), [](const ClipboardItem* a, const ClipboardItem* b) {
        if (a->pinned != b->pinned) return a->pinned;
        if (a->pinned) return precedesInGroupOrder(*a, *b);
        return a->lastUsed > b->lastUsed;
    });
    if (m_maxUnpinnedItems && std::size_t(std::max(*m_maxUnpinnedItems, 0)) < sorted->size()) {
        const std::size_t limit = std::size_t(std::max(*m_maxUnpinnedItems, 0));
        std::size_t others = 0;
        std::erase_if(*sorted, [&](const ClipboardItem* item) {
            if (item->pinned || item->groupID) return false;
            return ++others > limit;
        });
    }
    m_cachedSortedItems = std::move(sorted);
    return m_cachedSortedItems;
}

std::vector<ClipboardItem> ClipboardStore::sortedItems()
{
    std::vector<ClipboardItem> result;
    result.reserve(sortedItemPointers()->size());
    for (const ClipboardItem* item : *sortedItemPointers()) result.push_back(*item);
    return result;
}

ClipboardResults ClipboardStore::search(const QString& query, ClipboardFilter filter, const std::optional<QUuid>& groupID,
                                        const std::optional<QString>& sourceApp)
{
    const auto fromSource = [&](const ClipboardItem& item) { return !sourceApp || item.sourceApp == sourceApp; };
    // The records stay the history's: the result holds the history as it is now.
    const auto resultOf = [&](std::shared_ptr<const ClipboardResults::Rows> rows) {
        return ClipboardResults(m_items.value(), std::move(rows));
    };

    QString normalized = query;
    normalized.replace(QChar(0x3000), QLatin1Char(' '));
    normalized = Text::trimmingWhitespaceAndNewlines(normalized);
    const std::optional<LastSearch> last = std::exchange(m_lastSearch, std::nullopt);

    SearchTerms terms;
    QString word;
    const auto endWord = [&] {
        if (word.isEmpty()) return;
        const bool isSource = word.size() > 1 && word.startsWith(QLatin1Char('@'));
        QString typed = isSource ? word.mid(1) : word;
        PinyinIndex::Query prepared(typed);
        const bool simple = allFoldOnTheirOwn(prepared.lower);
        PinyinIndex::SyllablePattern pattern;
        if (prepared.asciiBytes) pattern = PinyinIndex::SyllablePattern(*prepared.asciiBytes);
        QByteArray lowerUtf8 = prepared.lower.toUtf8();
        const bool bytewise = simple && std::none_of(prepared.lower.cbegin(), prepared.lower.cend(), [](QChar c) {
                                  return (c.unicode() >= 0xFF21 && c.unicode() <= 0xFF3A)
                                         || (c.unicode() >= 0xFF41 && c.unicode() <= 0xFF5A);
                              });
        const bool plainBytes = !lowerUtf8.contains('\0');
        (isSource ? terms.source : terms.text)
            .push_back(SearchTerms::Term{std::move(typed), std::move(prepared), simple, std::move(pattern), std::move(lowerUtf8),
                                         bytewise, plainBytes});
        word.clear();
    };
    for (qsizetype i = 0; i < normalized.size(); ++i) {
        const QChar c = normalized.at(i);
        char32_t scalar = c.unicode();
        if (c.isHighSurrogate() && i + 1 < normalized.size() && normalized.at(i + 1).isLowSurrogate())
            scalar = QChar::surrogateToUcs4(c, normalized.at(i + 1));
        if (Text::isWhitespace(scalar)) {
            endWord();
        } else {
            word.append(c);
        }
    }
    endWord();

    // Whether every item this query finds was found by the last one: the same history, scope and
    // indexing state (while the syllables are built, an item not encoded yet is matched by its
    // text alone: the same records encoded), no source word, and the words of the last query each
    // the same but for its last word, which this query's word in its place begins with. A word
    // made of characters that fold on their own matches a text wherever a longer word that begins
    // with it does: as a substring and as pinyin (a shorter query cut into pieces as the longer
    // one was).
    std::vector<QString> words;
    bool typesOn = terms.source.empty();
    for (const SearchTerms::Term& term : terms.text) {
        if (!term.foldsOnItsOwn) typesOn = false;
        words.push_back(term.query.lower);
    }
    const bool indexing = m_indexing.value();
    prepareSyllablesByPlace();
    const bool narrows = typesOn && last && last->generation == m_generation && last->indexing == indexing
                         && (!indexing || last->encoded == m_indexes.size()) && last->maxUnpinnedItems == m_maxUnpinnedItems
                         && last->filter == filter && last->groupID == groupID && last->sourceApp == sourceApp
                         && !last->words.empty() && last->words.size() <= words.size()
                         && std::equal(last->words.begin(), last->words.end() - 1, words.begin())
                         && words[last->words.size() - 1].startsWith(last->words.back());
    const auto remember = [&](const std::shared_ptr<const ClipboardResults::Rows>& found) {
        if (typesOn && !words.empty())
            m_lastSearch = LastSearch{.generation = m_generation,
                                      .indexing = indexing,
                                      .encoded = m_indexes.size(),
                                      .maxUnpinnedItems = m_maxUnpinnedItems,
                                      .filter = filter,
                                      .groupID = groupID,
                                      .sourceApp = sourceApp,
                                      .words = words,
                                      .found = found};
    };
    // The records of `from` that match, in its order; `from` itself when all of them do.
    const auto matching = [&](const std::shared_ptr<const ClipboardResults::Rows>& from) {
        auto found = std::make_shared<ClipboardResults::Rows>();
        found->reserve(from->size());
        // Each text lies in a block of its own: the scan mostly waits for memory unless the
        // texts of the records a few places on are fetched while it reads this one.
        const ClipboardResults::Rows& rows = *from;
        constexpr std::size_t ahead = 16;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i + ahead < rows.size() && rows[i + ahead]->text) rows[i + ahead]->text->prefetch();
            if (matches(*rows[i], terms)) found->push_back(rows[i]);
        }
        if (found->size() == from->size()) return from;
        return std::shared_ptr<const ClipboardResults::Rows>(std::move(found));
    };
    if (narrows) {
        std::shared_ptr<const ClipboardResults::Rows> found = matching(last->found);
        remember(found);
        return resultOf(std::move(found));
    }

    // Pointers into the display order or the history, which a search does not change. The whole
    // display order is the cached one itself.
    std::shared_ptr<const ClipboardResults::Rows> candidates;
    if (!groupID) {
        const std::shared_ptr<const ClipboardResults::Rows>& sorted = sortedItemPointers();
        if (filter == ClipboardFilter::all && !sourceApp) {
            candidates = sorted;
        } else {
            auto admitted = std::make_shared<ClipboardResults::Rows>();
            for (const ClipboardItem* item : *sorted)
                if (filter.admits(*item) && fromSource(*item)) admitted->push_back(item);
            candidates = std::move(admitted);
        }
    } else {
        auto inGroup = std::make_shared<ClipboardResults::Rows>();
        for (const ClipboardItem& item : items())
            if (item.groupID == groupID && fromSource(item)) inGroup->push_back(&item);
        std::stable_sort(inGroup->begin(), inGroup->end(),
                         [](const ClipboardItem* a, const ClipboardItem* b) { return precedesInGroupOrder(*a, *b); });
        candidates = std::move(inGroup);
    }
    if (normalized.isEmpty()) return resultOf(std::move(candidates));

    std::shared_ptr<const ClipboardResults::Rows> found = matching(candidates);
    remember(found);
    return resultOf(std::move(found));
}

bool ClipboardStore::matches(const ClipboardItem& item, const SearchTerms& terms)
{
    if (!terms.source.empty()) {
        const QString source = sourceSearchText(item);
        if (source.isEmpty()) return false;
        for (const SearchTerms::Term& term : terms.source) {
            if (containsFolded(source, term.query.lower, term.foldsOnItsOwn)) continue;
            if (!term.query.asciiBytes) return false;
            const std::vector<std::uint8_t>& syllables = sourceSyllables(source);
            if (syllables.empty() || !term.pattern.matches(syllables)) return false;
        }
    }
    if (terms.text.empty()) return true;

    // The body alone is read in place, in the form it is kept in; only a record with more to
    // search builds its text.
    std::optional<QString> built;
    Haystack text;
    if (hasBodyAlone(item)) {
        text = bodyAlone(item);
    } else if ((built = searchableText(item))) {
        text.string = &*built;
    }
    if (text.isEmpty()) return false;
    bool scanGaveUp = false;  // the text is not ASCII alone: no word is scanned in place again
    for (const SearchTerms::Term& term : terms.text) {
        if (item.kind == ClipboardItem::Kind::image && item.masked != true) {
            const QLocale locale = QLocale::system();
            if (locale.toLower(text.toString()).contains(locale.toLower(term.typed))) continue;
        }
        // Most texts are ASCII alone: their syllables are their characters, read in place. A word
        // (never holding whitespace) contained in such a text is also found among its syllables,
        // so one pass answers both, but for what lies past the characters the syllables cover.
        if (term.query.asciiBytes && !scanGaveUp) {
            const std::optional<QStringView> units = text.utf16();
            const std::optional<bool> found = units ? term.pattern.matchesAsciiText(*units)
                                                    : term.pattern.matchesAsciiText(QLatin1StringView(text.compact->bytes()));
            if (found == true) continue;
            if (found == false) {
                if (text.size() > PinyinIndex::maxEncodedCharacters
                    && containsFolded(text, term.query.lower, term.lowerUtf8, term.foldsOnItsOwn, term.bytewise))
                    continue;
                return false;
            }
            scanGaveUp = true;
        }
        // A text kept compact that folds on its own and lies wholly in its syllables: each of its
        // ASCII characters is a syllable of its own there, lower-cased, so an ASCII word it
        // contains is found among the syllables too, and one pass over them answers both.
        if (term.query.asciiBytes && term.plainBytes && text.compact && text.compact->foldsOnItsOwn()
            && text.size() <= PinyinIndex::maxEncodedCharacters) {
            if (const std::vector<std::uint8_t>* encoded = keptSyllables(item)) {
                if (term.pattern.matchesPacked(*encoded)) continue;
                return false;
            }
        }
        if (containsFolded(text, term.query.lower, term.lowerUtf8, term.foldsOnItsOwn, term.bytewise)) continue;
        if (!term.query.asciiBytes) return false;
        const std::vector<std::uint8_t>& syllables = itemSyllables(item, [&] { return text.toString(); });
        if (syllables.empty() || !term.pattern.matchesPacked(syllables)) return false;
    }
    return true;
}

std::optional<QString> ClipboardStore::searchableText(const ClipboardItem& item) const
{
    // Most records have a body alone: a string is shared, not copied.
    if (hasBodyAlone(item)) {
        const Haystack body = bodyAlone(item);
        if (body.isEmpty()) return std::nullopt;
        return body.toString();
    }
    QStringList parts;
    const auto addPart = [&](const std::optional<QString>& part) {
        if (part && !part->isEmpty()) parts.append(*part);
    };
    addPart(item.note);
    if (const std::optional<ClipboardGroup> named = group(item.groupID)) addPart(named->name);
    addPart(item.sourceDeviceName);
    // The item's own text comes last; it is read into the joined string from its compact form.
    const CompactText* body = nullptr;
    if (item.masked != true) {
        if (item.kind == ClipboardItem::Kind::files) {
            addPart(item.fileNames().join(QLatin1Char('\n')));
        } else if (item.imageText) {
            addPart(item.imageText);
        } else if (item.text && !item.text->isEmpty()) {
            body = &*item.text;
        }
    }
    if (!body) {
        if (parts.isEmpty()) return std::nullopt;
        // One part alone is shared with the item rather than copied.
        return parts.size() == 1 ? parts.front() : parts.join(QLatin1Char('\n'));
    }
    if (parts.isEmpty()) return body->toString();
    // One allocation for the whole text: the parts, a line break after each, then the body, written
    // straight into it from its compact form.
    qsizetype length = body->size();
    for (const QString& part : parts) length += part.size() + 1;
    QString joined(length, Qt::Uninitialized);
    QChar* out = joined.data();
    for (const QString& part : parts) {
        out = std::copy(part.cbegin(), part.cend(), out);
        *out++ = QLatin1Char('\n');
    }
    body->writeUtf16(out);
    return joined;
}

std::optional<CompactText> ClipboardStore::indexedText(const ClipboardItem& item) const
{
    if (hasBodyAlone(item) && !item.imageText) {
        if (item.masked == true || !item.text || item.text->isEmpty()) return std::nullopt;
        return item.text;
    }
    const std::optional<QString> text = searchableText(item);
    if (!text || text->isEmpty()) return std::nullopt;
    return CompactText(*text);
}

QString ClipboardStore::sourceSearchText(const ClipboardItem& item) const
{
    QStringList parts;
    if (item.sourceApp) {
        const QString name = AppInfo::name(*item.sourceApp);
        if (!name.isEmpty()) parts.append(name);
        parts.append(*item.sourceApp);
    }
    if (item.sourceDeviceName && !item.sourceDeviceName->isEmpty()) parts.append(*item.sourceDeviceName);
    return parts.join(QLatin1Char(' '));
}

void ClipboardStore::prepareSyllablesByPlace()
{
    SyllablesByPlace& table = m_syllablesByPlace;
    const std::vector<ClipboardItem>& current = items();
    if (table.valid(m_generation, m_indexes.removals()) && table.encoded == m_indexes.size()) return;
    table.generation = m_generation;
    table.first = current.data();
    table.removals = m_indexes.removals();
    table.encoded = m_indexes.size();
    table.syllables.assign(current.size(), nullptr);
    if (m_indexes.size() == 0) return;
    for (std::size_t i = 0; i < current.size(); ++i)
        if (const auto found = m_indexes.find(current[i].id); found != m_indexes.end()) table.syllables[i] = &found->second;
}

const std::vector<std::uint8_t>* ClipboardStore::keptSyllables(const ClipboardItem& item) const
{
    // A record of the current items is read by its place (every new list of items is a new
    // generation); an entry made since the table was built is looked up by id, as is a record of
    // another list.
    const SyllablesByPlace& table = m_syllablesByPlace;
    if (table.valid(m_generation, m_indexes.removals()) && !table.syllables.empty() && &item >= table.first
        && &item < table.first + table.syllables.size()) {
        if (const std::vector<std::uint8_t>* kept = table.syllables[std::size_t(&item - table.first)]) return kept;
        if (table.encoded == m_indexes.size()) return nullptr;
    }
    const auto found = m_indexes.find(item.id);
    return found == m_indexes.end() ? nullptr : &found->second;
}

const std::vector<std::uint8_t>& ClipboardStore::itemSyllables(const ClipboardItem& item, const std::function<QString()>& text)
{
    if (const std::vector<std::uint8_t>* kept = keptSyllables(item)) return *kept;
    auto found = m_indexes.find(item.id);
    if (found == m_indexes.end()) {
        // While the background build runs, a keystroke never waits for an encoding: an item not
        // encoded yet is matched by its text alone.
        static const std::vector<std::uint8_t> notYet;
        if (m_indexing.value()) return notYet;
        ++m_pinyinEncodings;
        found = m_indexes.emplace(item.id, packedSyllables(text())).first;
    }
    return found->second;
}

const std::vector<std::uint8_t>& ClipboardStore::sourceSyllables(const QString& text)
{
    auto found = m_sourceIndexes.find(text);
    if (found == m_sourceIndexes.end()) {
        if (m_sourceIndexes.size() > 256) m_sourceIndexes.clear();
        ++m_pinyinEncodings;
        found = m_sourceIndexes.emplace(text, PinyinIndex::encodeSyllables(text)).first;
    }
    return found->second;
}

void ClipboardStore::startIndexing()
{
    if (!m_indexesInBackground) return;
    const std::uint64_t generation = ++m_indexGeneration;
    // The texts are shared with the items (no copy of the history's texts is made); each is turned
    // into a string only on the queue, as it is encoded. ASCII texts (kept as Latin-1 that folds on
    // its own) need no syllables.
    std::vector<std::pair<QUuid, CompactText>> texts;
    for (const ClipboardItem& item : items()) {
        if (m_indexes.count(item.id)) continue;
        std::optional<CompactText> text = indexedText(item);
        if (text && !(text->encoding() == CompactText::Encoding::latin1 && text->foldsOnItsOwn()))
            texts.emplace_back(item.id, std::move(*text));
    }
    if (texts.empty()) {
        m_indexing.set(false);
        return;
    }
    m_indexing.set(true);
    std::weak_ptr<bool> alive = m_lifetime;
    m_indexQueue->async([this, alive, generation, texts = std::move(texts)] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        constexpr std::size_t batchSize = 512;
        for (std::size_t start = 0; start < texts.size(); start += batchSize) {
            if (!alive.lock()) return;
            const std::size_t end = std::min(texts.size(), start + batchSize);
            std::vector<std::pair<QUuid, CompactText>> batch(texts.begin() + qsizetype(start), texts.begin() + qsizetype(end));
            std::vector<std::vector<std::uint8_t>> syllables;
            syllables.reserve(batch.size());
            for (const auto& [id, text] : batch) {
                syllables.push_back(packedSyllables(text.toString()));
            }
            const bool last = end == texts.size();
            MainQueue::async(
                [this, alive, generation, batch = std::move(batch), syllables = std::move(syllables), last]() mutable {
                    if (alive.lock()) applyIndexBatch(generation, std::move(batch), std::move(syllables), last);
                });
        }
    });
}

void ClipboardStore::applyIndexBatch(std::uint64_t generation, std::vector<std::pair<QUuid, CompactText>> texts,
                                     std::vector<std::vector<std::uint8_t>> syllables, bool last)
{
    if (generation != m_indexGeneration) return;
    QHash<QUuid, const ClipboardItem*> byID;
    byID.reserve(qsizetype(items().size()));
    for (const ClipboardItem& item : items()) byID.insert(item.id, &item);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& [id, text] = texts[i];
        if (m_indexes.count(id)) continue;
        const ClipboardItem* item = byID.value(id);
        // An item whose searchable text changed since the snapshot is encoded when first searched.
        if (!item || indexedText(*item) != text) continue;
        m_indexes.emplace(id, std::move(syllables[i]));
    }
    if (last) m_indexing.set(false);
}
