#include "Shared/Config/PointerSpeed.h"

#include "Shared/Localization.h"

#include <QRegularExpression>

#include <cmath>

namespace PointerSpeed {

int nearestStep(double value)
{
    int best = 0;
    for (int i = 1; i < int(steps.size()); ++i)
        if (std::abs(steps[i] - value) < std::abs(steps[best] - value)) best = i;
    return best;
}

QString describe(double speed)
{
    static const QRegularExpression trailingZeros(QStringLiteral("0+$"));
    static const QRegularExpression trailingPoint(QStringLiteral("\\.$"));
    QString number = QString::asprintf("%.3f", speed);
    number.remove(trailingZeros);
    number.remove(trailingPoint);
    return L("%@ 倍", number);
}

}  // namespace PointerSpeed
