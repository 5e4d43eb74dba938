#pragma once

#include "FileSearch/Index/FolderEntries.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QUuid>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The folder table of an index: the name table of every folder by its full path, spread over 16
// partitions so that a search can give each of its threads whole partitions. A value with
// copy-on-write storage: a copy costs 16 reference counts and shares every table, and a change
// copies only the partition it touches. Not locked: one owner changes it, copies are read from
// any number of threads.
//
// Paths are stored as keys of UTF-8 bytes (an ASCII path takes half the room of its UTF-16 form);
// the API takes and gives QString paths and converts at its edge. A QString that holds a
// lone surrogate keeps it in its key as the three bytes of its code point, so that every QString
// has its own key and comes back from it unchanged.
class IndexedFolders {
public:
    static constexpr int partitionCount = 16;

    // The UTF-8 bytes of a folder's path: one pointer, and one heap block with the number of keys
    // that share it, the length and the bytes. A copy shares the block. A key that the folder
    // table stores under a folder whose parent it holds refers to a whole key of an ancestor (its
    // parent's, or the one that refers to, while it keeps at most mostOwnBytes) for the bytes in
    // front and keeps only the rest, since most of a path is its parent's: bytes() then writes
    // the path out from those two pieces.
    class Key {
    public:
        Key() noexcept = default;
        Key(const Key& other) noexcept : m_d(other.m_d)
        {
            if (m_d) m_d->ref.fetch_add(1, std::memory_order_relaxed);
        }
        Key(Key&& other) noexcept : m_d(std::exchange(other.m_d, nullptr)) { }
        Key& operator=(Key other) noexcept
        {
            std::swap(m_d, other.m_d);
            return *this;
        }
        ~Key()
        {
            if (m_d && m_d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) releaseLast(m_d);
        }

        // The path's bytes: in the key's own block when it holds them whole, else written into
        // `room` (valid until `room` changes).
        QByteArrayView bytes(QByteArray& room) const
        {
            if (!m_d) return {};
            if (!m_d->hasPrefix()) return QByteArrayView(m_d->bytes(), qsizetype(m_d->length()));
            return writeOut(room);
        }
        qsizetype size() const noexcept { return m_d ? qsizetype(m_d->length()) : 0; }
        // Whether the key's block holds its bytes whole.
        bool isWhole() const noexcept { return !m_d || !m_d->hasPrefix(); }
        // Where the key's block lies (null for the empty key), known without reading the block:
        // for a prefetch of its bytes.
        const void* address() const noexcept { return m_d; }
        // The block of the whole key this one refers to, or null: for a prefetch of its bytes.
        const void* prefixAddress() const noexcept { return m_d && m_d->hasPrefix() ? m_d->prefix() : nullptr; }
        // The bytes in front that the key refers to another key for (none when it is whole), and its own.
        QByteArrayView prefixBytes() const noexcept
        {
            if (!m_d || !m_d->hasPrefix()) return {};
            return QByteArrayView(m_d->prefix()->bytes(), qsizetype(m_d->prefix()->length()));
        }
        // Where the key's own bytes begin, told without reading the key it refers to.
        const char* ownData() const noexcept { return m_d ? m_d->bytes() : nullptr; }
        QByteArrayView ownBytes() const noexcept
        {
            if (!m_d) return {};
            return QByteArrayView(m_d->bytes(), qsizetype(m_d->length()) - prefixBytes().size());
        }
        // The bytes that the key's own block takes: its header, its reference and its bytes.
        std::size_t blockBytes() const noexcept;
        // What a whole key's block holds before the bytes.
        static constexpr std::size_t blockHeader = 8;
        // The key of `bytes` (which begin with the bytes of `prefix`, a whole key) that refers to
        // `prefix` for them.
        static Key after(const Key& prefix, QByteArrayView bytes);
        // Blocks that the keys a merge makes lie in, back to back, instead of a heap block each: a
        // block goes back when the last key in it goes, and the blocks no longer filled. Shared
        // by an index and its copies; any thread may make keys in them.
        class Blocks;
        // The blocks of keys that the process holds (for tests of their lifetime).
        static std::size_t blocksHeld();
        // Whether the key lies in such a block.
        bool inBlock() const noexcept { return m_d && (m_d->size & Data::blockBit) != 0; }
        // The most bytes of its own a key keeps that refers to an ancestor's key other than its parent's.
        static constexpr qsizetype mostOwnBytes = 64;

