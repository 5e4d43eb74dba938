#pragma once

#include "ClipboardStore/ClipboardItem.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

// The changes made to the history since "history.json" was last written whole, kept beside it in
// "history.journal", so that a save writes what changed rather than the whole history.
//
// The file is a series of records, each a little-endian 32-bit length, the CRC-32 of the payload
// and the payload, a compact JSON object. The first record names the history file that the
// others change (its size and CRC-32, or that there was none): a journal that names another
// history file than the one beside it is left over from before that file was written whole, and
// holds nothing that file lacks. Every later record is one save: the items removed (or all of
// them), the items added or changed, whole, and where sorting by last use alone does not give the
// order the save had, the order of every item.
//
// A record that ends early or whose CRC does not match is where a write was cut off: reading
// stops there, and what came before counts.
namespace ClipboardHistoryJournal {

inline const QString fileName = QStringLiteral("history.journal");

// The history file that a journal changes: its size and the CRC-32 of its bytes.
struct Base {
    bool present = false;
    std::int64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const Base&) const = default;
    // Of the bytes read (absent: there is no file).
    static Base of(const std::optional<QByteArray>& bytes);
};

// The CRC-32 of the bytes, continuing from `crc`.
std::uint32_t crc32(std::uint32_t crc, const char* data, std::size_t size);

// One save's changes.
struct Change {
    bool clear = false;  // every item held before goes
    std::vector<QUuid> removed;
    std::vector<ClipboardItem> put;  // added or changed, whole, by last use (newest first)
    std::optional<std::vector<QUuid>> order;  // the order of all items, when sorting does not give it
    bool operator==(const Change&) const = default;
};

// The first record of a journal, and the record of one save.
QByteArray encodeHeader(const Base& base);
QByteArray encodeChange(const Change& change);

struct Reading {
    std::optional<Base> base;  // absent: the bytes do not begin as a journal does
    std::vector<Change> changes;
    std::int64_t validLength = 0;  // the bytes up to the end of the last record taken
    std::optional<QString> stopped;  // why reading stopped before the end
};
Reading read(const QByteArray& bytes);

// Applies a save's changes to the items in the order a load gives them: removes, replaces the
// items put in place and appends the new ones, then orders them by last use (in whole seconds, as
// the files hold it; equal times keep their order) or by the recorded order.
void apply(std::vector<ClipboardItem>& items, const Change& change);

// The change that turns `from`, the items as a load of the folder gives them, into `to`, the items
// by last use (newest first) as a whole write would put them in the file; absent when they are
// the same.
std::optional<Change> diff(const std::vector<ClipboardItem>& from, const std::vector<ClipboardItem>& to);

}  // namespace ClipboardHistoryJournal
