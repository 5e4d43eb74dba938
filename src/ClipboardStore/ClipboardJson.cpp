#include "ClipboardStore/ClipboardJson.h"
#include "Base/JsonQuickWrite.h"

#include <cctype>
#include <chrono>
#include <deque>
#include <future>
#include <string_view>
#include <utility>

namespace ClipboardJson {
namespace {

namespace ch = std::chrono;

// Sets `*error` (when asked for) and gives nothing.
template <typename T>
std::optional<T> failWith(QString* error, const QString& message)
{
    if (error) *error = message;
    return std::nullopt;
}

QString keyName(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

// Reads the members of one object, remembering the first failure.
class Fields {
public:
    Fields(const Json& object, QString* error) : m_object(object), m_error(error)
    {
        if (!object.is_object()) fail(QStringLiteral("不是一个对象"));
    }

    bool failed() const { return m_failed; }

    // A required member: missing and null fail. Nullptr after a failure.
    const Json* required(std::string_view key)
    {
        if (m_failed) return nullptr;
        const Json* value = JsonField::member(m_object, key);
        if (!value) return failKey(key, QStringLiteral("缺失"));
        if (value->is_null()) return failKey(key, QStringLiteral("为空值"));
        return value;
    }
    // An optional member: missing and null give nullptr without failing.
    const Json* optional(std::string_view key)
    {
        if (m_failed) return nullptr;
        const Json* value = JsonField::member(m_object, key);
        return value && !value->is_null() ? value : nullptr;
    }

    const Json* failKey(std::string_view key, const QString& what)
    {
        return fail(QStringLiteral("“%1”%2").arg(keyName(key), what));
    }
    const Json* fail(const QString& message)
    {
        if (!m_failed && m_error) *m_error = message;
        m_failed = true;
        return nullptr;
    }

    // Typed readers: `required` decides whether absence fails. They return whether the member was
    // read (or legitimately absent) and fill `out` when it was present.
    template <typename T, typename Convert>
    bool read(std::string_view key, bool isRequired, std::optional<T>& out, Convert convert)
    {
        const Json* value = isRequired ? required(key) : optional(key);
        if (!value) return !m_failed;
        std::optional<T> converted = convert(*value);
        if (!converted) {
            failKey(key, QStringLiteral("格式不对"));
            return false;
        }
        out = std::move(converted);
        return true;
    }
    template <typename T, typename Convert>
    bool read(std::string_view key, bool isRequired, BoxedOptional<T>& out, Convert convert)
    {
        std::optional<T> value;
        if (!read(key, isRequired, value, convert)) return false;
        if (value) out = std::move(value);
        return true;
    }

private:
    const Json& m_object;
    QString* m_error;
    bool m_failed = false;
};

std::optional<QString> asString(const Json& v) { return JsonField::asString(&v).value; }
// A string read as asString reads it, straight into the compact form (no UTF-16 copy first).
std::optional<CompactText> asCompactText(const Json& v)
{
    if (!v.is_string()) return std::nullopt;
    const std::string& utf8 = v.get_ref<const std::string&>();
    return CompactText::fromUtf8(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}
std::optional<bool> asBool(const Json& v) { return JsonField::asBoolean(&v).value; }
std::optional<std::int64_t> asInteger(const Json& v) { return JsonField::asInteger(&v).value; }
std::optional<QUuid> asUUID(const Json& v)
{
    const auto text = asString(v);
    return text ? uuidFromText(*text) : std::nullopt;
}
std::optional<WallTime> asDate(const Json& v)
{
    const auto text = asString(v);
    return text ? dateFromText(*text) : std::nullopt;
}
std::optional<QUrl> asURL(const Json& v)
{
    const auto text = asString(v);
    if (!text || text->isEmpty()) return std::nullopt;
    QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}
std::optional<QList<QUrl>> asURLList(const Json& v)
{
    if (!v.is_array()) return std::nullopt;
    QList<QUrl> list;
    for (const Json& element : v) {
        auto url = asURL(element);
        if (!url) return std::nullopt;
        list.append(*url);
    }
    return list;
}
std::optional<std::map<QString, QString>> asStringMap(const Json& v)
{
    if (!v.is_object()) return std::nullopt;
    std::map<QString, QString> map;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it.value().is_string()) return std::nullopt;
        map[QString::fromStdString(it.key())] = it.value().get<QString>();
    }
    return map;
}

int digitsAt(const QString& s, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

QByteArray dumpCompact(const Json& value)
{
    // Strings come from QString, whose UTF-8 is always well formed; a broken one is replaced
    // rather than failing the save.
    return JsonIO::dumpReplacing(value);
}

}  // namespace

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> uuidFromText(const QString& text)
{
    if (text.size() != 36) return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-')) return std::nullopt;
        } else if (!isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0)) {
            return std::nullopt;
        }
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")) return std::nullopt;
    return id;
}

