#include "Shared/Config/SideButtonSetting.h"

#include "Shared/Config/ConfigJson.h"

Json SideButtonSetting::toJson() const
{
    Json o = Json::object();
    o["action"] = action.rawValue();
    ConfigJson::putIfPresent(o, "shortcut", shortcut);
    return o;
}

std::optional<SideButtonSetting> SideButtonSetting::fromJson(const Json& value)
{
    if (!value.is_object()) return std::nullopt;
    const auto raw = JsonField::string(value, "action");
    const auto action = raw.ok() ? SideButtonAction::fromRawValue(*raw.value) : std::nullopt;
    if (!action) return std::nullopt;
    SideButtonSetting setting{*action, std::nullopt};
    if (const Json* s = JsonField::member(value, "shortcut"); s && !s->is_null()) {
        setting.shortcut = WinShortcut::fromJson(*s);
        if (!setting.shortcut) return std::nullopt;
    }
    return setting;
}