        // Keys that hold their bytes whole, the most looked up, are compared and hashed here.
        friend bool operator==(const Key& a, const Key& b) noexcept
        {
            if (a.m_d == b.m_d) return true;
            if (a.size() != b.size()) return false;
            if (a.size() == 0) return true;
            if (a.isWhole() && b.isWhole()) return std::memcmp(a.m_d->bytes(), b.m_d->bytes(), size_t(a.size())) == 0;
            return equalPieces(a, b);
        }
        friend size_t qHash(const Key& key, size_t seed) noexcept
        {
            if (key.isWhole()) return qHash(QByteArrayView(key.m_d ? key.m_d->bytes() : nullptr, key.size()), seed);
            return hashPieces(key, seed);
        }
        // Whether the key's bytes are `bytes`, read without writing them out.
        bool equals(QByteArrayView bytes) const noexcept;

    private:
        friend class IndexedFolders;
        struct Data {
            std::atomic<std::uint32_t> ref;
            std::uint32_t size;  // the path's length, and prefixBit
            static constexpr std::uint32_t prefixBit = 0x80000000u;
            static constexpr std::uint32_t blockBit = 0x40000000u;  // the key lies in a Blocks block
            std::uint32_t length() const { return size & ~(prefixBit | blockBit); }
            bool hasPrefix() const { return (size & prefixBit) != 0; }
            // With a prefix, the block of the key it refers to comes first, then this key's own bytes.
            // A key's block is aligned for its header alone, so the pointer is read bytewise.
            Data* prefix() const
            {
                Data* p;
                std::memcpy(static_cast<void*>(&p), this + 1, sizeof(p));
                return p;
            }
            char* bytes() { return reinterpret_cast<char*>(this + 1) + (hasPrefix() ? sizeof(Data*) : 0); }
            const char* bytes() const { return reinterpret_cast<const char*>(this + 1) + (hasPrefix() ? sizeof(Data*) : 0); }
        };
        static_assert(sizeof(Data) == blockHeader && alignof(Data) == alignof(std::uint32_t));
        // A key of `length` bytes, to be written through data().
        explicit Key(qsizetype length, Blocks* blocks = nullptr);
        // Room for a key's block of `bytes` bytes: in `blocks` when given and it fits, else a heap
        // block; with the key's reference and `size` (blockBit added when in a block) written.
        static Data* allocate(std::size_t bytes, std::uint32_t size, Blocks* blocks);
        static Key after(const Key& prefix, QByteArrayView bytes, Blocks* blocks);
        // Gives back the room of a key's block whose last reference went.
        static void free(Data* d) noexcept;
        char* data() { return m_d ? m_d->bytes() : nullptr; }
        QByteArrayView writeOut(QByteArray& room) const;
        // A key's block that its last reference let go of, and the key it refers to.
        static void releaseLast(Data* d) noexcept;
        static bool equalPieces(const Key& a, const Key& b) noexcept;
        static size_t hashPieces(const Key& key, size_t seed) noexcept;
        Data* m_d = nullptr;
    };
    // The folders of one partition: their keys and tables side by side in one dense array (in
    // runs of `chunkSize`, so that adding a folder moves no more than a few others), found by key
    // through an open-addressed table of their places. A search walks the array from one folder
    // to the next, through memory that the processor reads ahead of it; a hash table's nodes
    // would lie in no order it could foresee, between empty buckets. The array holds the folders
    // shallow first, by level (their depth, the deeper ones from 12 on as one level: a row loses
    // 0.4 points a level up to 12), so that a search meets the folders whose rows can score
    // highest first, and its cutoff is high before it reaches the many deep ones. A value with
    // copy-on-write storage: a copy shares the arrays, a change copies them first when they are
    // shared.
    class Partition {
    public:
        Partition() = default;

