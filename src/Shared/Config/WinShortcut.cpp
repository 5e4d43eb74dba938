#include "Shared/Config/WinShortcut.h"

#include "Shared/Config/ConfigJson.h"

Json WinShortcut::toJson() const
{
    return Json::object({{"keyCode", keyCode}, {"modifiers", modifiers}});
}

std::optional<WinShortcut> WinShortcut::fromJson(const Json& value)
{
    if (!value.is_object()) return std::nullopt;
    const auto keyCode = ConfigJson::asUInt16(JsonField::member(value, "keyCode"));
    const auto modifiers = JsonField::integer(value, "modifiers");
    if (!keyCode || !modifiers.ok()) return std::nullopt;
    return WinShortcut{*keyCode, *modifiers.value};
}
