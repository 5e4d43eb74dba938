#include "Shared/ByteCountFormat.h"

#include "Shared/Localization.h"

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
