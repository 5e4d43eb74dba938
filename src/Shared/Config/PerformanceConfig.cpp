#include "Shared/Config/PerformanceConfig.h"

#include "Shared/Config/ConfigJson.h"

PerformanceConfig::VisualSignature PerformanceConfig::visualSignature() const
{
    return VisualSignature{enabled, cpu, gpu, memory, temperature, menuBarStyle, combineProcessors};
}

std::vector<PerformanceMetric> PerformanceConfig::metrics() const
{
    std::vector<PerformanceMetric> list;
    if (cpu) list.push_back(PerformanceMetric::cpu);
    if (gpu) list.push_back(PerformanceMetric::gpu);
    if (memory) list.push_back(PerformanceMetric::memory);
    if (temperature) list.push_back(PerformanceMetric::temperature);
    return list;
}

Json PerformanceConfig::toJson() const
{
    Json o = Json::object();
    o["enabled"] = enabled;
    o["cpu"] = cpu;
    o["gpu"] = gpu;
    o["memory"] = memory;
    o["temperature"] = temperature;
    o["menuBarStyle"] = menuBarStyle.rawValue();
    o["combineProcessors"] = combineProcessors;
    o["refreshInterval"] = refreshInterval.rawValue();
    return o;
}

PerformanceConfig PerformanceConfig::fromJson(const Json& o)
{
    PerformanceConfig c;
    if (!o.is_object()) return c;
    ConfigJson::read(o, "enabled", c.enabled);
    ConfigJson::read(o, "cpu", c.cpu);
    ConfigJson::read(o, "gpu", c.gpu);
    ConfigJson::read(o, "memory", c.memory);
    ConfigJson::read(o, "temperature", c.temperature);
    ConfigJson::readEnum(o, "menuBarStyle", c.menuBarStyle);
    ConfigJson::read(o, "combineProcessors", c.combineProcessors);
    if (const auto seconds = JsonField::integer(o, "refreshInterval"); seconds.ok())
        if (const auto interval = PerformanceRefreshInterval::fromRawValue(*seconds.value)) c.refreshInterval = *interval;
    return c;
}
