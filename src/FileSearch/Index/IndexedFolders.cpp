#include "FileSearch/Index/IndexedFolders.h"

#include <QStringView>

#include <algorithm>
#include <cstring>
#include <utility>

IndexedFolders::IndexedFolders(const QHash<QString, FolderEntries>& folders) : m_directorySetID(QUuid::createUuid())
{
    merge(folders);
}

QByteArray IndexedFolders::keyOf(const QString& path)
{
    if (QtPrivate::isAscii(QStringView(path))) return path.toLatin1();
    // Other paths are measured first, so that the key takes no more room than its bytes.
    const char16_t* u = reinterpret_cast<const char16_t*>(path.utf16());
    const qsizetype n = path.size();
    auto isHigh = [](char16_t c) { return c >= 0xD800 && c < 0xDC00; };
    auto isLow = [](char16_t c) { return c >= 0xDC00 && c < 0xE000; };
    qsizetype length = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (isHigh(c) && i + 1 < n && isLow(u[i + 1])) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    QByteArray key(length, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(key.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (isHigh(c) && i + 1 < n && isLow(u[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(u[++i]) - 0xDC00);
            *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return key;
}

QString IndexedFolders::pathOf(QByteArrayView key)
{
    const QLatin1StringView bytes(key.data(), key.size());
    if (QtPrivate::isAscii(bytes)) return QString(bytes);
    // Only a lone surrogate's bytes (ED A0..BF) make a key that is not UTF-8; without 0xED the
    // key is plain UTF-8.
    if (!key.contains('\xED')) return QString::fromUtf8(key);
    const auto* b = reinterpret_cast<const unsigned char*>(key.data());
    const qsizetype n = key.size();
    QString path;
    path.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        // Keys are made by keyOf(): a sequence cut short at the end is read as what it has.
        auto next = [&](qsizetype at) { return at < n ? char32_t(b[at] & 0x3F) : char32_t(0); };
        if (c < 0x80) {
            path.append(QChar(c));
            i += 1;
        } else if (c < 0xE0) {
            path.append(QChar(char16_t(((c & 0x1F) << 6) | next(i + 1))));
            i += 2;
        } else if (c < 0xF0) {
            path.append(QChar(char16_t(((c & 0x0F) << 12) | (next(i + 1) << 6) | next(i + 2))));
            i += 3;
        } else {
            const char32_t cp = (char32_t(c & 0x07) << 18) | (next(i + 1) << 12) | (next(i + 2) << 6) | next(i + 3);
            const char32_t units[] = {cp};
            path.append(QString::fromUcs4(units, 1));
            i += 4;
        }
    }
    path.squeeze();
    return path;
}

int IndexedFolders::partitionOfKey(const QByteArray& key)
{
    // A fixed seed: the same path always lands in the same partition, and a copy's partitions
    // match its original's.
    return int(qHash(key, 0) & (partitionCount - 1));
}

std::optional<FolderEntries> IndexedFolders::operator[](const QString& path) const
{
    if (const FolderEntries* entries = find(path)) return *entries;
    return std::nullopt;
}

const FolderEntries* IndexedFolders::find(const QString& path) const
{
    const QByteArray key = keyOf(path);
    const Partition& p = m_partitions[size_t(partitionOfKey(key))];
    const auto it = p.constFind(key);
    return it == p.cend() ? nullptr : &it.value();
}

void IndexedFolders::set(const QString& path, std::optional<FolderEntries> entries)
{
    const QByteArray key = keyOf(path);
    const auto k = size_t(partitionOfKey(key));
    Partition& p = m_partitions[k];
    qsizetype previousCount = 0;
    bool hadPath = false;
    if (const auto it = std::as_const(p).constFind(key); it != p.cend()) {
        hadPath = true;
        previousCount = it.value().count;
    }
    if (!entries && !hadPath) return;
    const qsizetype newCount = entries ? entries->count : 0;
    if (entries) {
        // A search reads the depth of every folder and a summary of its names: both are kept with
        // the table, not worked out again. A "/" is one byte of the key, never part of another
        // character's bytes.
        entries->depth = std::uint8_t(std::min<qsizetype>(key.count('/'), FolderEntries::unknownDepth - 1));
        entries->summarize();
        p.insert(key, std::move(*entries));
    } else {
        p.remove(key);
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
