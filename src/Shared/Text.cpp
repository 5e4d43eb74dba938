#include "Shared/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace Text {
namespace {

icu::UnicodeString alias(const QString& s)
{
    // Read-only alias of the QString's UTF-16 buffer: no copy.
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

QString toQString(const icu::UnicodeString& u) { return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length()); }

icu::BreakIterator& characterIterator()
{
    // ICU break iterators are not thread-safe: one per thread.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return it;
    }();
    return *iterator;
}

const icu::Normalizer2& nfcNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFCInstance(status);
}

const icu::Normalizer2& nfdNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFDInstance(status);
}

// The characters of `s`, each in NFC, so that canonically equivalent characters compare equal.
QStringList normalizedGraphemes(const QString& s)
{
    QStringList list = graphemes(s);
    for (QString& g : list) g = nfc(g);
    return list;
}

bool containsRun(const QStringList& hay, const QStringList& needle)
{
    if (needle.isEmpty()) return true;
    if (needle.size() > hay.size()) return false;
    for (qsizetype i = 0; i + needle.size() <= hay.size(); ++i) {
        qsizetype k = 0;
        while (k < needle.size() && hay[i + k] == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

char32_t scalarBefore(QStringView s, qsizetype p)
{
    const QChar low = s.at(p - 1);
    if (low.isLowSurrogate() && p >= 2 && s.at(p - 2).isHighSurrogate()) return QChar::surrogateToUcs4(s.at(p - 2), low);
    return low.unicode();
}

// A cheap test that offset `p` of `s` is certainly a character (grapheme) boundary. False means
// "not known", not "no boundary".
bool certainlyStartsCharacter(QStringView s, qsizetype p)
{
    if (p == 0 || p == s.size()) return true;
    const char16_t u = s.at(p).unicode();
    if (u == u'\n' && s.at(p - 1) == u'\r') return false;
    if (u < 0x20 || (u >= 0x7F && u < 0xA0)) return true;  // a control always starts a character
    const char32_t before = scalarBefore(s, p);
    if (before == 0x200D) return false;  // a joiner may glue © or ® to an emoji before it
    const auto beforeBreak = u_getIntPropertyValue(UChar32(before), UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (beforeBreak == U_GCB_PREPEND) return false;
    if (u < 0x300) return true;
    // Beyond the marks only a character that joins nothing (most of all an ideograph) after one
    // that takes nothing (not a mark, which may end an Indic conjunct) is known here; jamo, flags,
    // emoji and surrogates are left to ICU.
    if (QChar::isSurrogate(u) || beforeBreak == U_GCB_EXTEND || beforeBreak == U_GCB_SPACING_MARK) return false;
    return u_getIntPropertyValue(UChar32(u), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER
           && !u_hasBinaryProperty(UChar32(u), UCHAR_EXTENDED_PICTOGRAPHIC);
}

bool isAsciiWithoutCarriageReturn(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80 && c != QLatin1Char('\r'); });
}

}  // namespace

std::vector<int> graphemeBoundaries(const QString& s)
{
    std::vector<int> bounds;
    if (s.isEmpty()) {
        bounds.push_back(0);
        return bounds;
    }
    const icu::UnicodeString text = alias(s);
    icu::BreakIterator& it = characterIterator();
    it.setText(text);
    for (int32_t p = it.first(); p != icu::BreakIterator::DONE; p = it.next()) bounds.push_back(p);
    it.setText(icu::UnicodeString());  // drop the alias before the QString can go
    return bounds;
}

int graphemeCount(const QString& s) { return int(graphemeBoundaries(s).size()) - 1; }

QStringList graphemes(const QString& s)
{
    const auto bounds = graphemeBoundaries(s);
    QStringList list;
    list.reserve(qsizetype(bounds.size()));
    for (size_t i = 1; i < bounds.size(); ++i) list.append(s.mid(bounds[i - 1], bounds[i] - bounds[i - 1]));
    return list;
}

QStringList graphemes(const QString& s, int maxCount)
{
    QStringList list;
    if (s.isEmpty() || maxCount <= 0) return list;
    list.reserve(std::min<qsizetype>(s.size(), maxCount));
    const icu::UnicodeString text = alias(s);
    icu::BreakIterator& it = characterIterator();
    it.setText(text);
    int32_t start = it.first();
    for (int32_t end = it.next(); end != icu::BreakIterator::DONE && list.size() < maxCount; end = it.next()) {
        list.append(s.mid(start, end - start));
        start = end;
    }
    it.setText(icu::UnicodeString());  // drop the alias before the QString can go
    return list;
}

QString prefix(const QString& s, int n)
{
    if (n <= 0) return {};
    const auto bounds = graphemeBoundaries(s);
    if (size_t(n) >= bounds.size()) return s;
    return s.left(bounds[size_t(n)]);
}

QString suffix(const QString& s, int n)
{
    if (n <= 0) return {};
    const auto bounds = graphemeBoundaries(s);
    if (size_t(n) >= bounds.size()) return s;
    return s.mid(bounds[bounds.size() - 1 - size_t(n)]);
}

QString nfc(const QString& s)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString out = nfcNormalizer().normalize(alias(s), status);
    return U_SUCCESS(status) ? toQString(out) : s;
}

QString nfd(const QString& s)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString out = nfdNormalizer().normalize(alias(s), status);
    return U_SUCCESS(status) ? toQString(out) : s;
}

