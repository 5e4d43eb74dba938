#include "FileSearch/Index/IndexedFolders.h"

#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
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
    const auto* b = reinterpret_cast<const unsigned char*>(key.data());
    const qsizetype n = key.size();
    // A character's first byte gives one unit, two when it begins four bytes; the bytes that
    // continue a character give none.
    qsizetype units = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const unsigned continuing = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))), _mm_set1_epi8(char(0x80)))));
        const unsigned fourByte = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(0xF0))), v)));
        units += 16 - __builtin_popcount(continuing) + __builtin_popcount(fourByte);
    }
#endif
    for (; i < n; ++i) units += ((b[i] & 0xC0) != 0x80) + (b[i] >= 0xF0);

    QString path(units, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(path.data());
    i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            if (_mm_movemask_epi8(v) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
                i += 16;
                o += 16;
                continue;
            }
        }
#endif
        const unsigned c = b[i++];
        if (c < 0x80) {
            *o++ = char16_t(c);
            continue;
        }
        if (c < 0xC0) continue;  // a continuing byte without its first: never in a key of keyOf()
        // The bytes that continue the character, as many as there are (all of them in a key of
        // keyOf()).
        const int expected = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = c & (c < 0xE0 ? 0x1F : c < 0xF0 ? 0x0F : 0x07);
        for (int k = 0; k < expected; ++k) {
            const unsigned next = i < n ? b[i] : 0;
            const bool continues = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (continues ? (next & 0x3F) : 0);
            if (continues) ++i;
        }
        if (expected < 3) {
            *o++ = char16_t(cp);
        } else {
            const char32_t v = (cp - 0x10000) & 0xFFFFF;
            *o++ = char16_t(0xD800 + (v >> 10));
            *o++ = char16_t(0xDC00 + (v & 0x3FF));
        }
    }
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
