#include "Shared/ByteCountFormat.h"

#include "Shared/Localization.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

QString ByteCountFormat::file(qint64 bytes)
{
    if (bytes < 1000) return L("%ld 字节", std::max<qint64>(bytes, 0));
    if (bytes < 999'500) return QString::number(std::llround(double(bytes) / 1e3)) + QStringLiteral(" KB");
    static const char* const units[] = {"MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1e6;
    int unit = 0;
    while (value >= 999.95 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QString::fromLatin1(units[unit]);
}

QString ByteCountFormat::binary(qint64 bytes)
{
    constexpr double kilo = 1024.0;
    if (bytes < 1024) return L("%ld 字节", std::max<qint64>(bytes, 0));
    if (double(bytes) < 999.5 * kilo) return QString::number(std::llround(double(bytes) / kilo)) + QStringLiteral(" KB");
    static const char* const units[] = {"MB", "GB", "TB", "PB"};
    double value = double(bytes) / (kilo * kilo);
    int unit = 0;
    while (value >= 999.95 && unit < 3) {
        value /= kilo;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QString::fromLatin1(units[unit]);
}

QString ByteCountFormat::memory(qint64 bytes)
{
    constexpr double megabyte = 1024.0 * 1024.0;
    const QLocale locale;
    const double megabytes = double(std::max<qint64>(bytes, 0)) / megabyte;
    if (std::llround(megabytes) < 1024) return locale.toString(std::llround(megabytes)) + QStringLiteral(" MB");
    const double gigabytes = std::round(megabytes / 1024.0 * 10.0) / 10.0;
    const bool whole = gigabytes == std::floor(gigabytes);
    return (whole ? locale.toString(static_cast<qlonglong>(gigabytes)) : locale.toString(gigabytes, 'f', 1))
           + QStringLiteral(" GB");
}
