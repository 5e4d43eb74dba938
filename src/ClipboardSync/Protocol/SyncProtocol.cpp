#include "ClipboardSync/Protocol/SyncProtocol.h"

#include "Base/Json.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"

#include <QByteArray>

namespace SyncProtocol {

std::optional<QUuid> parseUUID(const QString& text)
{
    QString t = text.trimmed();
    if (t.size() > 1 && t.startsWith(QLatin1Char('{')) && t.endsWith(QLatin1Char('}'))) t = t.mid(1, t.size() - 2);
    return ClipboardJson::uuidFromText(t);
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); }

QString manifestFingerprint(const std::vector<SharedFileEntry>& entries)
{
    QByteArray joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SharedFileEntry& e = entries[i];
        if (i > 0) joined.append('\n');
        joined.append(e.relativePath.toUtf8());
        joined.append(e.isDirectory ? "|d|" : "|f|");
        joined.append(QByteArray::number(qint64(e.size)));
        joined.append('|');
        joined.append(QByteArray::number(qint64(e.modifiedMs)));
    }
    return ClipboardStore::fingerprint({QByteArrayLiteral("remote-files"), joined});
}

Json encode(const SharedFileEntry& entry) { return ClipboardJson::encode(entry); }

SyncDecoded<SharedFileEntry> decodeSharedFileEntry(const Json& value)
{
    // The strict reading first (JSON integers only), then the store's own reading of the form.
    SyncJson::Reader r(value);
    r.int64("index");
    r.string("relativePath");
    r.boolean("isDirectory");
    r.int64("size");
    r.int64("modifiedMs");
    if (r.failed()) return r.error();
    QString error;
    std::optional<SharedFileEntry> entry = ClipboardJson::decodeSharedFileEntry(value, &error);
    if (!entry) return SyncJsonError{SyncJsonError::badValue, error.toStdString()};
    return *entry;
}

}  // namespace SyncProtocol
