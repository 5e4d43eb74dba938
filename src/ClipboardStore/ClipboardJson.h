#pragma once

#include "Base/Json.h"
#include "Base/Scheduler.h"
#include "ClipboardStore/ClipboardGroup.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardStore/SyncPlatform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The JSON forms of the history records: the history and groups files, and the sharing records
// that items carry (which the sharing protocol writes and reads the same way).
//
// Writing: keys in declaration order, compact, optional fields left out (never null), UUIDs in
// upper-case canonical form, dates as "yyyy-MM-ddTHH:mm:ssZ" in UTC (fractions dropped), file URLs
// in their encoded absolute form. Reading: required keys must be present and well formed; optional
// keys may be missing or null but are never ill-formed; unknown keys are ignored. A failed reading
// describes what failed in `error` (when given).
namespace ClipboardJson {

// 36 characters, hyphenated, upper case.
QString uuidText(const QUuid& id);
// Exactly the hyphenated form, in either letter case (no braces, no other forms).
std::optional<QUuid> uuidFromText(const QString& text);

QString dateText(WallTime date);
// Only "yyyy-MM-ddTHH:mm:ssZ": fractions, offsets and numbers do not read.
std::optional<WallTime> dateFromText(const QString& text);

Json encode(SyncPlatform platform);
// Never fails: anything but "macos" or "windows" in any letter case is `other`.
SyncPlatform decodeSyncPlatform(const Json& value);

Json encode(const SharedFileEntry& entry);
std::optional<SharedFileEntry> decodeSharedFileEntry(const Json& value, QString* error = nullptr);
Json encode(const RemoteFileInfo& info);
std::optional<RemoteFileInfo> decodeRemoteFileInfo(const Json& value, QString* error = nullptr);

Json encode(const ClipboardItem& item);
std::optional<ClipboardItem> decodeItem(const Json& value, QString* error = nullptr);
Json encode(const ClipboardGroup& group);
std::optional<ClipboardGroup> decodeGroup(const Json& value, QString* error = nullptr);

// A whole file: one compact array. Encoding never fails; text that UTF-8 cannot hold (an unpaired
// surrogate) is written with the replacement character.
QByteArray encodeItems(const std::vector<ClipboardItem>& items);
// The same bytes handed to `put` a piece at a time, each element as it is encoded, so that memory
// holds one element's JSON rather than the whole file's. Stops, returning false, once `put` does.
bool encodeItems(const std::vector<ClipboardItem>& items, const std::function<bool(const QByteArray& piece)>& put);
QByteArray encodeGroups(const std::vector<ClipboardGroup>& groups);
// One element that does not decode makes the whole file fail. The file is read one element at a
// time: memory holds the decoded records and one element's JSON, never the whole document's.
std::optional<std::vector<ClipboardItem>> decodeItems(const QByteArray& data, QString* error = nullptr);
std::optional<std::vector<ClipboardGroup>> decodeGroups(const QByteArray& data, QString* error = nullptr);

// A lenient reading of a whole file: every element that decodes, in file order, and why the others
// did not ("第 n 项：…", the first `maxSkippedDescribed` of them; `skippedCount` counts them all).
template <typename T>
struct ListReading {
    static constexpr int maxSkippedDescribed = 20;
    std::vector<T> values;
    QStringList skipped;
    std::int64_t skippedCount = 0;
};
// Absent (with `error`) only when the file is not JSON or not a list.
std::optional<ListReading<ClipboardItem>> readItems(const QByteArray& data, QString* error = nullptr);
std::optional<ListReading<ClipboardGroup>> readGroups(const QByteArray& data, QString* error = nullptr);

}  // namespace ClipboardJson
