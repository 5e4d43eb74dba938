#include "Shared/Config/PerformanceRefreshInterval.h"

#include "Shared/Localization.h"

int PerformanceRefreshInterval::rawValue() const
{
    switch (m_case) {
    case twoSeconds: return 2;
    case tenSeconds: return 10;
    case fiveSeconds: break;
    }
    return 5;
}

std::optional<PerformanceRefreshInterval> PerformanceRefreshInterval::fromRawValue(long long seconds)
{
    for (Case c : allCases)
        if (PerformanceRefreshInterval(c).rawValue() == seconds) return PerformanceRefreshInterval(c);
    return std::nullopt;
}

QString PerformanceRefreshInterval::title() const
{
    switch (m_case) {
    case twoSeconds: return L("每 2 秒");
    case tenSeconds: return L("每 10 秒");
    case fiveSeconds: break;
    }
    return L("每 5 秒");
}