        qsizetype size() const noexcept { return m_d ? m_d->size : 0; }
        bool isEmpty() const noexcept { return size() == 0; }
        // The folder at `index` (below size()): its key and its table.
        const Key& key(qsizetype index) const noexcept { return m_d->at(index).key; }
        const FolderEntries& entries(qsizetype index) const noexcept { return m_d->at(index).entries; }
        // The table stored under `key`, or null. `hash` is hashOf(key).
        const FolderEntries* find(const Key& key, size_t hash) const;
        // The key stored for the folder of `bytes` (hash: its key's hashOf), or null, found
        // without making its key.
        const Key* storedKey(QByteArrayView bytes, size_t hash) const;
        const FolderEntries* find(const Key& key) const { return find(key, hashOf(key)); }

        // Stores `entries` (whose depth is set) under `key`: in the place of the table stored
        // there, which has the same path and so the same depth, or at the end of its level.
        // `placed`, when given, gets the places whose folder changed (the one stored, and those
        // that moved to make room for it).
        void insert(const Key& key, size_t hash, FolderEntries entries, std::vector<qsizetype>* placed = nullptr);
        // Removes the folder of `key`, if stored: the last folder of its level takes its place,
        // and so on for each deeper level. `placed`, when given, gets the places that a folder
        // moved to.
        void remove(const Key& key, size_t hash, std::vector<qsizetype>* placed = nullptr);

        // The levels of the array: depths 0 to 11, then 12 and deeper.
        static constexpr int levelCount = 13;
        static int levelOf(const FolderEntries& entries) noexcept
        {
            return entries.depth < levelCount - 1 ? entries.depth : levelCount - 1;
        }
        // Where the folders of a level end in the array (those of level 0 begin at 0, those of
        // each further level where the level before ends).
        qsizetype levelEnd(int level) const noexcept { return m_d ? qsizetype(m_d->levelEnds[size_t(level)]) : 0; }
        // Storage of its own, shared with no copy.
        void detach();
        // The array's last run cut to the folders it holds, in storage of its own: for a partition
        // that is done growing for a while (a run is 12 KB). The next folder added lets it grow again.
        void shrinkToFit();
        // Summarizes every table that is not summarized (in storage of its own first).
        void summarizeTables();
        // The table at `index`, to change in place (in storage of its own first).
        FolderEntries& changingEntries(qsizetype index);
        // The storage this partition shares with its copies: two partitions with the same one
        // hold the same folders, as long as a copy of one is kept (a change detaches it first).
        const void* storage() const noexcept { return m_d.get(); }

        // The hash of a key that find, insert and remove take: the one partitionOfKey reads.
        static size_t hashOf(const Key& key) noexcept { return qHash(key, 0); }

        // The folders in their order in the array.
        class const_iterator {
        public:
            const_iterator() = default;
            const Key& key() const noexcept { return m_owner->key(m_index); }
            const FolderEntries& value() const noexcept { return m_owner->entries(m_index); }
            const_iterator& operator++() noexcept
            {
                ++m_index;
                return *this;
            }
            bool operator==(const const_iterator& other) const noexcept { return m_index == other.m_index; }

        private:
            friend class Partition;
            const_iterator(const Partition* owner, qsizetype index) : m_owner(owner), m_index(index) { }
            const Partition* m_owner = nullptr;
            qsizetype m_index = 0;
        };
        const_iterator cbegin() const noexcept { return const_iterator(this, 0); }
        const_iterator cend() const noexcept { return const_iterator(this, size()); }

