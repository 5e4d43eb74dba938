#include "FileSearch/Query/FileSearchCalendar.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <mutex>
#include <optional>

namespace {

std::mutex calendarOverrideMutex;
std::optional<FileSearchCalendar> calendarOverride;

// Moments within ±100,000 years of 1970 are safe for QDateTime's milliseconds.
constexpr double calendarMomentLimit = 3.0e12;

std::optional<QDateTime> calendarDateTime(double moment, const QTimeZone& zone, double* fraction = nullptr)
{
    if (!std::isfinite(moment) || std::fabs(moment) > calendarMomentLimit) return std::nullopt;
    const double ms = std::floor(moment * 1000.0);
    if (fraction) *fraction = moment - ms / 1000.0;
    QDateTime dateTime = QDateTime::fromMSecsSinceEpoch(qint64(ms), zone);
    if (!dateTime.isValid()) return std::nullopt;
    return dateTime;
}

std::optional<double> calendarSeconds(const QDateTime& dateTime, double fraction = 0)
{
    if (!dateTime.isValid()) return std::nullopt;
    return double(dateTime.toMSecsSinceEpoch()) / 1000.0 + fraction;
}

}  // namespace

FileSearchCalendar FileSearchCalendar::current()
{
    {
        std::lock_guard lock(calendarOverrideMutex);
        if (calendarOverride) return *calendarOverride;
    }
    return FileSearchCalendar(QTimeZone::systemTimeZone());
}

void FileSearchCalendar::setCurrentForTesting(std::optional<FileSearchCalendar> calendar)
{
    std::lock_guard lock(calendarOverrideMutex);
    calendarOverride = std::move(calendar);
}

std::optional<double> FileSearchCalendar::startOfDay(double moment) const
{
    const auto dateTime = calendarDateTime(moment, m_timeZone);
    if (!dateTime) return std::nullopt;
    return calendarSeconds(dateTime->date().startOfDay(m_timeZone));
}

std::optional<double> FileSearchCalendar::startOfYear(double moment) const
{
    const auto dateTime = calendarDateTime(moment, m_timeZone);
    if (!dateTime) return std::nullopt;
    return calendarSeconds(QDate(dateTime->date().year(), 1, 1).startOfDay(m_timeZone));
}

std::optional<double> FileSearchCalendar::addingDays(int days, double moment) const
{
    double fraction = 0;
    const auto dateTime = calendarDateTime(moment, m_timeZone, &fraction);
    if (!dateTime) return std::nullopt;
    return calendarSeconds(dateTime->addDays(days), fraction);
}
