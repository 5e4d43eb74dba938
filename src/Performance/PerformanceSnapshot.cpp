#include "Performance/PerformanceSnapshot.h"

#include "Shared/Localization.h"

#include <cmath>
#include <cstdio>

namespace {

std::optional<double> metricValue(const PerformanceSnapshot& snapshot, PerformanceMetric metric)
{
    switch (metric.value()) {
    case PerformanceMetric::cpu: return snapshot.cpu;
    case PerformanceMetric::gpu: return snapshot.gpu;
    case PerformanceMetric::memory:
        if (!snapshot.memory) return std::nullopt;
        return snapshot.memory->share();
    case PerformanceMetric::temperature: return snapshot.temperature;
    }
    return std::nullopt;
}

}  // namespace

QString PerformanceSnapshot::text(PerformanceMetric metric, bool compact) const
{
    const std::optional<double> value = metricValue(*this, metric);
    if (value && std::isfinite(*value)) {
        // The C library's "%.0f": halves go to the even neighbour, as the system formatter does.
        char number[64];
        std::snprintf(number, sizeof number, "%.0f", *value);
        return QString::fromLatin1(number)
               + (metric == PerformanceMetric::temperature ? QStringLiteral("°C") : QStringLiteral("%"));
    }
    if (compact) return QStringLiteral("—");
    if (!sampledAt || (metric == PerformanceMetric::cpu && cpuPending)) return L("正在读取…");
    return L("暂不可用");
}

void PerformanceHistory::append(PerformanceSnapshot sample)
{
    if (samples.size() >= capacity) samples.erase(samples.begin(), samples.begin() + (samples.size() - capacity + 1));
    samples.push_back(std::move(sample));
}

std::vector<std::optional<double>> PerformanceHistory::values(PerformanceMetric metric) const
{
    std::vector<std::optional<double>> result;
    result.reserve(samples.size());
    for (const PerformanceSnapshot& sample : samples) result.push_back(metricValue(sample, metric));
    return result;
}
