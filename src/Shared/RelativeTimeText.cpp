#include "Shared/RelativeTimeText.h"

#include <unicode/unistr.h>

#include <cmath>

QString RelativeTimeText::ago(const icu::RelativeDateTimeFormatter* formatter, double minutes, bool numeric)
{
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_MINUTE;
    double amount = std::floor(minutes);
    if (minutes >= 60 * 24 * 365)
        unit = UDAT_REL_UNIT_YEAR, amount = std::floor(minutes / (60 * 24 * 365));
    else if (minutes >= 60 * 24 * 30)
        unit = UDAT_REL_UNIT_MONTH, amount = std::floor(minutes / (60 * 24 * 30));
    else if (minutes >= 60 * 24 * 7)
        unit = UDAT_REL_UNIT_WEEK, amount = std::floor(minutes / (60 * 24 * 7));
    else if (minutes >= 60 * 24)
        unit = UDAT_REL_UNIT_DAY, amount = std::floor(minutes / (60 * 24));
    else if (minutes >= 60)
        unit = UDAT_REL_UNIT_HOUR, amount = std::floor(minutes / 60);
    if (!formatter) return QString::number(amount);
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    if (numeric)
        formatter->formatNumeric(-amount, unit, result, status);
    else
        formatter->format(-amount, unit, result, status);
    if (U_FAILURE(status)) return QString::number(amount);
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}
