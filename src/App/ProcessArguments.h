#pragma once

#include <QStringList>

// The process's argument list, program path first, as main() received it. Set once by main()
// before anything reads it; tests set it to the case they drive. Main thread.
namespace ProcessArguments {

QStringList current();
void set(const QStringList& arguments);
// Whether `argument` is one of the arguments, as a whole and exactly.
bool contains(const QString& argument);

}  // namespace ProcessArguments