        // Folders per run of the array: 16 KB of keys and tables.
        static constexpr qsizetype chunkSize = 64;

    private:
        static constexpr std::uint32_t emptySlot = ~std::uint32_t(0);
        // The slots of the folders' places: two bytes each while there are at most 65,536 of them
        // (at most half of them taken, so every place fits), four beyond.
        class Slots {
        public:
            size_t size() const noexcept { return m_narrow.empty() ? m_wide.size() : m_narrow.size(); }
            bool empty() const noexcept { return size() == 0; }
            std::uint32_t operator[](size_t s) const noexcept
            {
                if (m_wide.empty()) return m_narrow[s] == narrowEmpty ? emptySlot : m_narrow[s];
                return m_wide[s];
            }
            void set(size_t s, std::uint32_t index) noexcept
            {
                if (m_wide.empty())
                    m_narrow[s] = index == emptySlot ? narrowEmpty : std::uint16_t(index);
                else
                    m_wide[s] = index;
            }
            // `count` empty slots.
            void reset(size_t count)
            {
                m_narrow.clear();
                m_wide.clear();
                if (count <= narrowMost) {
                    m_narrow.assign(count, narrowEmpty);
                    m_narrow.shrink_to_fit();
                    m_wide.shrink_to_fit();
                } else {
                    m_wide.assign(count, emptySlot);
                    m_narrow.shrink_to_fit();
                }
            }

        private:
            static constexpr std::uint16_t narrowEmpty = 0xFFFF;
            static constexpr size_t narrowMost = size_t(1) << 16;
            std::vector<std::uint16_t> m_narrow;
            std::vector<std::uint32_t> m_wide;
        };
        // The table first: its summaries begin at the start of a cache line.
        struct Folder {
            FolderEntries entries;
            Key key;
        };
        struct Data {
            Data() = default;
            Data(const Data& other);
            Data& operator=(const Data&) = delete;
            ~Data();
            Folder& at(qsizetype index) const noexcept { return chunks[size_t(index / chunkSize)][index % chunkSize]; }
            // The place in `slots` that holds `key`'s index, or the empty one where it would go.
            size_t slotOf(const Key& key, size_t hash) const;
            size_t slotOf(QByteArrayView bytes, size_t hash) const;
            // The slots again, `count` of them (a power of two, at least twice the folders).
            void rehash(size_t count);
            // Moves the folder at `from` to `to`, built there already or not, and its slot with it.
            void move(qsizetype from, qsizetype to, bool built);
            // Where the folders of the array may lie: the place after the last run's room.
            qsizetype room() const noexcept { return chunks.empty() ? 0 : qsizetype(chunks.size() - 1) * chunkSize + lastRoom; }
            // The last run in storage of room for `folders` (at least those it holds), its folders moved there.
            void resizeLast(qsizetype folders);
            // Storage for chunkSize folders each, but the last, which has room for lastRoom; the
            // first `size` of them built.
            std::vector<Folder*> chunks;
            qsizetype lastRoom = chunkSize;
            qsizetype size = 0;
            std::array<std::uint32_t, levelCount> levelEnds{};
            // The indexes of the folders, by their hash (linear probing); emptySlot where none.
            Slots slots;
        };
        // Data of its own, made when there is none.
        Data& changing();
        std::shared_ptr<Data> m_d;
    };

    // The key of a path, and the path of a key.
    static Key keyOf(const QString& path);
    static QString pathOf(QByteArrayView key);

    // 16 empty partitions, a new random directorySetID, zero revisions, then merge(folders).
    IndexedFolders() : IndexedFolders(QHash<QString, FolderEntries>()) { }
    // Whether a stored table's summary is worked out again (compute) or kept as it came (kept: the
    // caller summarized the table after its last change, such as a scan thread right after reading
    // the folder, so that the index's own queue need not). A table that is not summarized is
    // summarized either way, but with later: it is stored as it came and summarized by the next
    // buildBlockGrams, in the same pass over the tables as the blocks' bits (for a first scan,
    // whose tables are searched meanwhile as they are: a summary not worked out tells nothing).
    enum class Summary { compute, kept, later };