QString dateText(WallTime date)
{
    const auto whole = ch::floor<ch::seconds>(date);
    const auto day = ch::floor<ch::days>(whole);
    const ch::year_month_day ymd{day};
    const ch::hh_mm_ss<ch::seconds> time{whole - day};
    return QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                             int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count()));
}

std::optional<WallTime> dateFromText(const QString& text)
{
    // yyyy-MM-ddTHH:mm:ssZ
    if (text.size() != 20 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(10) != QLatin1Char('T')
        || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':') || text.at(19) != QLatin1Char('Z'))
        return std::nullopt;
    const int y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    const int h = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    const ch::year_month_day ymd{ch::year(y), ch::month(unsigned(mo)), ch::day(unsigned(d))};
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    const auto t = ch::sys_days(ymd) + ch::hours(h) + ch::minutes(mi) + ch::seconds(s);
    return ch::time_point_cast<WallTime::duration>(t);
}

Json encode(SyncPlatform platform) { return platform.rawValue(); }

SyncPlatform decodeSyncPlatform(const Json& value)
{
    return SyncPlatform::fromLenientText(value.is_string() ? value.get<QString>() : QString());
}

Json encode(const SharedFileEntry& entry)
{
    Json j = Json::object();
    j["index"] = entry.index;
    j["relativePath"] = entry.relativePath;
    j["isDirectory"] = entry.isDirectory;
    j["size"] = entry.size;
    j["modifiedMs"] = entry.modifiedMs;
    return j;
}

std::optional<SharedFileEntry> decodeSharedFileEntry(const Json& value, QString* error)
{
    Fields f(value, error);
    std::optional<std::int64_t> index, size, modifiedMs;
    std::optional<QString> relativePath;
    std::optional<bool> isDirectory;
    f.read("index", true, index, asInteger);
    f.read("relativePath", true, relativePath, asString);
    f.read("isDirectory", true, isDirectory, asBool);
    f.read("size", true, size, asInteger);
    f.read("modifiedMs", true, modifiedMs, asInteger);
    if (f.failed()) return std::nullopt;
    return SharedFileEntry{*index, *relativePath, *isDirectory, *size, *modifiedMs};
}

Json encode(const RemoteFileInfo& info)
{
    Json j = Json::object();
    j["transferID"] = uuidText(info.transferID);
    j["originDeviceID"] = info.originDeviceID;
    j["originDeviceName"] = info.originDeviceName;
    j["totalBytes"] = info.totalBytes;
    Json entries = Json::array();
    for (const SharedFileEntry& entry : info.entries) entries.push_back(encode(entry));
    j["entries"] = std::move(entries);
    return j;
}