bool equal(const QString& a, const QString& b) { return a == b || nfc(a) == nfc(b); }

bool isNFC(QStringView s)
{
    // Nothing below U+0300 (the first combining mark) changes under composition.
    if (std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x300; })) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
    return nfcNormalizer().quickCheck(text, status) == UNORM_YES && U_SUCCESS(status);
}

bool contains(const QString& haystack, const QString& needle)
{
    if (needle.isEmpty()) return true;
    return contains(haystack, isNFC(haystack), needle, isNFC(needle));
}

bool contains(QStringView haystack, bool haystackIsNFC, QStringView needle, bool needleIsNFC)
{
    if (needle.isEmpty()) return true;
    // Fast path: when both strings are in composed form a match is also a literal match, so a
    // literal miss is a miss, and a literal hit on certain character boundaries is a hit.
    if (haystackIsNFC && needleIsNFC) {
        const qsizetype at = haystack.indexOf(needle);
        if (at < 0) return false;
        if (certainlyStartsCharacter(haystack, at) && certainlyStartsCharacter(haystack, at + needle.size())) return true;
    }
    return containsRun(normalizedGraphemes(haystack.toString()), normalizedGraphemes(needle.toString()));
}

bool caseInsensitiveContains(const QString& haystack, const QString& needle)
{
    if (needle.isEmpty()) return true;
    // Answered without ICU where a haystack is ASCII without a carriage return (every code unit a
    // character of its own, folded to its lower case): an application's name against a list of
    // names, as the front application changes. A needle of the same kind is then a plain
    // case-insensitive search; one holding a unified ideograph (which has no case and no other
    // composed form) is never in it.
    if (isAsciiWithoutCarriageReturn(haystack)) {
        if (isAsciiWithoutCarriageReturn(needle)) return haystack.contains(needle, Qt::CaseInsensitive);
        if (std::any_of(needle.begin(), needle.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }))
            return false;
    }
    return containsRun(normalizedGraphemes(folded(haystack)), normalizedGraphemes(folded(needle)));
}

bool hasPrefix(const QString& s, const QString& p)
{
    const QStringList a = normalizedGraphemes(s), b = normalizedGraphemes(p);
    if (b.size() > a.size()) return false;
    for (qsizetype i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

QString lowercased(const QString& s)
{
    icu::UnicodeString u(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
    u.toLower(icu::Locale::getRoot());
    return toQString(u);
}

QString uppercased(const QString& s)
{
    icu::UnicodeString u(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
    u.toUpper(icu::Locale::getRoot());
    return toQString(u);
}

QString folded(const QString& s)
{
    icu::UnicodeString u(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
    u.foldCase(U_FOLD_CASE_DEFAULT);
    return nfc(toQString(u));
}

bool isWhitespace(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE); }

bool isWhitespaceCharacter(const QString& grapheme)
{
    if (grapheme.isEmpty()) return false;
    return isWhitespace(grapheme.at(0).isHighSurrogate() && grapheme.size() > 1
                            ? QChar::surrogateToUcs4(grapheme.at(0), grapheme.at(1))
                            : grapheme.at(0).unicode());
}

bool isWhitespaceOrNewline(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const int8_t category = u_charType(UChar32(c));
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

QString trimmingWhitespaceAndNewlines(const QString& s)
{
    // Whole characters go, and only those made of whitespace alone: a space that carries a
    // combining mark is a character of its own and stays. Only the two ends are scanned, and the
    // text between is never re-encoded (QString::fromUcs4 takes a leading U+FEFF for a byte-order
    // mark and drops it).
    if (s.isEmpty()) return s;
    const auto isBlankCharacter = [&s](int from, int to) {
        for (int i = from; i < to; ++i) {
            char32_t c = s.at(i).unicode();
            if (s.at(i).isHighSurrogate() && i + 1 < to && s.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
                ++i;
            }
            if (!isWhitespaceOrNewline(c)) return false;
        }
        return true;
    };
    const icu::UnicodeString text = alias(s);
    icu::BreakIterator& it = characterIterator();
    it.setText(text);
    int start = it.first();
    for (int next = it.next(); next != icu::BreakIterator::DONE && isBlankCharacter(start, next); next = it.next()) start = next;
    int end = it.last();
    for (int previous = it.previous();
         previous != icu::BreakIterator::DONE && previous >= start && isBlankCharacter(previous, end); previous = it.previous())
        end = previous;
    it.setText(icu::UnicodeString());  // drop the alias before the QString can go
    if (start >= end) return QString();
    if (start == 0 && end == s.size()) return s;
    return s.mid(start, end - start);
}

std::u32string scalars(const QString& s)
{
    std::u32string out;
    out.reserve(size_t(s.size()));
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, s.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

QString fromScalars(std::u32string_view scalars) { return QString::fromUcs4(scalars.data(), qsizetype(scalars.size())); }

bool isHorizontalWhitespace(char32_t c) { return c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR; }

QString trimmingWhitespace(const QString& s)
{
    const std::u32string u = scalars(s);
    size_t begin = 0, end = u.size();
    while (begin < end && isHorizontalWhitespace(u[begin])) ++begin;
    while (end > begin && isHorizontalWhitespace(u[end - 1])) --end;
    if (begin == 0 && end == u.size()) return s;
    return fromScalars(std::u32string_view(u).substr(begin, end - begin));
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isEmoji(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI); }

}  // namespace Text
