#include "App/ProcessArguments.h"

#include <QCoreApplication>

namespace {

QStringList& storedArguments()
{
    static QStringList arguments;
    return arguments;
}
bool& argumentsSet()
{
    static bool set = false;
    return set;
}

}  // namespace

QStringList ProcessArguments::current()
{
    if (argumentsSet()) return storedArguments();
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList{};
}

void ProcessArguments::set(const QStringList& arguments)
{
    storedArguments() = arguments;
    argumentsSet() = true;
}

bool ProcessArguments::contains(const QString& argument) { return current().contains(argument); }
