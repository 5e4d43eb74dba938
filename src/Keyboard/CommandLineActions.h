#pragma once

#include "Keyboard/SystemCommand.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The program's commands as switches of its command line. Started with one, the program carries
// the command out once it runs; a later launch hands its arguments to the instance already
// running, which carries it out there. A desktop that keeps global keys to itself (Wayland) binds
// its keys to these command lines.
namespace CommandLineActions {

struct Action {
    QString switchName;  // "--clipboard-history"
    SystemCommand command;
    QString help;  // for --help, in English as the rest of it
};

// Every action, in the order --help lists them.
const std::vector<Action>& all();
// The command of the first action switch among `arguments` (the program's path first), or none.
std::optional<SystemCommand> find(const QStringList& arguments);
// The switch that runs `command`, or empty when none does.
QString switchFor(const SystemCommand& command);

}  // namespace CommandLineActions
