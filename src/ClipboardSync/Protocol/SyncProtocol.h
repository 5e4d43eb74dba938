#pragma once

#include "Base/JsonFwd.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardSync/Protocol/SyncJson.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// Small helpers of the sharing protocol that belong to no one record.
namespace SyncProtocol {

// Trimmed, one pair of braces removed, then exactly the 8-4-4-4-12 form in either letter case.
std::optional<QUuid> parseUUID(const QString& text);

// The lower-case canonical text that messages carry for event and transfer identifiers.
QString uuidText(const QUuid& id);

// The fingerprint of a manifest: one "relativePath|d-or-f|size|modifiedMs" line per entry, joined by
// line feeds, hashed after "remote-files". The entries' `index` takes no part.
QString manifestFingerprint(const std::vector<SharedFileEntry>& entries);

// A manifest entry inside a message: the history store's JSON form, with integers that are JSON
// integers only.
Json encode(const SharedFileEntry& entry);
SyncDecoded<SharedFileEntry> decodeSharedFileEntry(const Json& value);

}  // namespace SyncProtocol