std::optional<RemoteFileInfo> decodeRemoteFileInfo(const Json& value, QString* error)
{
    Fields f(value, error);
    std::optional<QUuid> transferID;
    std::optional<QString> originDeviceID, originDeviceName;
    std::optional<std::int64_t> totalBytes;
    f.read("transferID", true, transferID, asUUID);
    f.read("originDeviceID", true, originDeviceID, asString);
    f.read("originDeviceName", true, originDeviceName, asString);
    f.read("totalBytes", true, totalBytes, asInteger);
    const Json* entriesValue = f.required("entries");
    if (f.failed()) return std::nullopt;
    if (!entriesValue->is_array()) return f.failKey("entries", QStringLiteral("格式不对")), std::nullopt;
    RemoteFileInfo info{*transferID, *originDeviceID, *originDeviceName, *totalBytes, {}};
    int n = 0;
    for (const Json& element : *entriesValue) {
        QString entryError;
        auto entry = decodeSharedFileEntry(element, &entryError);
        if (!entry) return failWith<RemoteFileInfo>(error, QStringLiteral("entries 第 %1 项：%2").arg(n + 1).arg(entryError));
        info.entries.push_back(std::move(*entry));
        ++n;
    }
    return info;
}

Json encode(const ClipboardItem& item)
{
    Json j = Json::object();
    j["id"] = uuidText(item.id);
    j["kind"] = ClipboardItem::rawValue(item.kind);
    if (item.text) j["text"] = item.text->toUtf8().toStdString();
    if (item.imageText) j["imageText"] = *item.imageText;
    Json extras = Json::object();
    for (const auto& [type, name] : item.extraFiles) extras[type.toStdString()] = name;
    j["extraFiles"] = std::move(extras);
    if (item.imageFile) j["imageFile"] = *item.imageFile;
    if (item.imageWidth) j["imageWidth"] = *item.imageWidth;
    if (item.imageHeight) j["imageHeight"] = *item.imageHeight;
    if (item.fileURLs) {
        Json urls = Json::array();
        for (const QUrl& url : *item.fileURLs) urls.push_back(url.toString(QUrl::FullyEncoded));
        j["fileURLs"] = std::move(urls);
    }
    j["fingerprint"] = item.fingerprint.toString();
    if (item.tiffFingerprint) j["tiffFingerprint"] = *item.tiffFingerprint;
    j["created"] = dateText(item.created);
    j["lastUsed"] = dateText(item.lastUsed);
    j["pinned"] = item.pinned;
    if (item.sourceApp) j["sourceApp"] = *item.sourceApp;
    if (item.note) j["note"] = *item.note;
    if (item.noteColor) j["noteColor"] = item.noteColor->rawValue();
    if (item.masked) j["masked"] = *item.masked;
    if (item.groupID) j["groupID"] = uuidText(*item.groupID);
    if (item.manualOrder) j["manualOrder"] = *item.manualOrder;
    if (item.lastPasted) j["lastPasted"] = dateText(*item.lastPasted);
    if (item.sourceDeviceID) j["sourceDeviceID"] = *item.sourceDeviceID;
    if (item.sourceDeviceName) j["sourceDeviceName"] = *item.sourceDeviceName;
    if (item.sourcePlatform) j["sourcePlatform"] = encode(*item.sourcePlatform);
    if (item.remoteFiles) j["remoteFiles"] = encode(*item.remoteFiles);
    return j;
}

