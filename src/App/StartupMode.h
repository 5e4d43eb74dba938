#pragma once

#include <QStringList>

// What a process started from the program's executable becomes, decided from its arguments.
enum class StartupMode {
    worker,  // the long-lived text-extraction worker
    helper,  // one extraction to standard output, then exit
    transfer,  // one network transfer of the updater, from standard input to standard output
    guideTest,  // the guided permission test
    selfTest,  // the built-in self-test
    normal,
};

StartupMode startupMode(const QStringList& arguments);
