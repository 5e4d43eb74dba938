#include "FileSearch/Panel/SystemFeatureQuery.h"

#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kMaxQueryCharacters = 140;
constexpr int kMaxPinyinLetters = 32;

QString fromIcu(const icu::UnicodeString& u) { return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length()); }

const icu::Normalizer2& featureNormalizer(bool compatibility, bool decompose)
{
    UErrorCode status = U_ZERO_ERROR;
    if (compatibility) return *icu::Normalizer2::getNFKCInstance(status);
    return decompose ? *icu::Normalizer2::getNFDInstance(status) : *icu::Normalizer2::getNFCInstance(status);
}

// Full-width and half-width forms to their ordinary forms; nothing else is touched.
icu::UnicodeString foldWidth(const icu::UnicodeString& text)
{
    icu::UnicodeString out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const int32_t next = text.moveIndex32(i, 1);
        if (c >= 0xFF00 && c <= 0xFFEF) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString mapped = featureNormalizer(true, false).normalize(icu::UnicodeString(c), status);
            out.append(U_SUCCESS(status) ? mapped : icu::UnicodeString(c));
        } else {
            out.append(text, i, next - i);
        }
        i = next;
    }
    return out;
}

bool keepsCharacter(UChar32 first)
{
    return u_hasBinaryProperty(first, UCHAR_ALPHABETIC) || u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Code units that always begin a character of their own in folded text (ASCII letters and digits,
// the common ideographs), so that no character boundary needs to be looked up around them.
bool simpleUnit(char16_t u) { return u < 0x300 || (u >= 0x3400 && u <= 0x9FFF); }

// Whether offset `p` of `s` lies between two characters.
bool characterBoundary(const QString& s, qsizetype p)
{
    if (p <= 0 || p >= s.size()) return true;
    if (simpleUnit(s.at(p - 1).unicode()) && simpleUnit(s.at(p).unicode())) return true;
    const auto bounds = Text::graphemeBoundaries(s);
    return std::binary_search(bounds.begin(), bounds.end(), int(p));
}

// The first occurrence of `needle` in `s` made of whole characters, at or after `from`; -1 when none.
// Both texts are folded, so composed: equal characters are equal code units.
qsizetype findCharacters(const QString& s, const QString& needle, qsizetype from = 0)
{
    for (qsizetype at = s.indexOf(needle, from); at >= 0; at = s.indexOf(needle, at + 1))
        if (characterBoundary(s, at) && characterBoundary(s, at + needle.size())) return at;
    return -1;
}

bool endsWithCharacters(const QString& s, const QString& suffix)
{
    return !suffix.isEmpty() && s.endsWith(suffix) && characterBoundary(s, s.size() - suffix.size());
}

bool startsWithCharacters(const QString& s, const QString& prefix)
{
    return !prefix.isEmpty() && s.startsWith(prefix) && characterBoundary(s, prefix.size());
}

// A phrase table: every entry folded once, then ordered longest first (in characters), entries of
// one length keeping their order. Entries that fold to nothing are left out.
QStringList sortedLongestFirst(QStringList entries)
{
    std::vector<std::pair<int, QString>> measured;
    for (const QString& e : entries) measured.emplace_back(Text::graphemeCount(e), e);
    std::stable_sort(measured.begin(), measured.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    for (auto& [length, e] : measured) out << e;
    return out;
}

QStringList preparedTable(std::initializer_list<const char*> raw)
{
    QStringList folded;
    for (const char* entry : raw) {
        const QString f = SystemFeatureQuery::fold(QString::fromUtf8(entry));
        if (!f.isEmpty()) folded << f;
    }
    return sortedLongestFirst(folded);
}

// The phrasing of a request or a question at the start.
const QStringList& scaffoldingPrefixes()
{
    static const QStringList table = preparedTable({
        "请问一下",  "能不能帮我", "可不可以", "我想知道",  "有没有办法",     "怎么才能",  "怎样才能", "帮我看看",
        "给我看看",  "我想要",     "我想",     "想要",      "我要",           "我该",      "我可以",   "请帮我",
        "请问",      "请",         "帮我",     "给我",      "能不能",         "可以",      "为什么",   "怎么样",
        "怎么",      "怎样",       "如何",     "在哪儿",    "在哪里",         "打开",      "找到",     "看看",
        "查一下",    "查看",       "我的",     "我这台",    "can you please", "can you",   "please",   "how do i",
        "how can i", "how to",     "where is", "where are", "where can i",    "i want to", "show me",  "take me to",
        "open",      "my",
    });
    return table;
}

// The verbs of changing a setting.
const QStringList& verbPrefixes()
{
    static const QStringList table = preparedTable({
        "设置一下", "设置", "调整", "调节", "调一下", "调高",   "调低", "修改", "更改",   "更换",
        "切换到",   "换成", "改成", "换个", "换一下", "改一下", "改",   "调",   "change",
    });
    return table;
}

const QStringList& allPrefixes()
{
    static const QStringList table = sortedLongestFirst(scaffoldingPrefixes() + verbPrefixes());
    return table;
}

// Question endings and particles.
const QStringList& questionSuffixes()
{
    static const QStringList table = preparedTable({
        "在哪里设置",
        "怎么设置",
        "在哪里",
        "在哪儿",
        "怎么办",
        "在哪",
        "怎么弄",
        "怎么调",
        "怎么改",
        "怎么开",
        "设置",
        "一下",
        "呢",
        "吗",
        "呀",
        "啊",
        "settings",
        "please",
    });
    return table;
}

// Filler words that may surround a subject and a need.
const QStringList& glueWords()
{
    static const QStringList table = preparedTable({
        "macbook", "macos", "mac",  "电脑上", "电脑", "笔记本",    "我这台",      "我的",   "现在", "最近", "突然",
        "老是",    "总是",  "一直", "不小心", "一下", "一点",      "帮我",        "我想",   "我",   "把",   "让",
        "给",      "的",    "在",   "要",     "了",   "on my mac", "on this mac", "to the", "the",  "my",   "is",
    });
    return table;
}

QString stripSuffixes(QString text, const QStringList& table)
{
    for (bool again = true; again;) {
        again = false;
        for (const QString& entry : table) {
            if (endsWithCharacters(text, entry)) {
                text.chop(entry.size());
                again = true;
                break;
            }
        }
    }
    return text;
}

QString stripPrefixes(QString text, const QStringList& table)
{
    for (bool again = true; again;) {
        again = false;
        for (const QString& entry : table) {
            if (startsWithCharacters(text, entry)) {
                text.remove(0, entry.size());
                again = true;
                break;
            }
        }
    }
    return text;
}

// Whether `text` names one of the subjects and one of the needs, with nothing but filler beside.
// The subject leaves a space behind, so that no need is found across the place it took.
bool isSubjectNeedPhrase(const QString& text, const QStringList& subjects, const QStringList& needs)
{
    for (const QString& subject : subjects) {
        const qsizetype at = findCharacters(text, subject);
        if (at < 0) continue;
        const QString withoutSubject = text.left(at) + QLatin1Char(' ') + text.mid(at + subject.size());
        for (const QString& need : needs) {
            const qsizetype needAt = findCharacters(withoutSubject, need);
            if (needAt < 0) continue;
            QString rest = withoutSubject.left(needAt) + withoutSubject.mid(needAt + need.size());
            rest.remove(QLatin1Char(' '));
            for (const QString& glue : glueWords()) {
                if (rest.isEmpty()) break;
                for (qsizetype g = findCharacters(rest, glue); g >= 0; g = findCharacters(rest, glue, g))
                    rest.remove(g, glue.size());
            }
            if (rest.isEmpty()) return true;
        }
    }
    return false;
}

bool anyEqual(const QStringList& list, const QString& text)
{
    if (text.isEmpty()) return false;  // an empty alias never matches
    return std::any_of(list.begin(), list.end(), [&](const QString& e) { return e == text; });
}

QString withoutTrailingLe(const QString& text)
{
    static const QString le = QStringLiteral("了");
    if (!endsWithCharacters(text, le)) return {};
    return text.left(text.size() - le.size());
}

bool onlyPinyinLetters(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxPinyinLetters) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

// A trimmed text ending in one full stop (a character of its own).
bool endsWithFullStop(const QString& trimmed)
{
    if (!trimmed.endsWith(QLatin1Char('.'))) return false;
    if (trimmed.size() == 1 || trimmed.at(trimmed.size() - 2).unicode() < 0x80) return true;
    return Text::suffix(trimmed, 1) == QStringLiteral(".");
}

}  // namespace

QString SystemFeatureQuery::fold(const QString& text)
{
    // Plain ASCII: letters lower-cased, digits kept, everything else dropped.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString out;
        out.reserve(text.size());
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= u'A' && u <= u'Z')
                out += QChar(u + 32);
            else if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
                out += c;
        }
        return out;
    }

    icu::UnicodeString u = foldWidth(
        icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size())));
    u.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = featureNormalizer(false, true).normalize(u, status);
    if (U_FAILURE(status)) return {};
    // Diacritics: the non-spacing marks of the decomposed text.
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        const int32_t next = decomposed.moveIndex32(i, 1);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(decomposed, i, next - i);
        i = next;
    }
    icu::UnicodeString composed = featureNormalizer(false, false).normalize(bare, status);
    if (U_FAILURE(status)) return {};
    composed.toLower(icu::Locale::getRoot());

    const QString lowered = fromIcu(composed);
    const auto bounds = Text::graphemeBoundaries(lowered);
    QString out;
    out.reserve(lowered.size());
    for (size_t i = 1; i < bounds.size(); ++i) {
        const int start = bounds[i - 1];
        const UChar32 first = lowered.at(start).isHighSurrogate() && start + 1 < lowered.size()
                                  ? UChar32(QChar::surrogateToUcs4(lowered.at(start), lowered.at(start + 1)))
                                  : UChar32(lowered.at(start).unicode());
        if (keepsCharacter(first)) out += QStringView(lowered).mid(start, bounds[i] - start);
    }
    return Text::isNFC(out) ? out : Text::nfc(out);
}

