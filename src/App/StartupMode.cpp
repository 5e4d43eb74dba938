#include "App/StartupMode.h"

#include "App/TestRuns.h"
#include "Extraction/ContentExtractor.h"
#include "Updates/HttpSession.h"

StartupMode startupMode(const QStringList& arguments)
{
    if (arguments.contains(ContentExtractor::workerSwitch)) return StartupMode::worker;
    if (ContentExtractor::helperRequest(arguments)) return StartupMode::helper;
    if (arguments.contains(HttpSession::transferSwitch)) return StartupMode::transfer;
    if (GuideTest::isRequested(arguments)) return StartupMode::guideTest;
    if (SelfTest::isRequested(arguments)) return StartupMode::selfTest;
    return StartupMode::normal;
}
