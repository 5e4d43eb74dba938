#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The command line of a desktop entry's Exec key, split by the desktop-entry quoting rules into a
// program and its arguments, with the field codes filled in. Nothing here goes through a shell:
// every file name stays one argument whatever characters it holds.
namespace DesktopExec {

struct Command {
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};

// What the field codes stand for.
struct Fields {
    QList<QUrl> urls;  // the documents (%f %F as paths of local files, %u %U as URLs)
    QString icon;  // %i gives "--icon" and this, when set
    QString name;  // %c
    QString entryPath;  // %k
};

// `exec` is the key's value as read (general escapes already undone). None when it does not follow
// the rules (an open quote, a quote inside a word, a shell quote or escape outside quotes, an
// unknown field code, a list code inside a word, no program) or when a %f/%F document is not a
// local file. `why` gets a short reason.
std::optional<Command> expand(const QString& exec, const Fields& fields, QString* why = nullptr);

// The program that a command really starts where it is a launcher of another: `env` (its options
// and NAME=VALUE assignments before the program) and `flatpak run` (the application's own command:
// its --command option, else the last part of its application ID, "org.gnome.Nautilus" →
// "nautilus"; `flatpakApp`, the entry's X-Flatpak key, names the application where the arguments
// do not tell it), with the arguments that follow it. Any other command is itself; a launcher whose
// program cannot be told keeps the launcher.
Command launched(const Command& command, const QString& flatpakApp = {});

}  // namespace DesktopExec