std::optional<SystemFeatureQuery> SystemFeatureQuery::make(const QString& text)
{
    const QString trimmed = Text::trimmingWhitespaceAndNewlines(text);
    if (trimmed.isEmpty()) return std::nullopt;
    if (trimmed.size() > kMaxQueryCharacters && Text::graphemeCount(trimmed) > kMaxQueryCharacters) return std::nullopt;

    // A path, a file name or a pattern is no question; a sentence may end in a full stop.
    const QStringView body = endsWithFullStop(trimmed) ? QStringView(trimmed).chopped(1) : QStringView(trimmed);
    for (QChar c : body)
        if (c == u'/' || c == u'\\' || c == u'.' || c == u':' || c == u'*') return std::nullopt;

    SystemFeatureQuery query;
    query.folded = fold(trimmed);
    if (query.folded.isEmpty()) return std::nullopt;
    query.core = stripPrefixes(stripSuffixes(query.folded, questionSuffixes()), scaffoldingPrefixes());
    query.topic = stripPrefixes(query.core, allPrefixes());
    return query;
}

int SystemFeatureQuery::score(const QString& title, const QStringList& aliases, const QStringList& subjects,
                              const QStringList& needs, const PinyinIndex& pinyin, bool broad) const
{
    if (title == folded || (!core.isEmpty() && title == core)) return 100;
    if (anyEqual(aliases, folded) || anyEqual(aliases, core)) return 95;
    if (anyEqual(aliases, withoutTrailingLe(core))) return 94;
    if (!core.isEmpty() && !subjects.isEmpty() && isSubjectNeedPhrase(core, subjects, needs)) return 90;
    if (!topic.isEmpty() && topic != core) {
        if (title == topic) return 92;
        if (anyEqual(aliases, topic)) return 91;
        if (anyEqual(aliases, withoutTrailingLe(topic))) return 90;
        if (!subjects.isEmpty() && isSubjectNeedPhrase(topic, subjects, needs)) return 88;
    }
    if (!broad) return 0;
    if (findCharacters(title, folded) >= 0
        || std::any_of(aliases.begin(), aliases.end(), [&](const QString& a) { return startsWithCharacters(a, folded); }))
        return 60;
    if (onlyPinyinLetters(folded)) {
        if (!m_pinyinQuery) m_pinyinQuery = std::make_shared<const PinyinIndex::Query>(folded);
        if (pinyin.matches(*m_pinyinQuery)) return 50;
    }
    return 0;
}

bool SystemFeatureQuery::operator==(const SystemFeatureQuery& other) const
{
    return folded == other.folded && core == other.core && topic == other.topic;
}
