#include "Shared/Config/KeyboardConfig.h"

#include "Shared/Config/ConfigJson.h"

KeyboardLayoutKind KeyboardConfig::layoutFor(const QString& deviceKey, std::int64_t vendorID) const
{
    if (const auto it = layouts.find(deviceKey); it != layouts.end()) return it->second;
    if (vendorID == 76 || vendorID == 1452) return KeyboardLayoutKind::mac;
    return layout;
}

Json KeyboardConfig::toJson() const
{
    Json o = Json::object();
    o["enabled"] = enabled;
    o["layout"] = layout.rawValue();
    o["ctrlAsCommand"] = ctrlAsCommand;
    o["textNavigation"] = textNavigation;
    o["systemShortcuts"] = systemShortcuts;
    o["finderShortcuts"] = finderShortcuts;
    ConfigJson::putIfPresent(o, "captureShortcut", captureShortcut);
    ConfigJson::putIfPresent(o, "captureTextShortcut", captureTextShortcut);
    o["layouts"] = ConfigJson::mapToJson(layouts, [](KeyboardLayoutKind k) { return Json(k.rawValue()); });
    o["autoDetectLayout"] = autoDetectLayout;
    o["excludedApps"] = ConfigJson::stringsToJson(excludedApps);
    return o;
}

KeyboardConfig KeyboardConfig::fromJson(const Json& o)
{
    KeyboardConfig c;
    if (!o.is_object()) return c;
    ConfigJson::read(o, "enabled", c.enabled);
    ConfigJson::readEnum(o, "layout", c.layout);
    ConfigJson::read(o, "ctrlAsCommand", c.ctrlAsCommand);
    ConfigJson::read(o, "textNavigation", c.textNavigation);
    ConfigJson::read(o, "systemShortcuts", c.systemShortcuts);
    ConfigJson::read(o, "finderShortcuts", c.finderShortcuts);
    if (const Json* v = JsonField::member(o, "captureShortcut")) c.captureShortcut = WinShortcut::fromJson(*v);
    if (const Json* v = JsonField::member(o, "captureTextShortcut")) c.captureTextShortcut = WinShortcut::fromJson(*v);
    ConfigJson::readMap(o, "layouts", c.layouts, [](const Json& v) -> std::optional<KeyboardLayoutKind> {
        const auto raw = JsonField::asString(&v);
        return raw.ok() ? KeyboardLayoutKind::fromRawValue(*raw.value) : std::nullopt;
    });
    ConfigJson::read(o, "autoDetectLayout", c.autoDetectLayout);
    ConfigJson::read(o, "excludedApps", c.excludedApps);
    return c;
}
