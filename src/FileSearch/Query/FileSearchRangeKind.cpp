#include "FileSearch/Query/FileSearchRangeKind.h"

#include "FileSearch/Query/FileSearchCalendar.h"
#include "Shared/Localization.h"
#include "Shared/Text.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

constexpr double rangeBytesPerMB = 1'048'576.0;
const QString rangeDateFormat = QStringLiteral("yyyy-MM-dd");

}  // namespace

namespace FileSearchNumber {

std::optional<double> parse(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    // from_chars takes a minus sign but no plus sign.
    if (first != last && *first == '+' && (last - first == 1 || first[1] != '-')) ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

std::optional<double> bytes(double number, double unit)
{
    if (!(number >= 0)) return std::nullopt;
    const double product = number * unit;
    // 2^63: the first value a signed 64-bit integer cannot hold.
    if (!std::isfinite(product) || !(product < 9223372036854775808.0)) return std::nullopt;
    return product;
}

}  // namespace FileSearchNumber

QString FileSearchRangeKind::title() const { return m_case == date ? L("自定义修改时间") : L("自定义大小"); }

QString FileSearchRangeKind::lowerPlaceholder() const { return m_case == date ? L("起始日期 YYYY-MM-DD") : L("最小大小（MB）"); }

QString FileSearchRangeKind::upperPlaceholder() const { return m_case == date ? L("结束日期 YYYY-MM-DD") : L("最大大小（MB）"); }

std::optional<double> FileSearchRangeKind::parse(const QString& text, bool endOfDay, const FileSearchCalendar& calendar) const
{
    if (m_case == size) {
        QString number = text;
        number.replace(u',', u'.');
        const std::optional<double> value = FileSearchNumber::parse(number);
        if (!value) return std::nullopt;
        return FileSearchNumber::bytes(*value, rangeBytesPerMB);
    }
    const QDate day = QDate::fromString(text, rangeDateFormat);
    if (!day.isValid() || day.toString(rangeDateFormat) != text) return std::nullopt;
    const QDateTime start = (endOfDay ? day.addDays(1) : day).startOfDay(calendar.timeZone());
    if (!start.isValid()) return std::nullopt;
    const double seconds = double(start.toMSecsSinceEpoch()) / 1000.0;
    return endOfDay ? std::nextafter(seconds, -std::numeric_limits<double>::infinity()) : seconds;
}

std::optional<FileSearchBounds> FileSearchRangeKind::parse(const QString& lower, const QString& upper) const
{
    return parse(lower, upper, FileSearchCalendar::current());
}

std::optional<FileSearchBounds> FileSearchRangeKind::parse(const QString& lower, const QString& upper,
                                                           const FileSearchCalendar& calendar) const
{
    const QString lowerText = Text::trimmingWhitespaceAndNewlines(lower);
    const QString upperText = Text::trimmingWhitespaceAndNewlines(upper);
    FileSearchBounds bounds;
    if (!lowerText.isEmpty()) {
        bounds.lower = parse(lowerText, false, calendar);
        if (!bounds.lower) return std::nullopt;
    }
    if (!upperText.isEmpty()) {
        bounds.upper = parse(upperText, true, calendar);
        if (!bounds.upper) return std::nullopt;
    }
    if (!bounds.lower && !bounds.upper) return std::nullopt;
    if (bounds.lower && bounds.upper && *bounds.lower > *bounds.upper) return std::nullopt;
    return bounds;
}

QString FileSearchRangeKind::label(std::optional<double> bound) const { return label(bound, FileSearchCalendar::current()); }

QString FileSearchRangeKind::label(std::optional<double> bound, const FileSearchCalendar& calendar) const
{
    if (!bound) return {};
    if (m_case == size) return QString::asprintf("%.10g", *bound / rangeBytesPerMB);
    // Whole seconds within ±100,000 years; anything else shows nothing.
    if (!std::isfinite(*bound) || std::fabs(*bound) > 3.0e12) return {};
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(*bound)) * 1000, calendar.timeZone());
    return moment.isValid() ? moment.date().toString(rangeDateFormat) : QString();
}
