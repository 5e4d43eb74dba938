#pragma once

#include "Base/JsonFwd.h"
#include "Shared/Config/SideButtonAction.h"
#include "Shared/Config/WinShortcut.h"

#include <optional>

// The configured behaviour of one mouse side button; `shortcut` is played for the action
// `shortcut`.
struct SideButtonSetting {
    SideButtonAction action = SideButtonAction::back;
    std::optional<WinShortcut> shortcut;

    bool operator==(const SideButtonSetting&) const = default;

    Json toJson() const;
    // Strict: a missing or unknown action, or a malformed shortcut, rejects the record.
    static std::optional<SideButtonSetting> fromJson(const Json& value);
};
