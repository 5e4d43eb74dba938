#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The switches the program accepts, checked before anything starts: asking for help or the
// version, or giving a switch the program does not know, ends the process at once with what it
// prints, so that no window, instance lock or data file is made.
namespace CommandLine {

struct Decision {
    enum class Action {
        run,  // start as the arguments ask
        help,  // print `text` to standard output, end with status 0
        version,  // print `text` to standard output, end with status 0
        refuse,  // print `text` to standard error, end with status 2
    };
    Action action = Action::run;
    QString text;

    int exitStatus() const { return action == Action::refuse ? 2 : 0; }
};

// What `arguments` (the program's path first) ask for. Arguments that are no switch (files,
// links) are left to the program; Qt's own switches (-platform, -style, …) are left to Qt.
// `version` is the running bundle's version, absent in a build outside a bundle.
Decision decide(const QStringList& arguments, const std::optional<QString>& version);

// The switches with what each does, as --help prints them.
QString helpText();

}  // namespace CommandLine
