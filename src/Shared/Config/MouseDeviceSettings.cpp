#include "Shared/Config/MouseDeviceSettings.h"

#include "Shared/Config/ConfigJson.h"

Json MouseDeviceSettings::toJson() const
{
    Json o = Json::object();
    o["linearPointer"] = linearPointer;
    ConfigJson::putIfPresent(o, "pointerSpeed", pointerSpeed);
    o["windowsScrollDirection"] = windowsScrollDirection;
    o["linearScroll"] = linearScroll;
    o["scrollLines"] = scrollLines;
    return o;
}

MouseDeviceSettings MouseDeviceSettings::fromJson(const Json& o)
{
    MouseDeviceSettings s;
    if (!o.is_object()) return s;
    ConfigJson::read(o, "linearPointer", s.linearPointer);
    ConfigJson::readClamped(o, "pointerSpeed", s.pointerSpeed, 0.25, 8.0);
    ConfigJson::read(o, "windowsScrollDirection", s.windowsScrollDirection);
    ConfigJson::read(o, "linearScroll", s.linearScroll);
    ConfigJson::readClamped(o, "scrollLines", s.scrollLines, 1, 20);
    return s;
}
