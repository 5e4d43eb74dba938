#include "Shared/Config/ClipboardSyncConfig.h"

#include "Shared/Config/ConfigJson.h"

Json ClipboardSyncConfig::toJson() const
{
    Json o = Json::object();
    o["enabled"] = enabled;
    o["deviceName"] = deviceName;
    o["syncText"] = syncText;
    o["syncImages"] = syncImages;
    o["syncFiles"] = syncFiles;
    o["autoWritePasteboard"] = autoWritePasteboard;
    o["notifyIncomingFiles"] = notifyIncomingFiles;
    o["allowPairingRequests"] = allowPairingRequests;
    o["autoDownloadFileLimitMB"] = autoDownloadFileLimitMB;
    o["maxCacheMB"] = maxCacheMB;
    o["listenPort"] = listenPort;
    o["manualPeers"] = ConfigJson::stringsToJson(manualPeers);
    o["deviceAutoWriteOverrides"] = ConfigJson::mapToJson(deviceAutoWriteOverrides, [](bool b) { return Json(b); });
    return o;
}

ClipboardSyncConfig ClipboardSyncConfig::fromJson(const Json& o)
{
    ClipboardSyncConfig c;
    if (!o.is_object()) return c;
    ConfigJson::read(o, "enabled", c.enabled);
    ConfigJson::read(o, "deviceName", c.deviceName);
    ConfigJson::read(o, "syncText", c.syncText);
    ConfigJson::read(o, "syncImages", c.syncImages);
    ConfigJson::read(o, "syncFiles", c.syncFiles);
    ConfigJson::read(o, "autoWritePasteboard", c.autoWritePasteboard);
    ConfigJson::read(o, "notifyIncomingFiles", c.notifyIncomingFiles);
    ConfigJson::read(o, "allowPairingRequests", c.allowPairingRequests);
    ConfigJson::readClamped(o, "autoDownloadFileLimitMB", c.autoDownloadFileLimitMB, 0, 500);
    ConfigJson::readClamped(o, "maxCacheMB", c.maxCacheMB, 128, 20480);
    ConfigJson::read(o, "listenPort", c.listenPort);
    ConfigJson::read(o, "manualPeers", c.manualPeers);
    ConfigJson::readMap(o, "deviceAutoWriteOverrides", c.deviceAutoWriteOverrides,
                        [](const Json& v) { return JsonField::asBoolean(&v).value; });
    return c;
}
