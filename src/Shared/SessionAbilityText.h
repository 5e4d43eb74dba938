#pragma once

#include "Platform/SessionAbilities.h"

#include <QString>

// The words in which the program tells the user what the session lets it do (the first-start
// notice, the log, the self-test's skip reasons, the settings that a session forbids).
namespace SessionAbilityText {

// "剪贴板历史", "窗口吸附", …
QString name(SessionAbilities::Ability ability);
// "可以" or "不可以".
QString verdict(const SessionAbilities::Row& row);
// How it works, or why not: "通过 data-control 记录每个程序的复制", "Wayland 不让程序移动别的程序的窗口".
QString detail(const SessionAbilities::Row& row);
// The reason a limited session gives for not offering `ability` (the detail of its row, or a
// general one where it has none); empty where the session allows it.
QString whyNot(const SessionAbilities& abilities, SessionAbilities::Ability ability);
// The session's name in the interface language: "Wayland（sway）".
QString sessionName(const SessionAbilities& abilities);
// Every row on one line for the log: "Wayland（sway）：剪贴板历史 可以（…）；窗口吸附 不可以（…）".
QString summaryLine(const SessionAbilities& abilities);

}  // namespace SessionAbilityText
