#include "Shared/Config/CaptureConfig.h"

#include "Shared/Config/ConfigJson.h"

Json CaptureConfig::toJson() const { return Json::object({{"saveDirectory", saveDirectory}}); }

CaptureConfig CaptureConfig::fromJson(const Json& o)
{
    CaptureConfig c;
    ConfigJson::read(o, "saveDirectory", c.saveDirectory);
    return c;
}
