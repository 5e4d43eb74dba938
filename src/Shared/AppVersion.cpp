#include "Shared/AppVersion.h"

#include "Shared/AppBundle.h"
#include "Shared/Localization.h"

QString AppVersion::display()
{
    const auto version = AppBundle::main().shortVersion();
    return version && !version->isEmpty() ? *version : L("开发版");
}
