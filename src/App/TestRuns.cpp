#include "App/TestRuns.h"

#include "App/ProcessArguments.h"

bool GuideTest::isRequested(const QStringList& arguments) { return arguments.contains(switchName); }
bool GuideTest::isRequested() { return isRequested(ProcessArguments::current()); }