std::optional<ClipboardItem> decodeItem(const Json& value, QString* error)
{
    Fields f(value, error);
    ClipboardItem item;
    std::optional<QUuid> id;
    std::optional<ClipboardItem::Kind> kind;
    std::optional<std::map<QString, QString>> extraFiles;
    std::optional<QString> fingerprint;
    std::optional<WallTime> created, lastUsed;
    std::optional<bool> pinned;

    f.read("id", true, id, asUUID);
    f.read("kind", true, kind, [](const Json& v) {
        const auto text = asString(v);
        return text ? ClipboardItem::kindFromRawValue(*text) : std::nullopt;
    });
    f.read("text", false, item.text, asCompactText);
    f.read("imageText", false, item.imageText, asString);
    f.read("extraFiles", true, extraFiles, asStringMap);
    f.read("imageFile", false, item.imageFile, asString);
    f.read("imageWidth", false, item.imageWidth, asInteger);
    f.read("imageHeight", false, item.imageHeight, asInteger);
    f.read("fileURLs", false, item.fileURLs, asURLList);
    f.read("fingerprint", true, fingerprint, asString);
    f.read("tiffFingerprint", false, item.tiffFingerprint, asString);
    f.read("created", true, created, asDate);
    f.read("lastUsed", true, lastUsed, asDate);
    f.read("pinned", true, pinned, asBool);
    f.read("sourceApp", false, item.sourceApp, asString);
    f.read("note", false, item.note, asString);
    f.read("noteColor", false, item.noteColor, [](const Json& v) {
        const auto text = asString(v);
        return text ? ClipboardNoteColor::fromRawValue(*text) : std::nullopt;
    });
    f.read("masked", false, item.masked, asBool);
    f.read("groupID", false, item.groupID, asUUID);
    f.read("manualOrder", false, item.manualOrder, asInteger);
    f.read("lastPasted", false, item.lastPasted, asDate);
    f.read("sourceDeviceID", false, item.sourceDeviceID, asString);
    f.read("sourceDeviceName", false, item.sourceDeviceName, asString);
    f.read("sourcePlatform", false, item.sourcePlatform,
           [](const Json& v) { return std::optional<SyncPlatform>(decodeSyncPlatform(v)); });
    if (const Json* manifest = f.optional("remoteFiles")) {
        QString manifestError;
        item.remoteFiles = decodeRemoteFileInfo(*manifest, &manifestError);
        if (!item.remoteFiles) f.failKey("remoteFiles", QStringLiteral("格式不对（%1）").arg(manifestError));
    }
    if (f.failed()) return std::nullopt;

    item.id = *id;
    item.kind = *kind;
    item.extraFiles = std::move(*extraFiles);
    item.fingerprint = std::move(*fingerprint);
    item.created = *created;
    item.lastUsed = *lastUsed;
    item.pinned = *pinned;
    return item;
}

Json encode(const ClipboardGroup& group)
{
    Json j = Json::object();
    j["id"] = uuidText(group.id);
    j["name"] = group.name;
    return j;
}

std::optional<ClipboardGroup> decodeGroup(const Json& value, QString* error)
{
    Fields f(value, error);
    std::optional<QUuid> id;
    std::optional<QString> name;
    f.read("id", true, id, asUUID);
    f.read("name", true, name, asString);
    if (f.failed()) return std::nullopt;
    return ClipboardGroup{*id, *name};
}

QByteArray encodeItems(const std::vector<ClipboardItem>& items)
{
    QByteArray file;
    encodeItems(items, [&file](const QByteArray& piece) {
        file.append(piece);
        return true;
    });
    return file;
}

bool encodeItems(const std::vector<ClipboardItem>& items, const std::function<bool(const QByteArray& piece)>& put)
{
    // The compact form of an array is its elements' compact forms between brackets, joined by commas.
    // The next runs of elements are encoded on threads of their own while one is handed on (written),
    // so that a large history keeps two cores busy. A run is one large element or as many small ones
    // as come to about 256 KB (a thread for each small element costs more than encoding it); a few
    // runs' JSON are held at most.
    static const QByteArray open("["), comma(","), close("]");
    constexpr std::size_t ahead = 2;
    constexpr qsizetype runBytes = 256 * 1024;
    if (!put(open)) return false;
    // About what an element's JSON takes: its texts and a record's fixed fields.
    const auto roughBytes = [](const ClipboardItem& item) {
        qsizetype bytes = 512;
        if (item.text) bytes += item.text->size();
        if (item.imageText) bytes += item.imageText->size();
        if (item.note) bytes += item.note->size();
        if (item.fileURLs) bytes += 256 * item.fileURLs->size();
        return bytes;
    };
    const auto encodeRun = [&items](std::size_t begin, std::size_t end) {
        QByteArray run;
        for (std::size_t i = begin; i < end; ++i) {
            if (i > begin) run.append(comma);
            run.append(dumpCompact(encode(items[i])));
        }
        return run;
    };
    std::deque<std::future<QByteArray>> encoding;
    std::size_t started = 0;
    const auto startMore = [&] {
        while (started < items.size() && encoding.size() < ahead) {
            const std::size_t begin = started;
            qsizetype bytes = 0;
            do bytes += roughBytes(items[started++]);
            while (started < items.size() && bytes + roughBytes(items[started]) <= runBytes);
            encoding.push_back(std::async(std::launch::async, encodeRun, begin, started));
        }
    };
    startMore();
    for (bool first = true; !encoding.empty(); first = false) {
        const QByteArray run = encoding.front().get();
        encoding.pop_front();
        startMore();
        if ((!first && !put(comma)) || !put(run)) return false;  // the futures wait for their threads as they go
    }
    return put(close);
}

