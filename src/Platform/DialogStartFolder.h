#pragma once

#include <QString>

#include <optional>

class QFileDialog;

// Where the program's file dialogs open, as the platform's panels do: the folder asked for when
// it exists, else the folder the last dialog was showing when the user confirmed it (remembered
// for the user across launches, in the program's user defaults), else the home folder; never the
// folder the program happens to run in. Main thread.
namespace DialogStartFolder {

// The user-defaults key of the remembered folder: the one the Mac's panels keep it under.
inline QString rememberedKey() { return QStringLiteral("NSNavLastRootDirectory"); }

QString resolve(const std::optional<QString>& asked);
// Opens `dialog` on resolve(asked) and remembers the folder it shows when the user confirms it.
void apply(QFileDialog& dialog, const std::optional<QString>& asked);

}  // namespace DialogStartFolder
