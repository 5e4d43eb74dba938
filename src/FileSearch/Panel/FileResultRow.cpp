#include "FileSearch/Panel/FileResultRow.h"

#include "Shared/Localization.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/UI/Theme.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace {

struct DateFormatterCache {
    std::optional<QLocale> locale;
    QString identifier;
    QString format;
    int builds = 0;
};

DateFormatterCache& dateFormatterCache()
{
    static DateFormatterCache cache;
    return cache;
}

const QString& rowHome()
{
    static const QString home = [] {
        QString path = QDir::homePath();
        while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
        return path;
    }();
    return home;
}

// Where `term` occurs in `text` from `from` on, ignoring case; its length in `text`.
std::optional<std::pair<qsizetype, qsizetype>> findIgnoringCase(const QString& text, const QString& term, qsizetype from)
{
    // Qt's case-insensitive search folds character by character without a locale, so a match has
    // the term's length in the text.
    const qsizetype at = text.indexOf(term, from, Qt::CaseInsensitive);
    if (at < 0) return std::nullopt;
    return std::pair(at, term.size());
}

} // namespace

QString FileResultRow::fullFolder(const QString& path) { return fullFolder(path, rowHome()); }

QString FileResultRow::fullFolder(const QString& path, const QString& home)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    QString parent = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
    if (!home.isEmpty() && home != QStringLiteral("/")) {
        if (parent == home) return QStringLiteral("~");
        if (parent.startsWith(home + u'/')) return u'~' + parent.mid(home.size());
    }
    return parent;
}

QList<QTextLayout::FormatRange> FileResultRow::highlighted(const QString& text, const QStringList& terms, double size,
                                                           const QColor& colour)
{
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat emphasis;
    emphasis.setForeground(colour);
    emphasis.setFont(Theme::systemFont(size, QFont::DemiBold));
    for (const QString& term : terms) {
        if (term.isEmpty()) continue;
        qsizetype from = 0;
        while (from < text.size()) {
            const auto found = findIgnoringCase(text, term, from);
            if (!found) break;
            ranges.append({int(found->first), int(found->second), emphasis});
            from = found->first + std::max<qsizetype>(found->second, 1);
        }
    }
    return ranges;
}

QString FileResultRow::formatModified(double secondsSince1970)
{
    DateFormatterCache& cache = dateFormatterCache();
    const QString identifier = AppLanguage::uiLocaleIdentifier();
    if (!cache.locale || cache.identifier != identifier) {
        cache.locale = AppLanguage::uiLocale();
        cache.identifier = identifier;
        cache.format = cache.locale->dateTimeFormat(QLocale::ShortFormat);
        ++cache.builds;
    }
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(std::llround(secondsSince1970 * 1000.0));
    return cache.locale->toString(when, cache.format);
}

int FileResultRow::dateFormatterBuilds() { return dateFormatterCache().builds; }

QString FileResultRow::sizeText(const std::optional<std::int64_t>& bytes)
{
    return bytes ? ByteCountFormat::binary(*bytes) : QStringLiteral("—");
}

QString FileResultRow::modifiedText(const std::optional<double>& secondsSince1970)
{
    return secondsSince1970 ? formatModified(*secondsSince1970) : QStringLiteral("—");
}
