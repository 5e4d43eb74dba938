#include "FileSearch/Index/IndexedFolders.h"

#include <utility>

IndexedFolders::IndexedFolders(const QHash<QString, FolderEntries>& folders) : m_directorySetID(QUuid::createUuid())
{
    merge(folders);
}

int IndexedFolders::partition(const QString& path)
{
    // A fixed seed: the same path always lands in the same partition, and a copy's partitions
    // match its original's.
    return int(qHash(path, 0) & (partitionCount - 1));
}

std::optional<FolderEntries> IndexedFolders::operator[](const QString& path) const
{
    if (const FolderEntries* entries = find(path)) return *entries;
    return std::nullopt;
}

const FolderEntries* IndexedFolders::find(const QString& path) const
{
    const Partition& p = m_partitions[size_t(partition(path))];
    const auto it = p.constFind(path);
    return it == p.cend() ? nullptr : &it.value();
}

void IndexedFolders::set(const QString& path, std::optional<FolderEntries> entries)
{
    const auto k = size_t(partition(path));
    Partition& p = m_partitions[k];
    qsizetype previousCount = 0;
    bool hadPath = false;
    if (const auto it = std::as_const(p).constFind(path); it != p.cend()) {
        hadPath = true;
        previousCount = it.value().count;
    }
    if (!entries && !hadPath) return;
    const qsizetype newCount = entries ? entries->count : 0;
    if (entries) {
        // A search reads the depth of every folder and a summary of its names: both are kept with
        // the table, not worked out again.
        entries->depth = FolderEntries::depthOf(path);
        entries->summarize();
        p.insert(path, std::move(*entries));
    } else {
        p.remove(path);
    }
    if (hadPath != entries.has_value()) ++m_pathRevisions[k];
    m_fileCount += qint64(newCount) - qint64(previousCount);
}

void IndexedFolders::merge(const QHash<QString, FolderEntries>& folders)
{
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) set(it.key(), it.value());
}

IndexedFolders::const_iterator::const_iterator(const IndexedFolders* owner, int partition)
    : m_owner(owner), m_partition(partition)
{
    if (m_partition < partitionCount) {
        m_it = m_owner->m_partitions[size_t(m_partition)].cbegin();
        settle();
    }
}

void IndexedFolders::const_iterator::settle()
{
    while (m_partition < partitionCount && m_it == m_owner->m_partitions[size_t(m_partition)].cend()) {
        if (++m_partition < partitionCount) m_it = m_owner->m_partitions[size_t(m_partition)].cbegin();
    }
}

IndexedFolders::const_iterator& IndexedFolders::const_iterator::operator++()
{
    ++m_it;
    settle();
    return *this;
}
