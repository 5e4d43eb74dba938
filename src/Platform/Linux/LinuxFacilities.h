#pragma once

#include <QStringList>

#include <memory>

class SimDesktop;
class SystemPermissions;
class Workspace;

// This machine's workspace: the simulated desktop's applications (the program itself in front),
// with addresses opened by the desktop's URL handlers.
std::unique_ptr<Workspace> makeLinuxWorkspace(std::shared_ptr<SimDesktop> desktop);
// The same with installed applications read from the desktop entries of these data folders.
std::unique_ptr<Workspace> makeLinuxWorkspace(std::shared_ptr<SimDesktop> desktop, const QStringList& dataFolders);
// This machine's permissions: what Linux does not guard answers granted.
std::unique_ptr<SystemPermissions> makeLinuxPermissions();
