#pragma once

#include "Platform/SessionAbilities.h"
#include "Shared/Config/WinShortcut.h"

#include <QWidget>

#include <functional>
#include <optional>

class InfoRow;
class QLabel;

// Under a shortcut on a session that keeps global keys to the desktop (Wayland): what to enter
// in the desktop's own keyboard settings to run the program's command on those keys (on sway the
// `bindsym` line), selectable to copy.
class DesktopBindingRow : public QWidget {
    Q_OBJECT
public:
    // `keys` answers the keys to bind now (none: the user picks them); `actionSwitch` is the
    // command line's switch of the action.
    DesktopBindingRow(std::function<std::optional<WinShortcut>()> keys, QString actionSwitch, QWidget* parent = nullptr);
    // Whether rows like it belong on this session: its shortcuts are bound by the desktop.
    static bool wanted();
    // Follows the keys.
    void refresh();
    QString text() const;

private:
    std::function<std::optional<WinShortcut>()> m_keys;
    QString m_switch;
    QLabel* m_label = nullptr;
};

// The row that says the session does not offer `ability` and why ("Wayland 不让程序移动别的程序的
// 窗口"), or none where the session offers it.
InfoRow* sessionLimitRow(SessionAbilities::Ability ability, QWidget* parent = nullptr);
