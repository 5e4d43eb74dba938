#include "App/StartupMode.h"

#include "App/TestRuns.h"
#include "Extraction/ContentExtractor.h"

StartupMode startupMode(const QStringList& arguments)
{
    if (arguments.contains(ContentExtractor::workerSwitch)) return StartupMode::worker;
    if (ContentExtractor::helperRequest(arguments)) return StartupMode::helper;
    if (GuideTest::isRequested(arguments)) return StartupMode::guideTest;
    if (SelfTest::isRequested(arguments)) return StartupMode::selfTest;
    return StartupMode::normal;
}
