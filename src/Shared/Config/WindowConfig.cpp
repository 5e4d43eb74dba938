#include "Shared/Config/WindowConfig.h"

#include "Shared/Config/ConfigJson.h"

Json WindowConfig::toJson() const
{
    return Json::object({{"enabled", enabled}, {"dragToSnap", dragToSnap}, {"snapAssist", snapAssist}});
}

WindowConfig WindowConfig::fromJson(const Json& o)
{
    WindowConfig c;
    ConfigJson::read(o, "enabled", c.enabled);
    ConfigJson::read(o, "dragToSnap", c.dragToSnap);
    ConfigJson::read(o, "snapAssist", c.snapAssist);
    return c;
}
