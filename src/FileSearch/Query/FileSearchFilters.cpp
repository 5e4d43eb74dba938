#include "FileSearch/Query/FileSearchFilters.h"

#include "Base/Scheduler.h"
#include "FileSearch/Query/FileSearchCalendar.h"
#include "FileSearch/Query/FileSearchModified.h"
#include "FileSearch/Query/FileSearchRangeKind.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/Text.h"

#include <QStringList>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr std::int64_t filterMaxBytes = std::numeric_limits<std::int64_t>::max();

std::string filterUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Letters, marks and numbers of any script, "_", "+" and "-".
bool isExtensionScalar(char32_t c)
{
    if (c == U'_' || c == U'+' || c == U'-') return true;
    const std::int32_t mask = U_GET_GC_MASK(UChar32(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isValidExtension(const QString& piece)
{
    if (piece.isEmpty()) return false;
    for (const QString& part : piece.split(u'.')) {
        if (part.isEmpty()) return false;
        for (const char32_t c : part.toUcs4())
            if (!isExtensionScalar(c)) return false;
    }
    return true;
}

// The words of `text`, split at white-space characters; empty words dropped.
QStringList filterWords(const QString& text)
{
    QStringList words;
    QString word;
    for (const QString& character : Text::graphemes(text)) {
        if (Text::isWhitespaceCharacter(character)) {
            if (!word.isEmpty()) words << std::exchange(word, QString());
        } else {
            word += character;
        }
    }
    if (!word.isEmpty()) words << word;
    return words;
}

// The text after `prefix` when `folded` begins with it character by character.
std::optional<QString> afterPrefix(const QString& folded, const QString& prefix)
{
    if (!folded.startsWith(prefix) || !Text::hasPrefix(folded, prefix)) return std::nullopt;
    return folded.mid(prefix.size());
}

void addSuffix(std::vector<std::string>& suffixes, const QString& extension)
{
    std::string suffix = filterUtf8(u'.' + extension);
    if (std::find(suffixes.begin(), suffixes.end(), suffix) == suffixes.end()) suffixes.push_back(std::move(suffix));
}

}  // namespace

FileSearchFilters::Parsed FileSearchFilters::parse(const QString& text, bool literal)
{
    if (literal) return {text, {}};
    const double now = toSeconds(currentScheduler().wallNow().time_since_epoch());
    return parse(text, literal, now, FileSearchCalendar::current());
}

FileSearchFilters::Parsed FileSearchFilters::parse(const QString& text, bool literal, double now,
                                                   const FileSearchCalendar& calendar)
{
    if (literal) return {text, {}};
    if (!text.contains(u'!') && !text.contains(u"*.") && !text.contains(u':')) return {text, {}};

    FileSearchFilters filters;
    QStringList kept;
    for (const QString& word : filterWords(text)) {
        const QString folded = Text::lowercased(Text::nfc(word));
        if (const auto rest = afterPrefix(folded, QStringLiteral("!")); rest && !rest->isEmpty()) {
            filters.excluded.push_back(filterUtf8(*rest));
            continue;
        }
        if (const auto rest = afterPrefix(folded, QStringLiteral("size:"))) {
            if (const auto range = sizeRange(*rest)) {
                filters.sizes.push_back(*range);
                continue;
            }
        }
        if (const auto rest = afterPrefix(folded, QStringLiteral("dm:"))) {
            if (const auto moment = modificationStart(*rest, now, calendar)) {
                filters.modifiedSince = std::max(filters.modifiedSince.value_or(*moment), *moment);
                continue;
            }
        }
        if (const auto rest = afterPrefix(folded, QStringLiteral("*."))) {
            if (isValidExtension(*rest)) {
                addSuffix(filters.suffixes, *rest);
                continue;
            }
        }
        if (const auto rest = afterPrefix(folded, QStringLiteral("ext:"))) {
            const QStringList pieces = rest->split(u',');
            if (std::all_of(pieces.begin(), pieces.end(), isValidExtension)) {
                for (const QString& piece : pieces) addSuffix(filters.suffixes, piece);
                continue;
            }
        }
        kept << word;
    }
    if (filters.isEmpty()) return {text, {}};
    return {kept.join(u' '), std::move(filters)};
}

std::optional<FileSearchFilters::SizeRange> FileSearchFilters::sizeRange(const QString& rest)
{
    static const std::array<QString, 5> operators{QStringLiteral(">="), QStringLiteral("<="), QStringLiteral(">"),
                                                  QStringLiteral("<"), QStringLiteral("=")};
    static const std::array<std::pair<QString, double>, 5> units{{
        {QStringLiteral("kb"), 1024.0},
        {QStringLiteral("mb"), 1'048'576.0},
        {QStringLiteral("gb"), 1'073'741'824.0},
        {QStringLiteral("tb"), 1'099'511'627'776.0},
        {QStringLiteral("b"), 1.0},
    }};
    QString number = rest;
    QString op = QStringLiteral("=");
    for (const QString& candidate : operators) {
        if (number.startsWith(candidate)) {
            op = candidate;
            number.remove(0, candidate.size());
            break;
        }
    }
    double unit = 1;
    for (const auto& [ending, bytes] : units) {
        if (number.endsWith(ending)) {
            unit = bytes;
            number.chop(ending.size());
            break;
        }
    }
    const std::optional<double> value = FileSearchNumber::parse(number);
    if (!value) return std::nullopt;
    const std::optional<double> product = FileSearchNumber::bytes(*value, unit);
    if (!product) return std::nullopt;
    // Below 2^63, so every rounding below converts exactly.
    const double b = *product;
    constexpr SizeRange none{-1, -1};
    if (op == u">=") return SizeRange{std::int64_t(std::ceil(b)), filterMaxBytes};
    if (op == u">") return SizeRange{std::int64_t(std::floor(b)) + 1, filterMaxBytes};
    if (op == u"<=") return SizeRange{0, std::int64_t(std::floor(b))};
    if (op == u"<") return b == 0 ? none : SizeRange{0, std::int64_t(std::ceil(b)) - 1};
    return b != std::floor(b) ? none : SizeRange{std::int64_t(b), std::int64_t(b)};
}

std::optional<double> FileSearchFilters::modificationStart(const QString& rest, double now, const FileSearchCalendar& calendar)
{
    if (rest == u"today") return calendar.startOfDay(now);
    if (rest == u"thisyear") return FileSearchModified(FileSearchModified::year).since(now, calendar);
    if (!rest.endsWith(u'd')) return std::nullopt;
    QStringView digits = QStringView(rest).chopped(1);
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) digits = digits.mid(1);
    if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
    int days = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        days = days * 10 + (c.unicode() - u'0');
    }
    if (rest.front() == u'-') days = -days;
    if (days < 1 || days > 36'500) return std::nullopt;
    return calendar.addingDays(-days, now);
}

bool FileSearchFilters::accepts(const std::optional<FileSearchMetadata>& metadata) const
{
    if (modifiedSince && (!metadata || !(metadata->modified >= *modifiedSince))) return false;
    if (sizes.empty()) return true;
    if (!metadata || !metadata->size) return false;
    const std::int64_t size = *metadata->size;
    return std::all_of(sizes.begin(), sizes.end(), [size](const SizeRange& range) { return range.contains(size); });
}
