#include "FileSearch/Query/FileSearchOptions.h"

#include "Base/Json.h"

#include <QStringList>

#include <algorithm>
#include <string_view>

namespace {

using JsonField::Status;

Json boundsJson(const FileSearchBounds& bounds)
{
    Json object = Json::object();
    if (bounds.lower) object["lower"] = *bounds.lower;
    if (bounds.upper) object["upper"] = *bounds.upper;
    return object;
}

// Reads a bounds object stored under `key`: absent for a missing or null key, false for a wrong
// type anywhere in it.
bool readStoredBounds(const Json& value, std::string_view key, std::optional<FileSearchBounds>& out)
{
    const JsonField::Read<Json> object = JsonField::object(value, key);
    if (object.status == Status::missing || object.status == Status::null) return true;
    if (!object.ok()) return false;
    FileSearchBounds bounds;
    for (auto [name, bound] : {std::pair{"lower", &bounds.lower}, std::pair{"upper", &bounds.upper}}) {
        const JsonField::Read<double> number = JsonField::number(*object.value, name);
        if (number.status == Status::wrongType) return false;
        *bound = number.value;
    }
    out = bounds;
    return true;
}

// Reads a raw value stored under `key` into `out` (left as it is when missing or null).
template <typename Enum>
bool readStoredCase(const Json& value, std::string_view key, Enum& out)
{
    const JsonField::Read<QString> text = JsonField::string(value, key);
    if (text.status == Status::missing || text.status == Status::null) return true;
    if (!text.ok()) return false;
    const std::optional<Enum> decoded = Enum::fromRawValue(*text.value);
    if (!decoded) return false;
    out = *decoded;
    return true;
}

}  // namespace

bool FileSearchOptions::hasFilters() const
{
    return !kinds.empty() || modified != FileSearchModified::any || size != FileSearchSize::any;
}

bool FileSearchOptions::needsMetadata() const
{
    switch (order.value()) {
    case FileSearchOrder::newest:
    case FileSearchOrder::oldest:
    case FileSearchOrder::largest:
    case FileSearchOrder::smallest: return true;
    default: break;
    }
    return size != FileSearchSize::any || modified != FileSearchModified::any;
}

bool FileSearchOptions::accepts(const std::optional<FileSearchMetadata>& metadata, std::optional<double> since) const
{
    if (since && (!metadata || !(metadata->modified >= *since))) return false;
    if (modified == FileSearchModified::custom && dateBounds) {
        if (!metadata) return false;
        if (dateBounds->lower && metadata->modified < *dateBounds->lower) return false;
        if (dateBounds->upper && metadata->modified > *dateBounds->upper) return false;
    }
    if (size == FileSearchSize::any) return true;
    if (size == FileSearchSize::custom) {
        if (!sizeBounds) return true;
        if (!metadata || !metadata->size) return false;
        const double bytes = double(*metadata->size);
        if (sizeBounds->lower && bytes < *sizeBounds->lower) return false;
        if (sizeBounds->upper && bytes > *sizeBounds->upper) return false;
        return true;
    }
    if (!metadata || !metadata->size) return false;
    const FileSearchSize::ByteRange range = *size.byteRange();
    return *metadata->size >= range.lower && *metadata->size < range.upper;
}

bool FileSearchOptions::acceptsKind(const QString& path, bool isFolder) const
{
    if (kinds.empty()) return true;
    QString extension;
    bool extensionTaken = false;
    for (const FileSearchKind kind : kinds) {
        if (kind == FileSearchKind::any) return true;
        if (kind == FileSearchKind::folders) {
            if (isFolder) return true;
            continue;
        }
        if (isFolder) continue;
        if (!extensionTaken) {
            extension = FileSearchKind::pathExtension(path).toLower();
            extensionTaken = true;
        }
        if (kind.acceptsExtension(extension)) return true;
    }
    return false;
}

Json FileSearchOptions::toJson() const
{
    QStringList raw;
    for (const FileSearchKind kind : kinds) raw << kind.rawValue();
    std::sort(raw.begin(), raw.end());
    Json object = Json::object();
    object["kinds"] = Json::array();
    for (const QString& kind : raw) object["kinds"].push_back(kind);
    object["modified"] = modified.rawValue();
    object["size"] = size.rawValue();
    object["order"] = order.rawValue();
    if (modified == FileSearchModified::custom && dateBounds) object["dateBounds"] = boundsJson(*dateBounds);
    if (size == FileSearchSize::custom && sizeBounds) object["sizeBounds"] = boundsJson(*sizeBounds);
    return object;
}

std::optional<FileSearchOptions> FileSearchOptions::fromJson(const Json& value)
{
    if (!value.is_object()) return std::nullopt;
    FileSearchOptions options;

    FileSearchKind single = FileSearchKind::any;
    if (!readStoredCase(value, "kind", single)) return std::nullopt;
    const JsonField::Read<QStringList> list = JsonField::stringList(value, "kinds");
    if (list.status == Status::wrongType) return std::nullopt;
    if (list.ok()) {
        for (const QString& raw : *list.value) {
            const std::optional<FileSearchKind> kind = FileSearchKind::fromRawValue(raw);
            if (!kind) return std::nullopt;
            options.kinds.insert(*kind);
        }
    } else if (single != FileSearchKind::any) {
        options.kinds.insert(single);
    }
    options.kinds.erase(FileSearchKind::any);
    if (options.kinds.contains(FileSearchKind::folders)) options.kinds = {FileSearchKind::folders};

    if (!readStoredCase(value, "modified", options.modified) || !readStoredCase(value, "size", options.size)
        || !readStoredCase(value, "order", options.order))
        return std::nullopt;
    if (options.modified == FileSearchModified::custom && !readStoredBounds(value, "dateBounds", options.dateBounds))
        return std::nullopt;
    if (options.size == FileSearchSize::custom && !readStoredBounds(value, "sizeBounds", options.sizeBounds)) return std::nullopt;
    return options;
}
