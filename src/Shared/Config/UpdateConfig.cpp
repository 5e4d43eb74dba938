#include "Shared/Config/UpdateConfig.h"

#include "Shared/Config/ConfigJson.h"

Json UpdateConfig::toJson() const { return Json::object({{"automatic", automatic}}); }

UpdateConfig UpdateConfig::fromJson(const Json& o)
{
    UpdateConfig c;
    ConfigJson::read(o, "automatic", c.automatic);
    return c;
}
