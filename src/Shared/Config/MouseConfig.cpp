#include "Shared/Config/MouseConfig.h"

#include "Shared/Config/ConfigJson.h"

Json MouseConfig::toJson() const
{
    Json o = Json::object();
    o["enabled"] = enabled;
    o["defaults"] = defaults.toJson();
    o["devices"] = ConfigJson::mapToJson(devices, [](const MouseDeviceSettings& s) { return s.toJson(); });
    o["backButton"] = backButton.toJson();
    o["forwardButton"] = forwardButton.toJson();
    o["ctrlWheelZoom"] = ctrlWheelZoom;
    ConfigJson::putIfPresent(o, "cursorScale", cursorScale);
    return o;
}

MouseConfig MouseConfig::fromJson(const Json& o)
{
    MouseConfig c;
    if (!o.is_object()) return c;
    ConfigJson::read(o, "enabled", c.enabled);
    if (const Json* v = JsonField::member(o, "defaults")) c.defaults = MouseDeviceSettings::fromJson(*v);
    ConfigJson::readMap(o, "devices", c.devices, [](const Json& v) -> std::optional<MouseDeviceSettings> {
        if (!v.is_object()) return std::nullopt;
        return MouseDeviceSettings::fromJson(v);
    });
    const Json* back = JsonField::member(o, "backButton");
    if (back)
        if (auto s = SideButtonSetting::fromJson(*back)) c.backButton = *s;
    if (const Json* v = JsonField::member(o, "forwardButton"))
        if (auto s = SideButtonSetting::fromJson(*v)) c.forwardButton = *s;
    if (!back) {
        const auto sideButtons = JsonField::boolean(o, LegacyKeys::sideButtons);
        if (sideButtons.ok() && !*sideButtons.value) {
            c.backButton = SideButtonSetting{SideButtonAction::none, std::nullopt};
            c.forwardButton = SideButtonSetting{SideButtonAction::none, std::nullopt};
        }
    }
    ConfigJson::read(o, "ctrlWheelZoom", c.ctrlWheelZoom);
    ConfigJson::readClamped(o, "cursorScale", c.cursorScale, 1.0, 4.0);
    return c;
}
