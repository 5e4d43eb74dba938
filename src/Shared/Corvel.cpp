#include "Shared/Corvel.h"

#include "Shared/Localization.h"

const QString& Corvel::title()
{
    static const QString localized = L("Corvel计划");
    return localized;
}

QColor Corvel::tint() { return QColor::fromRgbF(0.8f, 0.58f, 0.2f, 1.0f); }
