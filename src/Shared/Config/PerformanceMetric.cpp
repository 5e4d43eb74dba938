#include "Shared/Config/PerformanceMetric.h"

#include "Shared/Localization.h"

QString PerformanceMetric::title() const
{
    switch (m_case) {
    case cpu: return QStringLiteral("CPU");
    case gpu: return QStringLiteral("GPU");
    case memory: return L("内存");
    case temperature: return L("芯片温度");
    }
    return {};
}
