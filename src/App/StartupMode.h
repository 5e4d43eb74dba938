#pragma once

#include <QStringList>

// What a process started from the program's executable becomes, decided from its arguments.
enum class StartupMode {
    worker,     // the long-lived text-extraction worker
    helper,     // one extraction to standard output, then exit
    guideTest,  // the guided permission test
    selfTest,   // the built-in self-test
    normal,
};

StartupMode startupMode(const QStringList& arguments);