    explicit IndexedFolders(const QHash<QString, FolderEntries>& folders, Summary summary = Summary::compute);

    // The triple counts of tables, one per partition, worked out where the tables were read (a
    // scan's reading threads count each table's triples with countTriples as they read it, so that
    // the thread that stores the tables need not). 1 MB.
    using PartitionCounts = std::array<NameTripleCounts, partitionCount>;
    // The same with `counted` holding at least the triples of every table of `folders` in its
    // partition (more only makes a partition look as if it may hold a word that it lacks). Every
    // partition then keeps counts, however few names it holds.
    IndexedFolders(const QHash<QString, FolderEntries>& folders, Summary summary, const PartitionCounts& counted);

    const std::array<Partition, partitionCount>& partitions() const { return m_partitions; }
    // Drawn when the value is made; every copy carries it.
    const QUuid& directorySetID() const { return m_directorySetID; }
    // Per partition, how often a path was added to it or removed from it.
    const std::array<std::uint64_t, partitionCount>& pathRevisions() const { return m_pathRevisions; }
    // The sum of `count` over all tables.
    qint64 fileCount() const { return m_fileCount; }
    // The triples of every name, pinyin step and lower-case path (with a slash added at its end)
    // in a partition, kept once the partition holds `tripleCountsFrom` names or a merge brought
    // counts (from then on for good); null until then, which tells nothing. Shared by copies until a change.
    const NameTripleCounts* tripleCounts(int partition) const { return m_tripleCounts[size_t(partition)].get(); }
    static constexpr qint64 tripleCountsFrom = 2048;

    // The folders of a partition in blocks of this many places of its array, each with the bits
    // of the triples (NameBlockGrams) of its names, pinyin steps and paths as the partition's
    // counts hold them, and apart those of its paths alone: a search passes over the blocks that
    // lack a word, and within a block tells a word missing from a path by its bits. Kept current
    // by every change: a folder stored, replaced or moved adds its bits to its block; a block that
    // took many since it was built is built again, so that the bits of the folders gone do not
    // pile up.
    static constexpr qsizetype blockFolders = 64;
    // The bits of block `block` (place / blockFolders) of a partition, or null, which tells
    // nothing (not built yet: a first scan's merges leave theirs to buildBlockGrams).
    const NameBlockGrams* blockGrams(int partition, qsizetype block) const
    {
        const auto& list = m_blockGrams[size_t(partition)];
        return list && block < qsizetype(list->size()) ? (*list)[size_t(block)].get() : nullptr;
    }
    // Whether the folder at `place` of a partition is one its block's heads tell lies inside a
    // folder whose name begins with "." (FolderHeads::hidden); false when the block is not built.
    bool isHiddenPlace(int partition, qsizetype place) const
    {
        const NameBlockGrams* block = blockGrams(partition, place / blockFolders);
        return block && (block->heads.hidden >> (place % blockFolders)) & 1;
    }
    // Whether every folder of a block lies inside such a folder (false when it is not built).
    bool isHiddenBlock(int partition, qsizetype block) const;
    // Whether the path of a key lies inside a folder whose name begins with "." (holds "/.").
    static bool insideDotFolder(const Key& key);
    // Builds every block that has no bits, and the counts of the partitions that a
    // mergeCountingLater left without; first summarizes the tables stored with Summary::later.
    // `alongside`, when given, runs once on the first of the building threads that finds no
    // partition left (work of the caller's that would otherwise wait for the last partition).
    void buildBlockGrams(const std::function<void()>& alongside = {});
    // The bytes that the blocks' bits take.
    std::size_t blockGramBytes() const;
    // Every partition's array cut to fit (Partition::shrinkToFit): once a scan has stored its folders.
    void shrinkToFit();

