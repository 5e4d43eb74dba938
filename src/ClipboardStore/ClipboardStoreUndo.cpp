// Deleting items and groups, and the undo of deletions.
#include "ClipboardStore/ClipboardStore.h"

#include "Base/Log.h"

#include <algorithm>

namespace {

constexpr std::int64_t undoByteBudget = 50'331'648;
constexpr std::size_t undoDepth = 10;
constexpr std::int64_t undoRecordSize = 256;

}  // namespace

void ClipboardStore::deleteGroup(const QUuid& id, bool deleteItems)
{
    const auto found = std::find_if(groups().begin(), groups().end(), [&](const ClipboardGroup& g) { return g.id == id; });
    if (found == groups().end()) return;
    const ClipboardGroup removedGroup = *found;
    const std::int64_t removedIndex = found - groups().begin();
    std::vector<ClipboardGroup> nextGroups = groups();
    nextGroups.erase(nextGroups.begin() + removedIndex);
    setGroups(std::move(nextGroups));

    if (deleteItems) {
        std::vector<ClipboardItem> removed;
        std::vector<ClipboardItem> kept;
        for (const ClipboardItem& item : items()) (item.groupID == id ? removed : kept).push_back(item);
        recordUndo(removed, removedGroup, removedIndex);
        for (const ClipboardItem& item : removed) {
            m_indexes.erase(item.id);
            removeFiles(item);
        }
        if (!removed.empty()) setItems(std::move(kept));
    } else {
        std::vector<ClipboardItem> next = items();
        bool changed = false;
        for (ClipboardItem& item : next) {
            if (item.groupID != id) continue;
            item.groupID.reset();
            if (!item.pinned) item.manualOrder.reset();
            m_indexes.erase(item.id);
            changed = true;
        }
        if (changed) setItems(std::move(next));
        recordUndo({}, removedGroup, removedIndex);
    }
    scheduleSave();
}

void ClipboardStore::deleteItems(const std::vector<QUuid>& ids)
{
    const std::set<QUuid> wanted(ids.begin(), ids.end());
    std::vector<ClipboardItem> removed;
    std::vector<ClipboardItem> kept;
    for (const ClipboardItem& item : items()) (wanted.count(item.id) ? removed : kept).push_back(item);
    if (removed.empty()) return;

    recordUndo(removed, std::nullopt, std::nullopt);
    setItems(std::move(kept));
    for (const ClipboardItem& item : removed) {
        m_indexes.erase(item.id);
        removeFiles(item);
    }
    scheduleSave();
}

void ClipboardStore::recordUndo(const std::vector<ClipboardItem>& deleted, const std::optional<ClipboardGroup>& deletedGroup,
                                std::optional<std::int64_t> deletedGroupIndex)
{
    UndoEntry entry;
    entry.deletedGroup = deletedGroup;
    entry.deletedGroupIndex = deletedGroupIndex;
    // A payload file's bytes, when it can be read and fits the entry's budget.
    const auto keep = [&](const std::optional<QString>& path, std::int64_t size) -> std::optional<QByteArray> {
        if (!path) return std::nullopt;
        ClipboardStoreFiles::ReadResult file = m_files->read(*path);
        if (!file.data || entry.byteSize + size + file.data->size() > undoByteBudget) return std::nullopt;
        return std::move(file.data);
    };

    for (const ClipboardItem& item : deleted) {
        UndoRecord record;
        record.item = item;
        std::int64_t size = undoRecordSize + (item.text ? item.text->toUtf8().size() : 0);
        // The image is read under its current name: a TIFF converted since leads to its PNG.
        if (const std::optional<QUrl> image = imageURL(item)) {
            if (std::optional<QByteArray> bytes = keep(image->toLocalFile(), size)) {
                size += bytes->size();
                record.imageData = std::move(bytes);
            }
        }
        for (const auto& [type, name] : item.extraFiles) {
            if (std::optional<QByteArray> bytes = keep(blobPath(name), size)) {
                size += bytes->size();
                record.extraData[type] = std::move(*bytes);
            }
        }
        record.byteSize = size;
        entry.byteSize += size;
        entry.records.push_back(std::move(record));
    }
    m_undoStack.push_back(std::move(entry));

    const auto total = [&] {
        std::int64_t sum = 0;
        for (const UndoEntry& kept : m_undoStack) sum += kept.byteSize;
        return sum;
    };
    while (m_undoStack.size() > undoDepth || (m_undoStack.size() >= 2 && total() > undoByteBudget))
        m_undoStack.erase(m_undoStack.begin());
    m_canUndo.set(!m_undoStack.empty());
}

int ClipboardStore::undo()
{
    if (m_undoStack.empty()) return 0;
    UndoEntry entry = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    m_canUndo.set(!m_undoStack.empty());

    bool groupRestored = false;
    if (entry.deletedGroup && !group(entry.deletedGroup->id)) {
        std::vector<ClipboardGroup> next = groups();
        const std::size_t at = entry.deletedGroupIndex
                                   ? std::size_t(std::clamp<std::int64_t>(*entry.deletedGroupIndex, 0, std::int64_t(next.size())))
                                   : next.size();
        next.insert(next.begin() + std::ptrdiff_t(at), *entry.deletedGroup);
        setGroups(std::move(next));
        groupRestored = true;
    }

    std::set<QUuid> present;
    for (const ClipboardItem& item : items()) present.insert(item.id);
    std::vector<ClipboardItem> next = items();
    int restored = 0;
    for (UndoRecord& record : entry.records) {
        if (present.count(record.item.id)) continue;
        ClipboardItem item = std::move(record.item);
        const auto writeBlob = [&](const QString& name, const QByteArray& data) -> Status {
            const std::optional<QString> path = blobPath(name);
            if (!path) return Status::failure(QStringLiteral("无法使用的文件名：") + name);
            if (const Status created = ensureBlobsFolder(); !created) return created;
            return m_files->write(*path, data);
        };
        if (item.imageFile && record.imageData) {
            if (const Status written = writeBlob(*item.imageFile, *record.imageData); !written) {
                Log::clipboard().error(QStringLiteral("撤销恢复剪贴板图片失败：") + written.error);
                continue;
            }
        }
        if (!record.extraData.empty()) {
            for (const auto& [type, data] : record.extraData) {
                const auto named = item.extraFiles.find(type);
                if (named == item.extraFiles.end()) continue;
                if (!writeBlob(named->second, data)) {
                    item.extraFiles.clear();
                    break;
                }
            }
        }
        present.insert(item.id);
        next.push_back(std::move(item));
        ++restored;
    }
    if (restored > 0) setItems(std::move(next));
    if (restored > 0 || groupRestored) {
        scheduleSave();
        indexNextImage();
    }
    if (restored > 0) return restored;
    return groupRestored ? 1 : 0;
}
