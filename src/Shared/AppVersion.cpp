#include "Shared/AppVersion.h"

#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"

#include <limits>

namespace {

// Splits at `separator` at most once, skipping empty pieces: the first non-empty run before a
// separator, and everything after the separator that ended it when that is not empty. Works on
// characters, so a separator carrying a combining mark is not a separator.
QStringList splitOnceSkippingEmpty(const QString& text, const QString& separator)
{
    const QStringList characters = Text::graphemes(text);
    QStringList pieces;
    QString run;
    qsizetype i = 0;
    for (; i < characters.size(); ++i) {
        if (characters[i] != separator) {
            run += characters[i];
            continue;
        }
        if (run.isEmpty()) continue;
        pieces.append(run);
        run.clear();
        ++i;
        break;
    }
    if (pieces.isEmpty()) {
        if (!run.isEmpty()) pieces.append(run);
        return pieces;
    }
    QString rest;
    for (; i < characters.size(); ++i) rest += characters[i];
    if (!rest.isEmpty()) pieces.append(rest);
    return pieces;
}

// Splits at every `separator` character, skipping empty pieces.
QStringList splitSkippingEmpty(const QString& text, const QString& separator)
{
    QStringList pieces;
    QString run;
    for (const QString& character : Text::graphemes(text)) {
        if (character != separator) {
            run += character;
        } else if (!run.isEmpty()) {
            pieces.append(run);
            run.clear();
        }
    }
    if (!run.isEmpty()) pieces.append(run);
    return pieces;
}

struct VersionParts {
    QString core;
    std::optional<QString> prerelease;
};

VersionParts versionParts(const QString& text)
{
    const QStringList build = splitOnceSkippingEmpty(AppVersion::normalized(text), QStringLiteral("+"));
    const QString withoutBuild = build.isEmpty() ? QString() : build.first();
    const QStringList pieces = splitOnceSkippingEmpty(withoutBuild, QStringLiteral("-"));
    VersionParts parts;
    if (!pieces.isEmpty()) parts.core = pieces.first();
    if (pieces.size() > 1) parts.prerelease = pieces[1];
    return parts;
}

// A signed decimal integer (ASCII digits only) within 64 bits.
std::optional<std::int64_t> decimalInteger(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate towards the sign's side so that the minimum value fits.
    std::int64_t value = 0;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        if (negative) {
            if (value < (min + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (max - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

std::optional<QStringList> prerelease(const QString& text)
{
    const VersionParts parts = versionParts(text);
    if (!parts.prerelease) return std::nullopt;
    return splitSkippingEmpty(*parts.prerelease, QStringLiteral("."));
}

}  // namespace

QString AppVersion::current() { return current(AppBundle::main()); }

QString AppVersion::current(const AppBundle& bundle) { return bundle.shortVersion().value_or(QStringLiteral("0")); }

QString AppVersion::display() { return display(AppBundle::main()); }

QString AppVersion::display(const AppBundle& bundle)
{
    const auto version = bundle.shortVersion();
    return version && !version->isEmpty() ? *version : L("开发版");
}

QString AppVersion::normalized(const QString& text)
{
    const QString trimmed = Text::trimmingWhitespace(text);
    const QString first = Text::prefix(trimmed, 1);
    if (first == QLatin1String("v") || first == QLatin1String("V")) return trimmed.mid(1);
    return trimmed;
}

std::vector<std::int64_t> AppVersion::numbers(const QString& text)
{
    std::vector<std::int64_t> result;
    for (const QString& piece : splitSkippingEmpty(versionParts(text).core, QStringLiteral(".")))
        result.push_back(decimalInteger(piece).value_or(0));
    return result;
}

bool AppVersion::isNewer(const QString& a, const QString& than)
{
    const std::vector<std::int64_t> left = numbers(a);
    const std::vector<std::int64_t> right = numbers(than);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::int64_t x = i < left.size() ? left[i] : 0;
        const std::int64_t y = i < right.size() ? right[i] : 0;
        if (x != y) return x > y;
    }
    const std::optional<QStringList> leftPre = prerelease(a);
    const std::optional<QStringList> rightPre = prerelease(than);
    if (!leftPre && !rightPre) return false;
    if (!leftPre) return true;
    if (!rightPre) return false;
    const qsizetype shared = std::min(leftPre->size(), rightPre->size());
    for (qsizetype i = 0; i < shared; ++i) {
        const QString& x = (*leftPre)[i];
        const QString& y = (*rightPre)[i];
        if (Text::equal(x, y)) continue;
        const std::optional<std::int64_t> xNumber = decimalInteger(x);
        const std::optional<std::int64_t> yNumber = decimalInteger(y);
        if (xNumber && yNumber) return *xNumber > *yNumber;
        if (xNumber) return false;
        if (yNumber) return true;
        return Text::scalars(x) > Text::scalars(y);
    }
    return leftPre->size() > rightPre->size();
}
