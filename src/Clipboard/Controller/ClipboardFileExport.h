#pragma once

#include "Base/Scheduler.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct ClipboardItem;
class ClipboardStore;

// Turning history items into files: which files a set of items becomes, writing them into a
// folder without ever replacing a file that is there, and the one file a dragged row hands out.
// Nothing here throws or shows a message; callers word the outcome.
namespace ClipboardFileExport {

// One file to create: exactly one of `data` (bytes to write) and `sourceURL` (a file or folder to
// copy) is set. An empty `baseName` is written as "clipboard".
struct PlannedFile {
    QString baseName;
    QString fileExtension;
    std::optional<QByteArray> data;
    std::optional<QUrl> sourceURL;
};

struct SaveResult {
    QList<QUrl> savedURLs;  // in plan order
    int missingCount = 0;  // copies whose source no longer exists
    int failedCount = 0;  // writes or copies that failed
};

enum class DetectedTextKind { plain, table, html, svg, xml, json, shellScript, pythonScript, webLink };

QString defaultPrefix(DetectedTextKind kind);
QString fileExtension(DetectedTextKind kind);
// The name prefix of an exported image ("图片").
QString imagePrefix();

std::vector<PlannedFile> plan(const std::vector<ClipboardItem>& items, const ClipboardStore& store, bool merged,
                              const QString& separator, WallTime date);

// Creates the folder when needed and writes the plan into it. Every name is claimed atomically
// (a rename or link that refuses to replace, O_EXCL, mkdir), so a file that appears at a chosen
// name meanwhile is never replaced: the next number is taken instead. `fileMode` is the mode of
// written files.
SaveResult write(const std::vector<PlannedFile>& files, const QString& folder, int fileMode = 0644);

// The first of "name", "name (2)", "name (3)", … (with ".ext" when there is an extension) at which
// nothing exists in the folder; "clipboard" for an empty name.
QString uniqueDestination(const QString& folder, const QString& baseName, const QString& fileExtension);

// The file a dragged item hands out: a files item's first existing file itself, else the item's
// first planned file written into its own folder of the drag cache. Absent when nothing can be
// dragged or the cache is not private.
std::optional<QUrl> prepareDragURL(const ClipboardItem& item, const ClipboardStore& store, WallTime now);
// The drag cache ("TovraneClipboardDrag" in the user's private temporary folder); absent when there
// is no private folder.
std::optional<QString> dragCacheFolder();
// Removes the drag cache and everything in it, never following a link.
void cleanDragCache();

// "yyyy-MM-dd HHmmss" in the current time zone.
QString timestampString(WallTime date);

DetectedTextKind detectTextKind(const QString& text, bool isWebLink);
bool looksLikeTabTable(const QString& text);
QByteArray csvData(const QString& tabText);
QByteArray weblocData(const QString& urlText);
QString cleanFileName(const QString& name, int maxChars);
std::optional<QString> htmlTitle(const QString& html);
QString baseName(const QString& text, DetectedTextKind kind, const std::optional<QString>& note, WallTime date);

// The text split at line breaks (LF, VT, FF, CR, CR LF, U+0085, U+2028, U+2029), empty lines kept.
QStringList splitLines(const QString& text);

}  // namespace ClipboardFileExport
