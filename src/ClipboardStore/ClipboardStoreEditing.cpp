// Notes, text edits, groups, manual order, pins and masks.
#include "ClipboardStore/ClipboardStore.h"

#include "Shared/Text.h"

#include <algorithm>

namespace {

constexpr int noteLimit = 80;
constexpr int groupNameLimit = 32;
constexpr qsizetype editedTextLimit = 2'097'152;

bool startsNewLine(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

char32_t firstScalar(const QString& character)
{
    if (character.size() >= 2 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(character.at(0), character.at(1));
    return character.isEmpty() ? 0 : character.at(0).unicode();
}

// The text on one line: pieces between line breaks joined by one space, trimmed, cut to `limit`
// characters. Absent when nothing is left.
std::optional<QString> singleLine(const QString& text, int limit)
{
    QStringList pieces;
    QString piece;
    for (const QString& character : Text::graphemes(text)) {
        if (!startsNewLine(firstScalar(character))) {
            piece += character;
            continue;
        }
        if (!piece.isEmpty()) pieces.append(piece);
        piece.clear();
    }
    if (!piece.isEmpty()) pieces.append(piece);
    const QString line = Text::trimmingWhitespaceAndNewlines(pieces.join(QLatin1Char(' ')));
    if (line.isEmpty()) return std::nullopt;
    return Text::prefix(line, limit);
}

std::optional<std::size_t> indexOfItem(const std::vector<ClipboardItem>& items, const QUuid& id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&](const ClipboardItem& item) { return item.id == id; });
    if (found == items.end()) return std::nullopt;
    return std::size_t(found - items.begin());
}

}  // namespace

void ClipboardStore::setNote(const QString& note, const std::optional<ClipboardNoteColor>& color, const QUuid& id)
{
    const std::optional<std::size_t> index = indexOfItem(items(), id);
    if (!index) return;
    const std::optional<QString> line = singleLine(note, noteLimit);
    const std::optional<ClipboardNoteColor> newColor = line ? color : std::nullopt;
    const ClipboardItem& current = items()[*index];
    if (current.note == line && current.noteColor == newColor) return;

    std::vector<ClipboardItem> next = items();
    m_indexes.erase(id);
    next[*index].note = line;
    next[*index].noteColor = newColor;
    setItems(std::move(next));
    scheduleSave();
}

ClipboardStore::TextEditResult ClipboardStore::updateText(const QString& text, const QUuid& id, bool allowDuplicate)
{
    const std::optional<std::size_t> index = indexOfItem(items(), id);
    if (!index) return TextEditResult::unavailable;
    const ClipboardItem& current = items()[*index];
    if (current.kind != ClipboardItem::Kind::text || current.masked == true) return TextEditResult::unavailable;
    if (Text::trimmingWhitespaceAndNewlines(text).isEmpty()) return TextEditResult::empty;
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > editedTextLimit) return TextEditResult::unavailable;
    if (current.text == text && current.extraFiles.empty()) return TextEditResult::unchanged;

    const QString newFingerprint = fingerprint({QByteArrayLiteral("text"), bytes});
    if (!allowDuplicate) {
        for (const ClipboardItem& other : items())
            if (other.id != id && other.fingerprint == newFingerprint) return TextEditResult::duplicate;
    }

    std::vector<ClipboardItem> next = items();
    ClipboardItem& item = next[*index];
    for (const auto& [type, name] : item.extraFiles) m_replacedFiles.insert(name);
    item.text = text;
    item.extraFiles.clear();
    item.fingerprint = newFingerprint;
    m_indexes.erase(id);
    setItems(std::move(next));
    scheduleSave();
    return TextEditResult::updated;
}

std::optional<ClipboardGroup> ClipboardStore::addGroup(const QString& name)
{
    const std::optional<QString> line = singleLine(name, groupNameLimit);
    if (!line) return std::nullopt;
    ClipboardGroup created{QUuid::createUuid(), uniqueGroupName(*line)};
    std::vector<ClipboardGroup> next = groups();
    next.push_back(created);
    setGroups(std::move(next));
    scheduleSave();
    return created;
}

QString ClipboardStore::uniqueGroupName(const QString& name) const
{
    std::set<QString> taken;
    for (const ClipboardGroup& existing : groups()) taken.insert(Text::lowercased(existing.name));
    if (!taken.count(Text::lowercased(name))) return name;
    for (int n = 2;; ++n) {
        const QString candidate = name + QLatin1Char(' ') + QString::number(n);
        if (!taken.count(Text::lowercased(candidate))) return candidate;
    }
}

