#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>
#include <string_view>
#include <vector>

// String operations with the semantics of the Mac's native string type, on ICU: characters are
// extended grapheme clusters, equality and search are up to canonical equivalence, and whitespace
// is the Unicode White_Space property. Never approximate these with QString::size().
namespace Text {

// Offsets (UTF-16) of every grapheme boundary, 0 and size() included.
std::vector<int> graphemeBoundaries(const QString& s);
int graphemeCount(const QString& s);
QStringList graphemes(const QString& s);
// The first `maxCount` graphemes; the rest of `s` is never scanned, so a cap on a long text
// costs only what it keeps.
QStringList graphemes(const QString& s, int maxCount);
// The first `n` graphemes (all of `s` when it has fewer).
QString prefix(const QString& s, int n);
// The last `n` graphemes.
QString suffix(const QString& s, int n);

// Canonical composition / decomposition.
QString nfc(const QString& s);
QString nfd(const QString& s);
// Whether `s` is certainly in composed form (cheap below U+0300; false also for "not known").
bool isNFC(QStringView s);

// Equal up to canonical equivalence ("é" precomposed equals "e" + combining acute).
bool equal(const QString& a, const QString& b);
// Whether `needle` occurs in `haystack` as a run of whole characters, up to canonical equivalence.
// An empty needle is contained in every string.
bool contains(const QString& haystack, const QString& needle);
// The same for a caller that searches one text many times and has asked isNFC of each text once.
bool contains(QStringView haystack, bool haystackIsNFC, QStringView needle, bool needleIsNFC);
// The same ignoring case (full Unicode case folding).
bool caseInsensitiveContains(const QString& haystack, const QString& needle);
bool hasPrefix(const QString& s, const QString& prefix);

// Unicode full lower- and upper-casing, independent of any locale.
QString lowercased(const QString& s);
QString uppercased(const QString& s);
// Full case folding, then NFC: the form to compare texts without regard to case.
QString folded(const QString& s);

// The Unicode White_Space property.
bool isWhitespace(char32_t c);
// A character whose first scalar is whitespace (a space, a tab, a newline, CR LF, …).
bool isWhitespaceCharacter(const QString& grapheme);
// Whitespace and newlines (general category Z, U+0009–U+000D, U+0085).
bool isWhitespaceOrNewline(char32_t c);
QString trimmingWhitespaceAndNewlines(const QString& s);

// The order of file names in lists, as a file manager sorts them: in the interface language's
// collation, ignoring case, with runs of digits compared by their value ("file 2" before
// "file 10"). Negative when `a` sorts first, 0 when the two sort the same, positive otherwise.
// Each thread keeps one collator for the interface locale.
int localizedStandardCompare(const QString& a, const QString& b);
// Two texts in the interface language's collation, ignoring case only (accents and digits count
// as written): negative, 0 or positive as for localizedStandardCompare.
int localizedCaseInsensitiveCompare(const QString& a, const QString& b);

// The Unicode scalars of `s` (an unpaired surrogate reads as U+FFFD).
std::u32string scalars(const QString& s);
QString fromScalars(std::u32string_view scalars);
// Horizontal whitespace: a tab or general category Zs (never a line break).
bool isHorizontalWhitespace(char32_t c);
// `s` without horizontal whitespace at either end.
QString trimmingWhitespace(const QString& s);
// A line break: U+000A–U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t c);
// The Unicode Emoji property.
bool isEmoji(char32_t c);

}  // namespace Text
