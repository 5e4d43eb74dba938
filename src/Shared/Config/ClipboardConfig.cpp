#include "Shared/Config/ClipboardConfig.h"

#include "Shared/Config/ConfigJson.h"

Json ClipboardConfig::toJson() const
{
    Json o = Json::object();
    o["enabled"] = enabled;
    o["maxItems"] = maxItems;
    o["maxDays"] = maxDays;
    o["recordImages"] = recordImages;
    o["keepDuplicates"] = keepDuplicates;
    o["pastePlainByDefault"] = pastePlainByDefault;
    o["clickToPaste"] = clickToPaste;
    o["keepPlaceOnPaste"] = keepPlaceOnPaste;
    o["openPinned"] = openPinned;
    o["restorePreview"] = restorePreview;
    ConfigJson::putIfPresent(o, "openShortcut", openShortcut);
    ConfigJson::putIfPresent(o, "pastePlainShortcut", pastePlainShortcut);
    o["excludedApps"] = ConfigJson::stringsToJson(excludedApps);
    o["batchSeparator"] = batchSeparator.rawValue();
    o["defaultOpenFilter"] = defaultOpenFilter;
    o["sync"] = sync.toJson();
    return o;
}

ClipboardConfig ClipboardConfig::fromJson(const Json& o)
{
    ClipboardConfig c;
    if (!o.is_object()) return c;
    ConfigJson::read(o, "enabled", c.enabled);
    ConfigJson::readClamped(o, "maxItems", c.maxItems, 10, 1000);
    ConfigJson::readClamped(o, "maxDays", c.maxDays, 0, 3650);
    ConfigJson::read(o, "recordImages", c.recordImages);
    ConfigJson::read(o, "keepDuplicates", c.keepDuplicates);
    ConfigJson::read(o, "pastePlainByDefault", c.pastePlainByDefault);
    ConfigJson::read(o, "clickToPaste", c.clickToPaste);
    ConfigJson::read(o, "keepPlaceOnPaste", c.keepPlaceOnPaste);
    ConfigJson::read(o, "openPinned", c.openPinned);
    ConfigJson::read(o, "restorePreview", c.restorePreview);
    if (const Json* v = JsonField::member(o, "openShortcut")) c.openShortcut = WinShortcut::fromJson(*v);
    if (const Json* v = JsonField::member(o, "pastePlainShortcut")) c.pastePlainShortcut = WinShortcut::fromJson(*v);
    ConfigJson::read(o, "excludedApps", c.excludedApps);
    ConfigJson::readEnum(o, "batchSeparator", c.batchSeparator);
    ConfigJson::read(o, "defaultOpenFilter", c.defaultOpenFilter);
    if (const Json* v = JsonField::member(o, "sync")) c.sync = ClipboardSyncConfig::fromJson(*v);
    return c;
}