void ClipboardStore::renameGroup(const QUuid& id, const QString& name)
{
    const auto found = std::find_if(groups().begin(), groups().end(), [&](const ClipboardGroup& g) { return g.id == id; });
    if (found == groups().end()) return;
    const std::optional<QString> line = singleLine(name, groupNameLimit);
    if (!line || *line == found->name) return;

    std::vector<ClipboardGroup> next = groups();
    next[std::size_t(found - groups().begin())].name = *line;
    for (const ClipboardItem& item : items())
        if (item.groupID == id) m_indexes.erase(item.id);
    setGroups(std::move(next));
    scheduleSave();
}

void ClipboardStore::setGroup(const std::optional<QUuid>& groupID, const std::vector<QUuid>& ids)
{
    if (groupID && !group(groupID)) return;
    std::vector<ClipboardItem> next = items();
    std::int64_t nextNumber = 0;
    if (groupID) {
        std::optional<std::int64_t> smallest;
        for (const ClipboardItem& item : next)
            if (item.groupID == groupID && item.manualOrder)
                smallest = std::min(smallest.value_or(*item.manualOrder), *item.manualOrder);
        nextNumber = smallest.value_or(0) - 1;
    }
    const std::set<QUuid> wanted(ids.begin(), ids.end());
    bool changed = false;
    for (ClipboardItem& item : next) {
        if (!wanted.count(item.id) || item.groupID == groupID) continue;
        item.groupID = groupID;
        if (groupID) {
            item.manualOrder = nextNumber--;
        } else if (!item.pinned) {
            item.manualOrder.reset();
        }
        m_indexes.erase(item.id);
        changed = true;
    }
    if (!changed) return;
    setItems(std::move(next));
    scheduleSave();
}

std::optional<ClipboardGroup> ClipboardStore::group(const std::optional<QUuid>& id) const
{
    if (!id) return std::nullopt;
    for (const ClipboardGroup& candidate : groups())
        if (candidate.id == *id) return candidate;
    return std::nullopt;
}

int ClipboardStore::itemCount(const QUuid& groupID) const
{
    return int(std::count_if(items().begin(), items().end(), [&](const ClipboardItem& item) { return item.groupID == groupID; }));
}

bool ClipboardStore::moveItem(const QUuid& id, int delta, const std::optional<QUuid>& groupID)
{
    if (delta != -1 && delta != 1) return false;
    std::vector<ClipboardItem> next = items();
    std::vector<std::size_t> list;  // positions in `next`
    for (std::size_t i = 0; i < next.size(); ++i)
        if (groupID ? next[i].groupID == groupID : next[i].pinned) list.push_back(i);
    std::stable_sort(list.begin(), list.end(),
                     [&](std::size_t a, std::size_t b) { return precedesInGroupOrder(next[a], next[b]); });

    const auto found = std::find_if(list.begin(), list.end(), [&](std::size_t i) { return next[i].id == id; });
    if (found == list.end()) return false;
    const std::ptrdiff_t from = found - list.begin();
    const std::ptrdiff_t to = from + delta;
    if (to < 0 || to >= std::ptrdiff_t(list.size())) return false;
    std::swap(list[std::size_t(from)], list[std::size_t(to)]);
    for (std::size_t position = 0; position < list.size(); ++position) next[list[position]].manualOrder = std::int64_t(position);
    setItems(std::move(next));
    scheduleSave();
    return true;
}

void ClipboardStore::togglePin(const QUuid& id)
{
    const std::optional<std::size_t> index = indexOfItem(items(), id);
    if (!index) return;
    std::vector<ClipboardItem> next = items();
    ClipboardItem& item = next[*index];
    item.pinned = !item.pinned;
    if (!item.pinned && !item.groupID) item.manualOrder.reset();
    setItems(std::move(next));
    scheduleSave();
}

void ClipboardStore::setMasked(bool masked, const std::vector<QUuid>& ids)
{
    const std::optional<bool> value = masked ? std::optional<bool>(true) : std::nullopt;
    const std::set<QUuid> wanted(ids.begin(), ids.end());
    std::vector<ClipboardItem> next = items();
    bool changed = false;
    for (ClipboardItem& item : next) {
        if (!wanted.count(item.id) || item.masked == value) continue;
        item.masked = value;
        m_indexes.erase(item.id);
        changed = true;
    }
    if (!changed) return;
    setItems(std::move(next));
    scheduleSave();
}

void ClipboardStore::toggleMasked(const QUuid& id)
{
    const std::optional<std::size_t> index = indexOfItem(items(), id);
    if (!index) return;
    setMasked(items()[*index].masked != true, {id});
}