QByteArray encodeGroups(const std::vector<ClipboardGroup>& groups)
{
    Json array = Json::array();
    for (const ClipboardGroup& group : groups) array.push_back(encode(group));
    return dumpCompact(array);
}

namespace {

// Reads the list element by element; `strict` stops decoding at the first element that fails.
template <typename T, typename Decode>
std::optional<ListReading<T>> readList(const QByteArray& data, QString* error, bool strict, Decode decode)
{
    ListReading<T> reading;
    std::int64_t n = 0;
    const JsonIO::ElementsResult result = JsonIO::parseElements(
        std::string_view(data.constData(), std::size_t(data.size())), [&](Json& element) {
            ++n;
            if (strict && reading.skippedCount > 0) return;
            QString elementError;
            std::optional<T> value = decode(element, &elementError);
            if (value) {
                reading.values.push_back(std::move(*value));
                return;
            }
            if (reading.skipped.size() < ListReading<T>::maxSkippedDescribed)
                reading.skipped.append(QStringLiteral("第 %1 项：%2").arg(n).arg(elementError));
            ++reading.skippedCount;
        });
    if (result == JsonIO::ElementsResult::notJson) return failWith<ListReading<T>>(error, QStringLiteral("不是有效的 JSON"));
    if (result == JsonIO::ElementsResult::notArray) return failWith<ListReading<T>>(error, QStringLiteral("不是一个列表"));
    return reading;
}

template <typename T, typename Decode>
std::optional<std::vector<T>> decodeArray(const QByteArray& data, QString* error, Decode decode)
{
    std::optional<ListReading<T>> reading = readList<T>(data, error, true, decode);
    if (!reading) return std::nullopt;
    if (reading->skippedCount > 0) return failWith<std::vector<T>>(error, reading->skipped.value(0));
    return std::move(reading->values);
}

std::optional<ClipboardItem> decodeOneItem(const Json& v, QString* e) { return decodeItem(v, e); }
std::optional<ClipboardGroup> decodeOneGroup(const Json& v, QString* e) { return decodeGroup(v, e); }

}  // namespace

std::optional<ListReading<ClipboardItem>> readItems(const QByteArray& data, QString* error)
{
    return readList<ClipboardItem>(data, error, false, decodeOneItem);
}

std::optional<ListReading<ClipboardGroup>> readGroups(const QByteArray& data, QString* error)
{
    return readList<ClipboardGroup>(data, error, false, decodeOneGroup);
}

std::optional<std::vector<ClipboardItem>> decodeItems(const QByteArray& data, QString* error)
{
    return decodeArray<ClipboardItem>(data, error, decodeOneItem);
}

std::optional<std::vector<ClipboardGroup>> decodeGroups(const QByteArray& data, QString* error)
{
    return decodeArray<ClipboardGroup>(data, error, decodeOneGroup);
}

}  // namespace ClipboardJson
