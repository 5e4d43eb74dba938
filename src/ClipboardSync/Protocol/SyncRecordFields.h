#pragma once

// The field tables the protocol's messages are written and read by. A message lists its fields once,
// as (key, member) pairs in the order they go on the wire; `write` puts them into a document and
// `read` takes them out through SyncJson::Reader, which holds the strict rules (types, bounds, null
// and missing keys). How each kind of member is written and read is said once below, by its type.
// Only the files that describe messages include this.

#include "Base/Json.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardSync/Protocol/HandshakeMode.h"
#include "ClipboardSync/Protocol/PeerHint.h"
#include "ClipboardSync/Protocol/SyncJson.h"
#include "ClipboardSync/Protocol/SyncProtocol.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace SyncRecordFields {

template <typename Record, typename Member>
struct Field {
    const char* key;
    Member Record::*member;
};

template <typename Record, typename Member>
constexpr Field<Record, Member> field(const char* key, Member Record::*member)
{
    return {key, member};
}

// Writing, by the member's type. Optional members are left out when absent, never written as null.
inline void put(Json& j, const char* key, const QString& value) { j[key] = value; }
inline void put(Json& j, const char* key, bool value) { j[key] = value; }
inline void put(Json& j, const char* key, std::int64_t value) { j[key] = value; }
inline void put(Json& j, const char* key, std::uint16_t value) { j[key] = value; }
inline void put(Json& j, const char* key, SyncPlatform value) { j[key] = ClipboardJson::encode(value); }
inline void put(Json& j, const char* key, HandshakeMode value) { j[key] = handshakeModeText(value); }

inline void put(Json& j, const char* key, const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values) list.push_back(value);
    j[key] = std::move(list);
}

inline void put(Json& j, const char* key, const std::vector<PeerHint>& hints)
{
    Json list = Json::array();
    for (const PeerHint& hint : hints) list.push_back(hint.toJson());
    j[key] = std::move(list);
}

inline void put(Json& j, const char* key, const std::vector<SharedFileEntry>& entries)
{
    Json list = Json::array();
    for (const SharedFileEntry& entry : entries) list.push_back(SyncProtocol::encode(entry));
    j[key] = std::move(list);
}

template <typename T>
void put(Json& j, const char* key, const std::optional<T>& value)
{
    if (value) put(j, key, *value);
}

// Reading, by the member's type: required keys unless the member is optional.
inline void get(SyncJson::Reader& r, const char* key, QString& out) { out = r.string(key); }
inline void get(SyncJson::Reader& r, const char* key, std::optional<QString>& out) { out = r.optionalString(key); }
inline void get(SyncJson::Reader& r, const char* key, bool& out) { out = r.boolean(key); }
inline void get(SyncJson::Reader& r, const char* key, std::int64_t& out) { out = r.int64(key); }
inline void get(SyncJson::Reader& r, const char* key, std::uint16_t& out) { out = r.uint16(key); }
inline void get(SyncJson::Reader& r, const char* key, std::optional<std::uint16_t>& out) { out = r.optionalUInt16(key); }
inline void get(SyncJson::Reader& r, const char* key, SyncPlatform& out) { out = r.platform(key); }
inline void get(SyncJson::Reader& r, const char* key, QStringList& out) { out = r.stringArray(key); }
inline void get(SyncJson::Reader& r, const char* key, std::vector<PeerHint>& out)
{
    out = r.array<PeerHint>(key, &PeerHint::fromJson);
}
inline void get(SyncJson::Reader& r, const char* key, std::vector<SharedFileEntry>& out)
{
    out = r.array<SharedFileEntry>(key, &SyncProtocol::decodeSharedFileEntry);
}

inline void get(SyncJson::Reader& r, const char* key, HandshakeMode& out)
{
    const QString text = r.string(key);
    if (r.failed()) return;
    if (const auto mode = handshakeModeFromText(text))
        out = *mode;
    else
        r.fail(SyncJsonError::badValue, key, "is not sync, file or pair");
}

// A record's document: its fields in table order.
template <typename Record, typename... Fields>
Json write(const Record& record, const std::tuple<Fields...>& fields)
{
    Json j = Json::object();
    std::apply([&](const auto&... f) { (put(j, f.key, record.*(f.member)), ...); }, fields);
    return j;
}

// A record from a document: every field in table order; the first failure decides.
template <typename Record, typename... Fields>
SyncDecoded<Record> read(const Json& value, const std::tuple<Fields...>& fields)
{
    SyncJson::Reader r(value);
    Record record;
    std::apply([&](const auto&... f) { (get(r, f.key, record.*(f.member)), ...); }, fields);
    return SyncJson::finish(r, std::move(record));
}

}  // namespace SyncRecordFields

// Defines a message's toJson and fromJson from its field table `fields`, a tuple of
// SyncRecordFields::field entries in wire order.
#define TOVRANE_SYNC_RECORD(Record, fields)                                                                                      \
    Json Record::toJson() const { return SyncRecordFields::write(*this, fields); }                                               \
    SyncDecoded<Record> Record::fromJson(const Json& value) { return SyncRecordFields::read<Record>(value, fields); }