    // The partition of a path, or of its key (stable within one run).
    static int partition(const QString& path) { return partitionOfKey(keyOf(path)); }
    static int partitionOfKey(const Key& key);

    // The table stored under `path`, or none.
    std::optional<FolderEntries> operator[](const QString& path) const;
    // The same without a copy; valid until this value changes.
    const FolderEntries* find(const QString& path) const;
    // Stores `entries` under `path`, or removes the path when it is none. Adding or removing a path
    // moves its partition's revision by one (replacing a table does not); fileCount follows the
    // difference of the counts.
    // With `blocks` later, the blocks that the change touches are left without bits, for
    // buildBlockGrams to build once: for a caller that stores many folders one by one.
    enum class Blocks { now, later };
    void set(const QString& path, std::optional<FolderEntries> entries, Summary summary = Summary::compute,
             Blocks blocks = Blocks::now);
    // set() for every folder of `folders`.
    void merge(const QHash<QString, FolderEntries>& folders, Summary summary = Summary::compute);
    // The same with the triples of `folders` counted by the caller, as above: a partition adds
    // `counted` to its counts rather than counting the tables again, and keeps counts from then on
    // (it counts the tables it held before once, when it had none). `counted` may also hold
    // tables that a later merge stores, which that merge's counts then need not hold again.
    // With `blocks` later, the blocks that the folders land in are left without bits, for
    // buildBlockGrams to build once: for a scan that stores its tables in many merges.
    void merge(const QHash<QString, FolderEntries>& folders, Summary summary, const PartitionCounts& counted,
               Blocks blocks = Blocks::now);
    // set() for every folder of `folders`, for a first scan that stores its tables in many merges and
    // counts nothing while it reads: the partitions keep neither counts nor the bits of the blocks
    // that the folders land in (both tell nothing meanwhile) until buildBlockGrams, which works out
    // both in one pass over the tables.
    void mergeCountingLater(const QHash<QString, FolderEntries>& folders, Summary summary);

    // Counts (sign 1) or takes back (sign -1) a table and its path in `counts`: the triples that a
    // partition's counts hold for it.
    static void countTriples(NameTripleCounts& counts, const Key& key, const FolderEntries& entries, int sign = 1);
    // The same counting (sign 1) gathered in `staged`, for NameTripleCounts::add(staged) later.
    static void stageTriples(NameTripleCounts::Staged& staged, const Key& key, const FolderEntries& entries);
    // The same and the runs of four digits, for a block's bits (NameBlockGrams).
    static void stageBlock(NameTripleCounts::Staged& staged, const Key& key, const FolderEntries& entries);
    // A folder's triples of digits as its block keeps them (NameBlockGrams::setFolderDigits): those
    // of its table's bytes and of its lower-case path.
    static std::uint64_t blockDigits(const Key& key, const FolderEntries& entries);

    // The folders as (path, table), partition by partition. Each step makes the folder's path from
    // its key: a loop that can work on keys reads key() instead.
    class const_iterator {
    public:
        struct value_type {
            QString path;
            const FolderEntries& entries;
        };
        value_type operator*() const
        {
            QByteArray room;
            return {pathOf(m_it.key().bytes(room)), m_it.value()};
        }
        const Key& key() const { return m_it.key(); }
        const FolderEntries& entries() const { return m_it.value(); }
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const
        {
            return m_partition == other.m_partition && (m_partition == partitionCount || m_it == other.m_it);
        }

    private:
        friend class IndexedFolders;
        const_iterator(const IndexedFolders* owner, int partition);
        void settle();
        const IndexedFolders* m_owner;
        int m_partition;
        Partition::const_iterator m_it;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, partitionCount); }

