#include "ClipboardStore/ClipboardHistoryJournal.h"

#include "Base/Json.h"
#include "Base/JsonQuickWrite.h"
#include "ClipboardStore/ClipboardJson.h"

#include <zlib.h>

#include <QHash>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace ClipboardHistoryJournal {
namespace {

constexpr int version = 1;
constexpr std::size_t frameHeader = 8;

struct UuidHash {
    std::size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
};

void putU32(QByteArray& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

std::uint32_t getU32(const char* p)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(std::uint8_t(p[i])) << (8 * i);
    return value;
}

QByteArray frame(const QByteArray& payload)
{
    QByteArray out;
    out.reserve(payload.size() + qsizetype(frameHeader));
    putU32(out, std::uint32_t(payload.size()));
    putU32(out, crc32(0, payload.constData(), std::size_t(payload.size())));
    out.append(payload);
    return out;
}

Json idList(const std::vector<QUuid>& ids)
{
    Json list = Json::array();
    for (const QUuid& id : ids) list.push_back(ClipboardJson::uuidText(id));
    return list;
}

std::optional<std::vector<QUuid>> readIdList(const Json& value)
{
    if (!value.is_array()) return std::nullopt;
    std::vector<QUuid> ids;
    ids.reserve(value.size());
    for (const Json& element : value) {
        if (!element.is_string()) return std::nullopt;
        const std::optional<QUuid> id = ClipboardJson::uuidFromText(QString::fromStdString(element.get<std::string>()));
        if (!id) return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

std::optional<Base> readHeader(const Json& value)
{
    if (!value.is_object() || !value.contains("journal") || value["journal"] != version || !value.contains("base"))
        return std::nullopt;
    const Json& base = value["base"];
    if (base.is_null()) return Base{};
    if (!base.is_object() || !base.contains("size") || !base.contains("crc") || !base["size"].is_number_integer()
        || !base["crc"].is_number_unsigned())
        return std::nullopt;
    const std::int64_t size = base["size"].get<std::int64_t>();
    const std::uint64_t crc = base["crc"].get<std::uint64_t>();
    if (size < 0 || crc > 0xFFFFFFFFu) return std::nullopt;
    return Base{true, size, std::uint32_t(crc)};
}

std::optional<Change> readChange(const Json& value, QString* error)
{
    if (!value.is_object()) {
        *error = QStringLiteral("记录不是对象");
        return std::nullopt;
    }
    Change change;
    if (value.contains("clear")) {
        if (!value["clear"].is_boolean()) {
            *error = QStringLiteral("clear 不是布尔值");
            return std::nullopt;
        }
        change.clear = value["clear"].get<bool>();
    }
    if (value.contains("removed")) {
        std::optional<std::vector<QUuid>> ids = readIdList(value["removed"]);
        if (!ids) {
            *error = QStringLiteral("removed 不是标识列表");
            return std::nullopt;
        }
        change.removed = std::move(*ids);
    }
    if (value.contains("order")) {
        std::optional<std::vector<QUuid>> ids = readIdList(value["order"]);
        if (!ids) {
            *error = QStringLiteral("order 不是标识列表");
            return std::nullopt;
        }
        change.order = std::move(*ids);
    }
    if (value.contains("put")) {
        const Json& put = value["put"];
        if (!put.is_array()) {
            *error = QStringLiteral("put 不是列表");
            return std::nullopt;
        }
        change.put.reserve(put.size());
        for (const Json& element : put) {
            QString itemError;
            std::optional<ClipboardItem> item = ClipboardJson::decodeItem(element, &itemError);
            if (!item) {
                *error = QStringLiteral("记录中的一项无法读取：") + itemError;
                return std::nullopt;
            }
            change.put.push_back(std::move(*item));
        }
    }
    return change;
}

// The sort key of a load: last use in whole seconds, as the files hold it.
std::int64_t secondsOf(const ClipboardItem& item)
{
    return std::chrono::floor<std::chrono::seconds>(item.lastUsed.time_since_epoch()).count();
}

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const char* data, std::size_t size)
{
    return std::uint32_t(::crc32_z(crc, reinterpret_cast<const Bytef*>(data), size));
}

Base Base::of(const std::optional<QByteArray>& bytes)
{
    if (!bytes) return Base{};
    return Base{true, std::int64_t(bytes->size()), crc32(0, bytes->constData(), std::size_t(bytes->size()))};
}

QByteArray encodeHeader(const Base& base)
{
    Json header = Json::object();
    header["journal"] = version;
    if (base.present) {
        Json file = Json::object();
        file["size"] = base.size;
        file["crc"] = std::uint64_t(base.crc);
        header["base"] = std::move(file);
    } else {
        header["base"] = nullptr;
    }
    return frame(JsonIO::dumpReplacing(header));
}

QByteArray encodeChange(const Change& change)
{
    Json record = Json::object();
    if (change.clear) record["clear"] = true;
    if (!change.removed.empty()) record["removed"] = idList(change.removed);
    if (change.order) record["order"] = idList(*change.order);
    QByteArray payload = JsonIO::dumpReplacing(record);
    if (!change.put.empty()) {
        // The items in the form of the history file, spliced in before the closing brace.
        payload.chop(1);
        if (payload.size() > 1) payload.append(',');
        payload.append("\"put\":");
        payload.append(ClipboardJson::encodeItems(change.put));
        payload.append('}');
    }
    return frame(payload);
}

Reading read(const QByteArray& bytes)
{
    Reading reading;
    const char* data = bytes.constData();
    const std::size_t size = std::size_t(bytes.size());
    std::size_t at = 0;
    bool first = true;
    while (at < size) {
        if (size - at < frameHeader) {
            reading.stopped = QStringLiteral("最后一条记录不完整（%1 字节）").arg(size - at);
            break;
        }
        const std::uint32_t length = getU32(data + at);
        const std::uint32_t crc = getU32(data + at + 4);
        if (size - at - frameHeader < length) {
            reading.stopped = QStringLiteral("最后一条记录不完整（应有 %1 字节，只有 %2）")
                                  .arg(length)
                                  .arg(size - at - frameHeader);
            break;
        }
        const char* payload = data + at + frameHeader;
        if (crc32(0, payload, length) != crc) {
            reading.stopped = QStringLiteral("第 %1 字节处的记录校验不符").arg(at);
            break;
        }
        const std::optional<Json> value = JsonIO::parse(std::string_view(payload, length));
        if (!value) {
            reading.stopped = QStringLiteral("第 %1 字节处的记录不是 JSON").arg(at);
            break;
        }
        if (first) {
            reading.base = readHeader(*value);
            if (!reading.base) {
                reading.stopped = QStringLiteral("开头不是剪贴板历史的变更记录");
                break;
            }
            first = false;
        } else {
            QString error;
            std::optional<Change> change = readChange(*value, &error);
            if (!change) {
                reading.stopped = QStringLiteral("第 %1 字节处的记录无法读取：%2").arg(at).arg(error);
                break;
            }
            reading.changes.push_back(std::move(*change));
        }
        at += frameHeader + length;
        reading.validLength = std::int64_t(at);
    }
    if (first && !reading.stopped) reading.stopped = QStringLiteral("文件是空的");
    return reading;
}

void apply(std::vector<ClipboardItem>& items, const Change& change)
{
    if (change.clear) items.clear();
    if (!change.removed.empty()) {
        const std::unordered_set<QUuid, UuidHash> removed(change.removed.begin(), change.removed.end());
        std::erase_if(items, [&](const ClipboardItem& item) { return removed.count(item.id) > 0; });
    }
    if (!change.put.empty()) {
        std::unordered_map<QUuid, std::size_t, UuidHash> at;
        at.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) at.emplace(items[i].id, i);
        for (const ClipboardItem& item : change.put) {
            const auto found = at.find(item.id);
            if (found != at.end()) {
                items[found->second] = item;
            } else {
                at.emplace(item.id, items.size());
                items.push_back(item);
            }
        }
    }
    if (change.order) {
        std::unordered_map<QUuid, std::size_t, UuidHash> place;
        place.reserve(change.order->size());
        for (std::size_t i = 0; i < change.order->size(); ++i) place.emplace((*change.order)[i], i);
        // Items the order does not name (none, when the journal is whole) go last, as they are.
        const auto rank = [&](const ClipboardItem& item) {
            const auto found = place.find(item.id);
            return found == place.end() ? place.size() : found->second;
        };
        std::stable_sort(items.begin(), items.end(),
                         [&](const ClipboardItem& a, const ClipboardItem& b) { return rank(a) < rank(b); });
    } else {
        std::stable_sort(items.begin(), items.end(),
                         [](const ClipboardItem& a, const ClipboardItem& b) { return secondsOf(a) > secondsOf(b); });
    }
}

std::optional<Change> diff(const std::vector<ClipboardItem>& from, const std::vector<ClipboardItem>& to)
{
    Change change;
    std::unordered_map<QUuid, const ClipboardItem*, UuidHash> before;
    before.reserve(from.size());
    for (const ClipboardItem& item : from) before.emplace(item.id, &item);
    std::unordered_set<QUuid, UuidHash> kept;
    kept.reserve(to.size());
    for (const ClipboardItem& item : to) {
        kept.insert(item.id);
        const auto found = before.find(item.id);
        if (found == before.end() || !(*found->second == item)) change.put.push_back(item);
    }
    if (to.empty() && !from.empty()) {
        change.clear = true;
    } else {
        for (const ClipboardItem& item : from)
            if (!kept.count(item.id)) change.removed.push_back(item.id);
    }
    if (change.put.empty() && change.removed.empty() && !change.clear) {
        // Nothing added, changed or removed; only the order can differ.
        bool sameOrder = from.size() == to.size();
        for (std::size_t i = 0; sameOrder && i < to.size(); ++i) sameOrder = from[i].id == to[i].id;
        if (sameOrder) return std::nullopt;
    }
    // What a load would make of it (as apply() orders, on the identifiers and times alone); the
    // order is recorded only where that differs.
    struct Entry {
        QUuid id;
        std::int64_t seconds;
    };
    std::vector<Entry> replayed;
    if (!change.clear) {
        const std::unordered_set<QUuid, UuidHash> removed(change.removed.begin(), change.removed.end());
        replayed.reserve(from.size() + change.put.size());
        for (const ClipboardItem& item : from)
            if (!removed.count(item.id)) replayed.push_back({item.id, secondsOf(item)});
    }
    std::unordered_map<QUuid, std::size_t, UuidHash> at;
    at.reserve(replayed.size());
    for (std::size_t i = 0; i < replayed.size(); ++i) at.emplace(replayed[i].id, i);
    for (const ClipboardItem& item : change.put) {
        const auto found = at.find(item.id);
        if (found != at.end()) {
            replayed[found->second].seconds = secondsOf(item);
        } else {
            at.emplace(item.id, replayed.size());
            replayed.push_back({item.id, secondsOf(item)});
        }
    }
    std::stable_sort(replayed.begin(), replayed.end(), [](const Entry& a, const Entry& b) { return a.seconds > b.seconds; });
    bool sameOrder = replayed.size() == to.size();
    for (std::size_t i = 0; sameOrder && i < to.size(); ++i) sameOrder = replayed[i].id == to[i].id;
    if (!sameOrder) {
        std::vector<QUuid> order;
        order.reserve(to.size());
        for (const ClipboardItem& item : to) order.push_back(item.id);
        change.order = std::move(order);
    }
    return change;
}

}  // namespace ClipboardHistoryJournal