private:
    // The UTF-8 bytes of a path as its key holds them, in room that the thread keeps (valid until
    // the thread encodes its next path): for a lookup that makes no key.
    class PathBytes {
    public:
        explicit PathBytes(qsizetype length);
        char* data() { return m_data; }
        QByteArrayView view() const { return QByteArrayView(m_data, m_size); }

    private:
        char* m_data;
        qsizetype m_size;
    };
    // keyOf() into a Key or PathBytes.
    template <typename Target>
    static Target encodePath(const QString& path);
    template <typename Target>
    static Target encodePathWithSurrogates(const QString& path);
    // The key to store a new folder of `bytes` under: one that refers to its parent's key (or to
    // the one that refers to) when the parent is stored, else one that holds them whole. A folder
    // whose `subfolders` (the folders its table lists as read too) would each keep its own bytes
    // again, more of them than the key it refers to holds, gets a whole key, which they refer to.
    Key keyForNew(QByteArrayView bytes, qsizetype subfolders = 0) const;
    // The blocks that the keys of merged folders lie in (made by the first merge, shared by copies),
    // and the one that keyForNew makes keys in while a merge stores its folders.
    std::shared_ptr<Key::Blocks> m_keyBlocks;
    Key::Blocks* m_keysIn = nullptr;
    struct MergingKeys;
    // set(); with `counted`, the triples of the table stored are counted by the caller, and a
    // partition that reaches tripleCountsFrom is left for the caller to count.
    // `blocksLater`: the blocks of the places changed lose their bits, for buildBlockGrams.
    void store(const QString& path, std::optional<FolderEntries> entries, Summary summary, bool counted,
               bool blocksLater = false);
    void mergeCounted(const QHash<QString, FolderEntries>& folders, Summary summary, const PartitionCounts& counted,
                      Blocks blocks);
    // The blocks of a partition after the places `placed` changed: their folders' bits added, or
    // with `later` the blocks left without bits; the list cut to the partition's size.
    void updateBlocks(size_t partition, const std::vector<qsizetype>& placed, bool later);
    // The block's bits from its folders as they are now; with `counts`, their triples counted there too.
    // `scratch`, when given, is an empty staging area whose room a caller that builds many blocks
    // keeps from one block to the next (it is left empty again).
    // With `summarizing`, a table that is not summarized is summarized in the same pass.
    // `fullFront`: what the counts hold full of the paths of the partition's blocks built before
    // into them (NameBlockGrams::Gathering::FullFront).
    // `layout`, when given: each table is moved into it as it is read (FolderEntries::moveInto).
    std::shared_ptr<NameBlockGrams> blockOf(size_t partition, qsizetype block, NameTripleCounts* counts = nullptr,
                                            NameTripleCounts::Staged* scratch = nullptr, bool summarizing = false,
                                            NameBlockGrams::Gathering::FullFront* fullFront = nullptr,
                                            FolderEntries::Blocks* layout = nullptr);
    // buildBlockGrams for one partition.
    void buildBlockGrams(size_t partition);

    std::array<Partition, partitionCount> m_partitions;
    QUuid m_directorySetID;
    std::array<std::uint64_t, partitionCount> m_pathRevisions{};
    qint64 m_fileCount = 0;
    std::array<qint64, partitionCount> m_partitionFiles{};
    std::array<std::shared_ptr<NameTripleCounts>, partitionCount> m_tripleCounts;
    // Per partition: its counts are left for buildBlockGrams (mergeCountingLater).
    std::array<bool, partitionCount> m_countsLater{};
    // Per partition: it holds tables stored with Summary::later that are not summarized.
    std::array<bool, partitionCount> m_summariesLater{};
    // Per partition, its blocks' bits (shared by copies until a change, as each block is).
    using BlockList = std::vector<std::shared_ptr<NameBlockGrams>>;
    std::array<std::shared_ptr<BlockList>, partitionCount> m_blockGrams;
};
