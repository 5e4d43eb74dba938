#pragma once

#include "FileSearch/Index/NameGrams.h"
#include "FileSearch/Index/NameStartPairs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <initializer_list>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The packed name table of one folder: every stored name's bytes, its lower-case form and its
// pinyin form in one byte array, and one fixed-size record per entry. Millions of these stay in
// memory and are scanned on every keystroke, so a table is one contiguous array of bytes plus one
// of records, with summaries that let a search pass over a whole folder without reading it.
//
// A value with copy-on-write storage: copies share both arrays until one of them is changed, so
// copying a whole index costs reference counts. A table is filled once by the folder reader
// (store, append, count, compact) and afterwards only replaced as a whole.
struct FileSearchFilters;
namespace FileMatcher {
struct Term;
}

class FolderEntries {
public:
    // One stored entry: where its forms lie in `bytes`, and its flags. The forms lie back to back
    // from nameStart: the name, its lower-case form unless that is the name itself, then its pinyin
    // encoding when it has one. A record whose lower-case form is the name or stands for it has the
    // name's length in `lowerLength` alone, and `nameLength` holds the pinyin encoding's length
    // instead; where the lower-case form is stored, the encoding is led by its length (one byte
    // below 255, else 255 and two bytes, low first). A name whose lower-case form differs from it
    // only in ASCII letters is stored as that form instead, followed by a mask of its upper-case
    // bytes (bit i%8 of byte i/8 for byte i): the search reads the lower-case form where it reads
    // any other, and the name is made from the two when it is asked for. The mask may end after its
    // last byte that is not 0, in one of the lengths that the record's forms tell (maskBytes): most
    // such names have their capitals in their first bytes, many in the first byte alone, which then
    // needs no mask at all. A million of these stay in memory, so a record is 12 bytes.
    struct Item {
        std::uint32_t nameStart = 0;  // the name's bytes
        std::uint16_t nameLength = 0;
        std::uint16_t lowerLength = 0;
        std::uint8_t flags = 0;  // Flag bits
        // Bits 0 to 3: the length of the lower-case form's extension (from its last dot, when that
        // is not its first byte), extensionUnknown when it is that long or longer; then maskLowBit,
        // casedBit, lowerBit and pinyinBit. A cased record has no lower-case form of its own, and
        // its lowerBit is maskHighBit instead.
        std::uint8_t forms = 0;
        // The first two bytes of the lower-case form (0 past its end), so that a search for names
        // that begin with a word need not read the names themselves. Both 0: not known (a record
        // made by hand), and the form must be read.
        std::uint8_t lead[2] = {0, 0};

        static constexpr std::uint8_t extensionUnknown = 15;
        // Of a cased record: the length of its case mask (maskForm).
        static constexpr std::uint8_t maskLowBit = 16;
        static constexpr std::uint8_t maskHighBit = 64;
        // The bytes at nameStart are the lower-case form, and a case mask follows them.
        static constexpr std::uint8_t casedBit = 32;
        static constexpr std::uint8_t lowerBit = 64;  // the lower-case form follows the name
        static constexpr std::uint8_t pinyinBit = 128;  // a pinyin encoding follows the forms

        bool lowerStored() const { return (forms & (lowerBit | casedBit)) == lowerBit; }
        bool cased() const { return (forms & casedBit) != 0; }
        bool hasPinyin() const { return (forms & pinyinBit) != 0; }
        // The bytes of a whole case mask of a name of `length` bytes.
        static std::uint32_t caseMaskBytes(std::uint32_t length) { return (length + 7) / 8; }
        // The length of a cased record's mask: 0, the whole mask; 1, no mask, the first byte alone
        // is upper-case; 2 and 3, a mask of one or two bytes, the bytes after it lower-case.
        std::uint32_t maskForm() const { return unsigned((forms & maskLowBit) != 0) | unsigned((forms & maskHighBit) != 0) << 1; }
        static std::uint8_t maskFormBits(std::uint32_t form)
        {
            return std::uint8_t(((form & 1) ? maskLowBit : 0) | ((form & 2) ? maskHighBit : 0));
        }
        static std::uint32_t maskBytes(std::uint32_t form, std::uint32_t length)
        {
            return form != 0 ? form - 1 : caseMaskBytes(length);
        }
        // The bytes of this cased record's case mask.
        std::uint32_t maskBytes() const { return maskBytes(maskForm(), lowerLength); }
        // Whether byte `i` of this cased record's name is upper-case, by its mask at `mask`.
        bool upperAt(const std::uint8_t* mask, std::uint32_t i) const
        {
            const std::uint32_t form = maskForm();
            if (form == 1) return i == 0;
            if (form != 0 && i / 8 >= form - 1) return false;
            return (mask[i / 8] >> (i % 8)) & 1;
        }
        // The name's length in bytes.
        std::uint16_t nameSize() const { return lowerStored() ? nameLength : lowerLength; }
        // Where the lower-case form begins: nameStart when it is the name itself or stands for it.
        std::uint32_t lowerStart() const { return nameStart + (lowerStored() ? nameLength : 0u); }
        // Where the pinyin encoding begins (right after the lower-case form or the case mask), or
        // its length where the lower-case form is stored.
        std::uint32_t pinyinStart() const
        {
            return nameStart + lowerLength + (lowerStored() ? nameLength : 0u) + (cased() ? maskBytes() : 0u);
        }

        // Whether the lead bytes are known.
        bool hasLead() const { return lead[0] != 0 || lead[1] != 0; }
        // Records are equal when their stored data are; the lead bytes are derived from them.
        bool operator==(const Item& other) const
        {
            return nameStart == other.nameStart && nameLength == other.nameLength && lowerLength == other.lowerLength
                   && flags == other.flags && forms == other.forms;
        }
    };
    static_assert(sizeof(Item) == 12, "a record is 12 bytes");

    // The bits of Item::flags.
    enum Flag : std::uint8_t {
        folder = 1,  // the entry is a folder
        package = 2,  // a package: a folder shown as one file
        aliased = 4,  // the next record holds this entry's display name
        alias = 8,  // this record is the display name of the entry before it
        scanned = 16,  // a folder whose contents are read too
    };

    // Each form is cut to this many bytes.
    static constexpr int maxFormBytes = 65535;

    // The members lie in the order a search reads them. First what a search can tell of the
    // whole table without reading its records, set by summarize() when a folder table stores the
    // table: the lead bytes, lengths, depth and word starts in the table's first 16 bytes, then
    // the name filters, their letter pairs first: the table's first 64 bytes mostly tell alone
    // that no entry can reach a search's cutoff. Until a table is summarized every bit is set,
    // which tells nothing.
    //
    // Bits 0 to 11 of `leads`: the first bytes of the records' lower-case forms (by leadBit), bits
    // 12 to 27 their first two bytes (by pairBit); then whether some record is a folder, a package,
    // has a display name or is one; the top bit is set while the table is not summarized.
    std::uint32_t leads = 0xFFFFFFFF;
    enum LeadBits : std::uint32_t {
        anyFolder = 1u << 28,
        anyPackage = 1u << 29,
        anyDisplayName = 1u << 30,
        unsummarized = 1u << 31,
    };
    // Bit n (n < 15) of `lengths`: some record's lower-case form or its stem is n bytes long; bit
    // 15: one of them is 15 bytes or longer.
    std::uint16_t lengths = 0xFFFF;
    // The number of "/" in the path the table is stored under (at most 254), set by the folder
    // table that stores it; unknownDepth until then.
    std::uint8_t depth = unknownDepth;
    static constexpr std::uint8_t unknownDepth = 255;
    bool hasPronunciations : 1 = false;  // some stored name has a pinyin form (is not ASCII)
    // The fewest characters of a file's lower-case form (80 at most; folders, packages and
    // display-name records left out), set by summarize() beside `lengths` (shares the byte of
    // hasPronunciations): every file loses at least 0.05 points per such character. 0 tells nothing.
    std::uint8_t shortestFile : 7 = 0;
    // The bytes that begin a lower-case form or a word in it (FileMatcher::isWordStart), by
    // wordStartBit, set by summarize() beside `leads`. A word whose first byte is none of these
    // begins no form and no word in one, and earns at most 40 points for an occurrence elsewhere:
    // a letter typed first that names hold only inside their words ("x" of "export") then lets
    // the folders of deeper paths be passed over.
    std::uint32_t wordStarts = ~std::uint32_t(0);
    std::int32_t count = 0;  // stored names, display-name records not counted
    // The byte triples and pinyin steps of the names, set by summarize() beside `leads`.
    NameGrams grams = NameGrams::full();
    std::uint64_t namePairs = 0;  // pairMask of every stored lower-case form
    // The pairs of adjacent syllables of two bytes or more in the names' pinyin forms, two of the
    // 64 bits a pair (addSpokenPairs), set by summarize() beside `leads`. A name's pinyin holds a
    // pronunciation (a homophone query's syllables) whole only where it has each such pair of the
    // pronunciation, which the syllable steps of `grams` tell only loosely.
    using SpokenPairs = std::uint64_t;
    SpokenPairs spokenPairs = ~SpokenPairs(0);
    // Adds the pairs of a packed pinyin form (encodePinyin) to `bits`.
    static void addSpokenPairs(SpokenPairs& bits, std::span<const std::uint8_t> packed);
    // Whether a summarized table may hold every pair of `asked`.
    bool mayHoldSpokenPairs(const SpokenPairs& asked) const { return !summarized() || (asked & ~spokenPairs) == 0; }
    // Which words follow which beginnings in the names, set by summarize() beside `grams`.
    NameStartPairs startPairs = NameStartPairs::full();

    // Where a table's records and bytes lie: one piece of memory that begins with this header, then
    // holds the records and then the bytes, in a block of its own or in one shared with other
    // tables (see Blocks). A table holds one pointer to it, and its copies share it: `items`,
    // `bytes`, `directoryFingerprint` and `storage` below are four views of that one pointer. The
    // block counts the tables that hold a piece of it and goes back when the last one goes. A
    // change to the records or bytes of a table whose piece lies in a shared block, or is held
    // by a copy too, first copies them into a growable block of the table's own.
    struct Table {
        std::uint32_t fingerprint[2];  // directoryFingerprint, low word first
        // The records' and bytes' counts and where the header lies, in two words. A piece at the
        // start of its block (its own, or the first of a shared one) lies right after the head:
        // bit 31 of `high` set, bit 30 `growable`, bits 0 to 29 the records; `low` the bytes. Any
        // other lies in a shared block, which holds small pieces only (Blocks): bits 0 to 19 of
        // `low` the bytes, the next 20 bits the records, bits 8 to 30 of `high` the words from the
        // block's head to the header.
        std::uint32_t low;
        std::uint32_t high;

        static constexpr std::uint32_t atStart = 1u << 31;
        static constexpr std::uint32_t growableBit = 1u << 30;  // the block is this table's and has spare room
        static constexpr std::uint32_t smallMask = (1u << 20) - 1;

        bool growable() const { return (high & (atStart | growableBit)) == (atStart | growableBit); }
        std::uint32_t itemCount() const
        {
            return (high & atStart) ? high & (growableBit - 1) : (low >> 20 | high << 12) & smallMask;
        }
        std::uint32_t byteCount() const { return (high & atStart) ? low : low & smallMask; }
        // The words from the block's head to the header (0: right after the head).
        std::uint32_t back() const { return (high & atStart) ? 0 : (high >> 8) & ((1u << 23) - 1); }
        void setItemCount(std::uint32_t n)
        {
            if (high & atStart) {
                high = (high & (atStart | growableBit)) | n;
            } else {
                low = (low & smallMask) | n << 20;
                high = (high & ~0xFFu) | n >> 12;
            }
        }
        void setByteCount(std::uint32_t n) { low = (high & atStart) ? n : (low & ~smallMask) | n; }
        // An empty header at `words` words after the head.
        void place(std::uint32_t words, bool isGrowable)
        {
            low = 0;
            high = words == 0 ? atStart | (isGrowable ? growableBit : 0u) : words << 8;
        }
    };
    static_assert(sizeof(Table) == 16 && sizeof(Table) % alignof(Item) == 0);
    struct BlockHead {
        std::atomic<std::uint32_t> refs;  // the tables (and a filling Blocks) that hold the block
        std::uint32_t words;  // the block's size in words, this head included
        std::uint32_t itemCapacity;  // a growable table's room, in records and in bytes
        std::uint32_t byteCapacity;
    };
    static BlockHead* headOf(const Table* t)
    {
        return reinterpret_cast<BlockHead*>(const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(t))
                                            - sizeof(BlockHead) / sizeof(std::uint32_t) - t->back());
    }
    static Item* recordsOf(const Table* t)
    {
        return reinterpret_cast<Item*>(const_cast<char*>(reinterpret_cast<const char*>(t)) + sizeof(Table));
    }
    static char* bytesOf(const Table* t)
    {
        const std::uint32_t room = t->growable() ? headOf(t)->itemCapacity : t->itemCount();
        return reinterpret_cast<char*>(recordsOf(t) + room);
    }
    static void retain(const Table* t)
    {
        if (t) headOf(t)->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(const Table* t);
    // The table of `d`, growable, held by nothing else and with room for at least `items` records
    // and `bytes` bytes, its content kept; `d` is set to it.
    static Table* changing(Table*& d, std::size_t items, std::size_t bytes);

    // The records: a list of Item over the table's piece.
    class Records {
    public:
        Records() = default;
        Records(const Records&) = delete;
        Records& operator=(const Records& other) { return assign(other.constData(), other.size()); }
        Records& operator=(const QList<Item>& list) { return assign(list.constData(), list.size()); }
        Records& operator=(std::initializer_list<Item> list) { return assign(list.begin(), qsizetype(list.size())); }

        qsizetype size() const { return d ? qsizetype(d->itemCount()) : 0; }
        qsizetype count() const { return size(); }
        bool isEmpty() const { return size() == 0; }
        bool empty() const { return size() == 0; }
        qsizetype capacity() const { return d ? (d->growable() ? qsizetype(headOf(d)->itemCapacity) : size()) : 0; }
        const Item* constData() const { return d ? recordsOf(d) : nullptr; }
        const Item* data() const { return constData(); }
        Item* data() { return d ? recordsOf(changing(d, d->itemCount(), d->byteCount())) : nullptr; }
        const Item& at(qsizetype i) const { return constData()[i]; }
        const Item& operator[](qsizetype i) const { return constData()[i]; }
        Item& operator[](qsizetype i) { return data()[i]; }
        const Item& first() const { return constData()[0]; }
        const Item& last() const { return constData()[size() - 1]; }
        const Item* begin() const { return constData(); }
        const Item* end() const { return constData() + size(); }
        const Item* cbegin() const { return begin(); }
        const Item* cend() const { return end(); }
        Item* begin() { return data(); }
        Item* end() { return data() + size(); }
        void append(const Item& item);
        void resize(qsizetype n);
        void reserve(qsizetype n);
        void clear() { resize(0); }
        QList<Item> mid(qsizetype pos, qsizetype length = -1) const;
        QList<Item> toList() const { return mid(0); }
        bool operator==(const Records& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

    private:
        friend class FolderEntries;
        Records& assign(const Item* from, qsizetype n);
        Table* d;
    };
    // The bytes: a byte array over the table's piece.
    class Bytes {
    public:
        Bytes() = default;
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes& other) { return assign(other.view()); }
        Bytes& operator=(QByteArrayView other) { return assign(other); }
        Bytes& operator=(const QByteArray& other) { return assign(QByteArrayView(other)); }

        qsizetype size() const { return d ? qsizetype(d->byteCount()) : 0; }
        bool isEmpty() const { return size() == 0; }
        bool empty() const { return size() == 0; }
        qsizetype capacity() const { return d ? (d->growable() ? qsizetype(headOf(d)->byteCapacity) : size()) : 0; }
        const char* constData() const { return d ? bytesOf(d) : nullptr; }
        const char* data() const { return constData(); }
        char* data() { return d ? bytesOf(changing(d, d->itemCount(), d->byteCount())) : nullptr; }
        char at(qsizetype i) const { return constData()[i]; }
        char operator[](qsizetype i) const { return constData()[i]; }
        char& operator[](qsizetype i) { return data()[i]; }
        const char* begin() const { return constData(); }
        const char* end() const { return constData() + size(); }
        char* begin() { return data(); }
        char* end() { return data() + size(); }
        QByteArrayView view() const { return QByteArrayView(constData(), size()); }
        operator QByteArrayView() const { return view(); }
        QByteArray toByteArray() const { return view().toByteArray(); }
        QByteArrayView mid(qsizetype pos, qsizetype length = -1) const
        {
            return length < 0 ? view().sliced(pos) : view().sliced(pos, length);
        }
        void append(QByteArrayView more);
        void append(const char* more, qsizetype n) { append(QByteArrayView(more, n)); }
        void append(char c) { append(QByteArrayView(&c, 1)); }
        void push_back(char c) { append(c); }
        void resize(qsizetype n);
        void reserve(qsizetype n);
        void clear() { resize(0); }
        bool operator==(const Bytes& other) const { return view() == other.view(); }
        bool operator==(QByteArrayView other) const { return view() == other; }

    private:
        friend class FolderEntries;
        Bytes& assign(QByteArrayView from);
        Table* d;
    };
    // The hash of the folder's stamp at the read; 0: none. It tells of the folder that the names
    // were read from, which every copy of the table holds: it is kept with the records and bytes
    // and shared by the copies, so that setting it copies nothing (a reader that finds a folder
    // unchanged gives the table it had, with the stamp's new hash). A copy read on another thread
    // meanwhile reads the old hash, the new one or, halfway, one that is neither.
    class Fingerprint {
    public:
        Fingerprint() = default;
        Fingerprint(const Fingerprint&) = delete;
        Fingerprint& operator=(const Fingerprint& other) { return *this = std::size_t(other); }
        Fingerprint& operator=(std::size_t value);
        operator std::size_t() const
        {
            if (!d) return 0;
            const std::uint64_t low = std::atomic_ref<std::uint32_t>(d->fingerprint[0]).load(std::memory_order_relaxed);
            const std::uint64_t high = std::atomic_ref<std::uint32_t>(d->fingerprint[1]).load(std::memory_order_relaxed);
            return std::size_t(low | high << 32);
        }

    private:
        Table* d;
    };
    // The block that holds the table's piece.
    class Storage {
    public:
        Storage() = default;
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;
        explicit operator bool() const { return d != nullptr; }
        // The block, to tell which tables share one; null when the table holds nothing.
        const void* get() const { return d ? headOf(d) : nullptr; }
        // The tables (and filling Blocks) that hold the block.
        long use_count() const { return d ? long(headOf(d)->refs.load(std::memory_order_relaxed)) : 0; }
        // Gives the table the records and bytes written to the piece that Blocks::take gave it:
        // `items` records and then `bytes` bytes.
        void hold(qsizetype items, qsizetype bytes)
        {
            d->setItemCount(std::uint32_t(items));
            d->setByteCount(std::uint32_t(bytes));
        }

    private:
        friend class FolderEntries;
        Table* d;
    };

    union {
        Bytes bytes{};  // every stored form, back to back
        Records items;  // one record per stored name, in storing order
        Fingerprint directoryFingerprint;
        Storage storage;
    };

    FolderEntries() noexcept { }
    FolderEntries(const FolderEntries& other) noexcept;
    FolderEntries(FolderEntries&& other) noexcept;
    FolderEntries& operator=(const FolderEntries& other) noexcept;
    FolderEntries& operator=(FolderEntries&& other) noexcept;
    ~FolderEntries() { release(storage.d); }

private:
    // Every member but the table's piece, from `other`.
    void copyValues(const FolderEntries& other) noexcept;

public:
    // Appends the forms of `name` to `bytes` and returns its record, carrying `flags`. The record
    // is not appended to `items` and `count` is left alone: the reader does both.
    Item store(const QString& name, std::uint8_t flags);
    // The same for a name as the file system lists it: its bytes are kept as they are (also when
    // they are not valid UTF-8, whose lower-case and pinyin forms then read them with replacement
    // characters).
    Item store(QByteArrayView name, std::uint8_t flags);
    Item store(const QByteArray& name, std::uint8_t flags) { return store(QByteArrayView(name), flags); }
    // Appends a pinyin encoding (cut to maxFormBytes), with its length in front or in the record,
    // for the record whose other forms were appended last, and marks the record.
    void appendPinyin(Item& item, QByteArrayView encoding);
    // Whether `lower` (not the name itself) is `name` with ASCII upper-case letters lowered and no
    // other change: the name is then stored as its lower-case form and a case mask.
    static bool differsInASCIICaseOnly(QByteArrayView name, QByteArrayView lower);
    // Writes the case mask of such a name, of the form caseMaskForm gives, to `out`
    // (Item::caseMaskBytes of its length at most) and sets its length in the record's flags;
    // returns its bytes.
    static std::uint32_t putCaseMask(QByteArrayView name, std::uint32_t form, std::uint8_t* out, Item& item);
    // The form of the case mask of such a name (Item::maskForm).
    static std::uint32_t caseMaskForm(QByteArrayView name);
    // The bytes that a pinyin form's length takes in front of it, and the length written to `out`
    // (that many bytes): one byte below 255, else 255 and two bytes, low first.
    static std::size_t pinyinLengthBytes(std::size_t length) { return length < 255 ? 1 : 3; }
    static std::size_t putPinyinLength(std::uint8_t* out, std::size_t length)
    {
        if (length < 255) {
            out[0] = std::uint8_t(length);
            return 1;
        }
        out[0] = 255;
        out[1] = std::uint8_t(length & 0xFF);
        out[2] = std::uint8_t(length >> 8);
        return 3;
    }

    // The table in storage of exactly its size, leaving this one empty with its capacity kept: a
    // reader fills one scratch table folder after folder, so its arrays grow only for the largest
    // folder. The stored table's records and bytes lie back to back in one block (see `storage`)
    // with nothing spare: a block of its own, or while a SharedBlocks lives on the thread, a
    // block that the thread's tables share.
    FolderEntries takeExact();
    // Storage for the records and bytes of many tables, back to back in blocks of a fixed size: a
    // table costs no allocation of its own. Each table holds its block through `storage`, and a
    // block goes back when the last table in it goes. A table larger than a quarter of a block
    // gets a block of its own. Blocks of a large page or more come on large pages where the system
    // offers them. One thread uses one.
    //
    // A few blocks are filled at once, a table going to the one with the least room that holds
    // it: the room that a table too large for one block's end leaves there goes to the smaller
    // tables that follow instead of being lost, and a new block leaves out only the fullest one.
    //
    // `expected`, when given, is what the pieces to be taken add up to (each the room that take
    // asks for, with a header in front, in whole 4-byte words; the pieces that get blocks of their
    // own left out): a new block is then no larger than what is left of that, so that the last
    // ones hold no room that nothing fills.
    class Blocks {
    public:
        explicit Blocks(std::size_t blockSize = std::size_t(64) << 10, std::size_t expected = 0);
        ~Blocks() { close(); }
        Blocks(const Blocks&) = delete;
        Blocks& operator=(const Blocks&) = delete;
        Blocks(Blocks&& other) noexcept
            : m_blockWords(other.m_blockWords), m_leftWords(other.m_leftWords), m_open(std::exchange(other.m_open, {})),
              m_openCount(std::exchange(other.m_openCount, 0))
        {
        }
        Blocks& operator=(Blocks&& other) noexcept
        {
            if (this != &other) {
                close();
                m_blockWords = other.m_blockWords;
                m_leftWords = other.m_leftWords;
                m_open = std::exchange(other.m_open, {});
                m_openCount = std::exchange(other.m_openCount, 0);
            }
            return *this;
        }
        // A table's piece with room for `size` bytes after its header, aligned for records: `owner`
        // holds it (and lets go of what it held) and holds nothing yet. Returns where the room begins.
        char* take(std::size_t size, Storage& owner);
        // The same in a block of exactly that size.
        static char* single(std::size_t size, Storage& owner);
        // The blocks being filled are left to the tables in them.
        void close();
        // The blocks of tables that the process holds (for tests of their lifetime).
        static std::size_t live();
        // The most blocks filled at once.
        static constexpr std::size_t openBlocks = 4;

    private:
        using Word = std::uint32_t;  // the unit of the blocks
        // A block of `words` words, its head filled in and held once.
        static BlockHead* allocate(std::size_t words);
        // `size` bytes after the header of a piece placed `at` words into `block`, for `owner`.
        static char* place(BlockHead* block, std::size_t at, Storage& owner);
        struct Open {
            BlockHead* block = nullptr;
            std::size_t used = 0;
            std::size_t words = 0;  // the block's size
        };
        std::size_t m_blockWords;
        // The words of the expected pieces not taken yet; the most a size_t holds when none are expected.
        std::size_t m_leftWords;
        std::array<Open, openBlocks> m_open;
        std::size_t m_openCount = 0;
    };
    // For as long as one lives, the tables that takeExact makes on this thread share blocks, one
    // allocation for many tables: for the reads of a whole scan, whose tables mostly live and go
    // together. Not for reads of single folders over time: a block stays as long as any of its
    // tables, so one long-lived table would keep the room of many replaced ones.
    class SharedBlocks {
    public:
        SharedBlocks();
        ~SharedBlocks();
        SharedBlocks(const SharedBlocks&) = delete;
        SharedBlocks& operator=(const SharedBlocks&) = delete;
    };
    // The bytes of the records and bytes that the table's piece holds, its header left out.
    std::size_t pieceBytes() const { return std::size_t(items.size()) * sizeof(Item) + std::size_t(bytes.size()); }
    // Moves the records and bytes into a piece that `blocks` gives, with nothing spare; a copy
    // keeps the piece it shares. For tables that are read one after the other, so that they lie
    // in that order.
    void moveInto(Blocks& blocks);
    // Empties the table and keeps its capacity.
    void clearKeepingCapacity();

    // The index in `items` of the first entry whose flags hold every bit of `requiring` and whose
    // name bytes are exactly those of `name` (case-sensitive). Display-name records are never
    // examined.
    std::optional<qsizetype> indexOfName(const QString& name, std::uint8_t requiring = 0) const;
    std::optional<qsizetype> indexOfName(QByteArrayView name, std::uint8_t requiring = 0) const;

    // Whether a query word (its lower-case bytes) is the whole name of the entry at `index`: its
    // lower-case form, its display name's, or for a package the name without ".app".
    bool hasFullName(std::span<const std::uint8_t> term, qsizetype index) const;

    // The value of `depth` for a path.
    static std::uint8_t depthOf(const QString& path);
    // Sets `lengths`, `leads` and `shortestFile` from the records and their lower-case forms.
    // With `staged`, the same pass also stages every record's forms and pinyin steps there as a
    // folder table stages a block's names (IndexedFolders::stageBlock without the path), walking
    // each pinyin form once for both.
    void summarize(NameTripleCounts::Staged* staged = nullptr);
    bool summarized() const { return (leads & unsummarized) == 0; }
    // FolderHeads::shortForms of the records (a folder table folds them into its blocks' heads).
    std::uint64_t shortForms() const;
    // The bits of `leads` and `lengths` for a first byte, the first two bytes of a form, a length.
    static std::uint32_t leadBit(std::uint8_t first) { return 1u << ((first * 0x9Du & 0xFFu) * 12u >> 8); }
    static std::uint32_t pairBit(std::uint8_t first, std::uint8_t second)
    {
        return 1u << (12u + ((std::uint32_t(first) << 8 | second) * 0x9E3779B1u >> 28));
    }
    static std::uint16_t lengthBit(std::size_t length) { return std::uint16_t(1u << std::min<std::size_t>(length, 15)); }
    // The bit of `wordStarts` for a byte: one of its own for each lower-case ASCII letter, the
    // other bytes over the remaining 6.
    static std::uint32_t wordStartBit(std::uint8_t b)
    {
        const unsigned bit = std::uint8_t(b - 'a') < 26 ? unsigned(b - 'a') : 26u + unsigned(b) % 6u;
        return std::uint32_t(1) << bit;
    }
    // Whether a summarized table may have a form or a word in one that begins with `first`.
    bool mayStartWord(std::uint8_t first) const { return !summarized() || (wordStarts & wordStartBit(first)) != 0; }
    // Sets the lead bytes of a record from its lower-case form in `bytes`.
    void setLead(Item& item) const;

    // The first position at or after `from` where `needle` (m bytes) starts in hay[0, n), or n:
    // the search that the matcher runs over a table's bytes.
    static std::size_t findBytes(const std::uint8_t* hay, std::size_t n, std::size_t from, const std::uint8_t* needle,
                                 std::size_t m);
    // Whether a word holds no lower-case letter (digits and signs): a name's syllables spell it
    // only byte for byte, each byte a syllable of its own (those of Chinese characters are
    // letters), so wherever a name holds it or spells it, its bytes lie in the table's bytes.
    static bool spelledOnlyInPlace(const FileMatcher::Term& term);
    // The 64-bit Bloom filter of adjacent byte pairs of `bytes`.
    static std::uint64_t pairMask(std::span<const std::uint8_t> bytes);
    // The pinyin form of a name: the syllables of its first 1,000 characters (white space
    // dropped), packed (PinyinIndex::packSyllables): each syllable's first byte as it is, its
    // further bytes with the top bit set, 0 for a character without an ASCII reading.
    static std::vector<std::uint8_t> encodePinyin(const QString& name);

    // What a query's words tell before any table is read, worked out once for a search rather
    // than once per folder: the summary bits each word needs, the lead bytes that names beginning
    // with a word (or having the kept full name `keep`) begin with, whether two words can begin
    // one form together. Refers to `terms`, `repeats` and `keep`, which must outlive it.
    class WordPlan {
    public:
        WordPlan(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats,
                 const std::vector<std::uint8_t>* keep);
        WordPlan(const WordPlan&) = delete;
        WordPlan& operator=(const WordPlan&) = delete;

        const std::vector<FileMatcher::Term>& terms() const { return *m_terms; }
        const std::vector<int>& repeats() const { return *m_repeats; }
        const std::vector<std::uint8_t>* keep() const { return m_keep; }
        // Whether a table's startPairs may tell that none of its names reaches a floor.
        bool asksStartPairs() const { return m_startPairsTell; }
        // Whether a table's startPairs may tell that none of its names begins like a word.
        bool asksStarts() const { return m_startsTell; }
        // floorAsksForWordStart for these words.
        bool floorAsksForWordStart(int depth, double floorScore) const
        {
            return m_startsMayAsk && floorScore - 8 + 0.4 * std::min(depth, 12) - 1e-7 > m_wordStarts;
        }

    private:
        friend class FolderEntries;
        static constexpr std::size_t most = 8;  // words told apart by their lead bytes and caps
        const std::vector<FileMatcher::Term>* m_terms;
        const std::vector<int>* m_repeats;
        const std::vector<std::uint8_t>* m_keep;
        std::vector<double> m_times;  // how many times each word counts
        bool m_small = false;  // at most `most` words
        bool m_anyEmptyWord = false;
        bool m_oneWordStartsAForm = false;  // no word is empty or begins another
        bool m_startsMayAsk = false;  // some word, none empty
        double m_wordStarts = 0;  // every word at a word start elsewhere in a name
        std::array<std::uint32_t, most> m_leadBits{};  // the bits of `leads` a form beginning with the word sets
        std::array<std::uint16_t, most> m_lengthBit{};  // the word's bit of `lengths`
        // The words' first two bytes and which of them count (a word of one byte compares one),
        // and the kept name's, with its length.
        std::array<std::uint16_t, most> m_leadValue{};
        std::array<std::uint16_t, most> m_leadMask{};
        std::size_t m_leadCount = 0;
        bool m_keepLooks = false;  // the kept name needs a test of its own: no word begins like it
        std::uint16_t m_keepValue = 0;
        std::uint16_t m_keepMask = 0;
        qsizetype m_keepSize = -1;
        // The bits of `leads` and `lengths` a form that is the kept name sets (0 with no kept name).
        std::uint32_t m_keepLeadBits = 0;
        std::uint16_t m_keepLengthBit = 0;
        qsizetype m_longest = -1;  // the longest word that is not empty (the first of them), or -1
        // The first bytes that the words and the kept name begin with, and 0.
        std::array<std::uint8_t, 256> m_firstBytes{};
        // The pairs of `startPairs` that a name beginning with each word needs to hold every other
        // word at a word start, and the most that word can earn in such a name. Only when there are
        // two words or more and at most `most`, each of three bytes or more, none beginning another.
        bool m_startPairsTell = false;
        std::array<NameStartPairs, most> m_startPairs{};
        std::array<double, most> m_beginCap{};
        // The beginnings (NameStartPairs::startOf) of the words and the kept name, when each is
        // three bytes or more: a name that begins with one of them begins like one of these.
        bool m_startsTell = false;
        std::array<std::uint64_t, most + 1> m_starts{};
        std::size_t m_startCount = 0;
        // Whether a name that is the kept name holds the pairs that one word asks for (no kept name: true).
        bool m_keepHoldsStartPairs = true;
        // Whether some name of a table may begin with a word and hold the others at word starts, or
        // need not, at this reach (the floor less the kind and depth, see outlook) and these caps.
        bool mayHoldStartPairs(const NameStartPairs& table, const std::array<double, 8>& caps, double reach) const;

        // False when a record whose lower-case form begins with `first` (0: not known) cannot
        // begin with a word nor have the kept full name. Only for at most `most` words.
        bool mayBeginWith(std::uint8_t first) const { return m_firstBytes[first] != 0; }
        // Whether a record needs more than a look at its lead bytes: it has a display name or is
        // one, is a package, has no lead bytes, may have the kept full name or begins like a word.
        // Only for at most `most` words.
        bool needsLook(const Item& r) const
        {
            if (!mayBeginWith(r.lead[0]) && !(r.flags & (aliased | alias | package))) return false;
            if ((r.flags & (aliased | alias | package)) || !r.hasLead()) return true;
            const std::uint16_t lead = std::uint16_t(r.lead[0] | r.lead[1] << 8);
            if (m_keepLooks && qsizetype(r.lowerLength) == m_keepSize && (lead & m_keepMask) == m_keepValue) return true;
            for (std::size_t k = 0; k < m_leadCount; ++k)
                if ((lead & m_leadMask[k]) == m_leadValue[k]) return true;
            return false;
        }
    };
    // The most points each word of a plan can earn in an entry of this table, its path left out
    // (see mostPoints), when the table is summarized and the plan has few enough words.
    struct WordCaps {
        std::array<double, 8> cap{};
        bool known = false;
        bool anyMissing = false;  // some word can earn nothing
        double total = 0;  // the sum of the caps, each word times its repeats
    };
    WordCaps wordCaps(const WordPlan& plan) const;
    // The same with mayHold of each word already known (bit w: word w), as a search that asked it
    // of the table before has it.
    WordCaps wordCaps(const WordPlan& plan, std::uint32_t held) const;
    // The most that any entry of this summarized table at `depth` can score for the plan's words
    // (the matcher's score, before a folder's bonus, boost or dot penalty), with every word to be
    // found in a name (no folder words) and no suffix filter: the caps, less what the start pairs
    // show no form begins with, the largest kind and the least length present, less the depth.
    // Infinite where the summaries tell nothing; minus infinity where some word can be in no name.
    // The kept full name, which ranks above every other row whatever its score, is left out: see
    // mayHoldKept.
    double scoreCeiling(const WordPlan& plan, const WordCaps& caps, int depth) const;
    // Whether the plan's kept full name may be the name of an entry here, by the summaries: a
    // form that is the full name has its length and lead bytes, and begins with its first three
    // bytes, which the start pairs hold of every form.
    bool mayHoldKept(const WordPlan& plan) const
    {
        if (!plan.keep()) return false;
        if (!summarized() || (leads & (anyPackage | anyDisplayName))) return true;
        const std::vector<std::uint8_t>& keep = *plan.keep();
        return mayHoldKeptName(plan) && (keep.empty() || startPairs.mayBeWhole(keep.data(), keep.size()))
               && (keep.size() < 3 || startPairs.mayBeginWith(NameStartPairs::startOf(keep.data())));
    }

    // Scores every entry against the query words and reports (record index, score) for each entry
    // that scores above 0, in record order, on bytes only. `folderTerms` is empty or holds one
    // flag per word: the word already occurs in the folder's path. `isCancelled` is asked before
    // the entry at every `cancelCheckInterval`-th record index; a yes ends the scan.
    void forEachMatch(const std::vector<FileMatcher::Term>& terms, int depth, const std::vector<bool>& folderTerms,
                      const FileSearchFilters& filters, bool allowEmpty, int cancelCheckInterval,
                      const std::function<bool()>& isCancelled,
                      const std::function<void(qsizetype index, double score)>& report) const;
    // The same for words that each count `repeats[w]` times (a query that repeats a word scores
    // it once per time): `terms` then holds each word once, `folderTerms` one flag per word.
    void forEachMatch(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats, int depth,
                      const std::vector<bool>& folderTerms, const FileSearchFilters& filters, bool allowEmpty,
                      int cancelCheckInterval, const std::function<bool()>& isCancelled,
                      const std::function<void(qsizetype index, double score)>& report) const;

    // What a search of the table's bytes found of one word, as the matcher would search them
    // first: where the word first lies in them (their count: nowhere), and, where it lies nowhere,
    // whether the walk of its syllable pattern over them may find it.
    struct BytesSearched {
        const FileMatcher::Term* term = nullptr;  // the word; none: nothing was searched
        std::size_t occurrence = 0;
        bool syllablesMayLie = true;
    };
    // What a caller that keeps only its best entries can no longer use: an entry sure to score below
    // `score` is passed over without being scored in full, unless it may have the full name `keep`
    // (see hasFullName), which is reported whatever its score. An entry reported may still score
    // below the floor: the caller decides.
    struct MatchFloor {
        double score = -std::numeric_limits<double>::infinity();
        const std::vector<std::uint8_t>* keep = nullptr;
        // When given, set to true where the matcher of one word, with no word in the folder's
        // path, searched the table's bytes and found the word in no form and in no name's
        // syllables: no entry holds it, nor any word that begins with it, at any score. Left as
        // it is otherwise.
        bool* foundNowhere = nullptr;
        // When given, what findsNowhere already found of its word in this table: the matcher
        // takes it instead of searching the bytes again when that word is the one it searches.
        const BytesSearched* searched = nullptr;
    };
    // forEachMatch with a floor: `report` answers the floor's score from then on (it only rises).
    void forEachMatch(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats, int depth,
                      const std::vector<bool>& folderTerms, const FileSearchFilters& filters, bool allowEmpty,
                      int cancelCheckInterval, const std::function<bool()>& isCancelled, const MatchFloor& floor,
                      const std::function<double(qsizetype index, double score)>& report) const;

    // The same for a plan made with `floor.keep` as its kept name, and, when given, the caps of
    // this table that wordCaps gave for it.
    void forEachMatch(const WordPlan& plan, const WordCaps* caps, int depth, const std::vector<bool>& folderTerms,
                      const FileSearchFilters& filters, bool allowEmpty, int cancelCheckInterval,
                      const std::function<bool()>& isCancelled, const MatchFloor& floor,
                      const std::function<double(qsizetype index, double score)>& report) const;

    // Asks for the lower-case forms of the records that may begin with one of the plan's words:
    // for a search whose floor asks for names that begin with a word, a little before it reads
    // this table (whose records should already be at hand).
    void prefetchWordStarts(const WordPlan& plan) const;
    // Asks for the table's header, which tells where its records and bytes begin (this struct's
    // own line should already be at hand).
    void prefetchTable() const
    {
        if (const Table* t = items.d) {
            __builtin_prefetch(t);
            __builtin_prefetch(reinterpret_cast<const char*>(t) + sizeof(Table) - 1);
        }
    }
    // Asks for the first lines of the table's records and bytes, for a pass that reads them all
    // next (its header should be at hand: prefetchTable() a little before); the rest follow in
    // order.
    void prefetchRecordsAndBytes() const
    {
        if (const Table* t = items.d) {
            const char* const records = reinterpret_cast<const char*>(recordsOf(t));
            const char* const data = bytesOf(t);
            for (int line = 0; line < 4; ++line) {
                __builtin_prefetch(records + 64 * line);
                __builtin_prefetch(data + 64 * line);
            }
        }
    }
    // Whether, at this floor and folder depth, only an entry whose name begins with one of the
    // words can reach the floor's score (or one that has a display name, is a package, or may
    // have the kept full name): every word elsewhere in a name scores too little.
    static bool floorAsksForWordStart(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats, int depth,
                                      double floorScore);
    // False only when no entry can reach the floor: it asks for a name that begins with a word
    // and none does. Reads the records alone (their lead bytes), not the names.
    bool mayReach(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats, int depth,
                  const MatchFloor& floor) const;
    bool mayReach(const WordPlan& plan, int depth, const MatchFloor& floor) const;

    // What the summary of a summarized table tells before any record is read. `folderWords`: a
    // word may still be found in the folder's path instead (15 points).
    struct Outlook {
        bool anyMatch = true;  // false: some word can be in no entry
        bool reachesFloor = true;  // false: no entry can reach the floor nor have the kept full name
        // False: no entry that has a word only in the folder's path (not in its names) can reach
        // the floor, and the kept full name (whatever its score) holds every word.
        bool folderWordsCount = true;
    };
    // `filesOnly`: a filter lets no folder or package through.
    Outlook outlook(const std::vector<FileMatcher::Term>& terms, const std::vector<int>& repeats, int depth,
                    const MatchFloor& floor, bool folderWords, bool fullNameHoldsWords, bool filesOnly = false) const;
    // The same for a plan made with `floor.keep` as its kept name and this table's caps for it.
    Outlook outlook(const WordPlan& plan, const WordCaps& caps, int depth, const MatchFloor& floor, bool folderWords,
                    bool fullNameHoldsWords, bool filesOnly = false) const;
    // What outlook can tell from the table's first bytes alone (its lead bytes, lengths, word
    // starts, depth, shortest file and letter pairs), its other name filters not read: false only
    // when outlook, at this floor, would find that no entry can reach it, taking every word to be
    // in some name at the most that those bytes allow (or, when the letter pairs show it is in
    // none, in some name's syllables). A search asks this of every table before anything else.
    bool firstLookMayReach(const WordPlan& plan, int depth, const MatchFloor& floor, bool folderWords,
                           bool filesOnly = false) const;
    // The same asked of the first bytes of several summarized tables folded together (a block's
    // heads, whose depth is the least of theirs), their letter pairs not known: false only when it
    // is false for every one of them. `inNoName` has the bit of each word (by its place in the
    // plan) that no name of theirs holds, in its letters or its syllables: such a word earns
    // nothing but what a folder's path gives it, and no name is the kept full name if it holds
    // the word.
    static bool firstLookMayReach(const WordPlan& plan, const FolderHeads& heads, const MatchFloor& floor, bool folderWords,
                                  bool filesOnly = false, std::uint32_t inNoName = 0);
    // False only when the plan's words (two or more) are such that no entry of this summarized
    // table can reach the floor but one whose name begins with a word and holds the others at word
    // starts, and `startPairs` shows that no name does. Reads the table's first summary bits and
    // its start pairs alone, not the name filters: a search asks this of every table first.
    bool startPairsMayReach(const WordPlan& plan, int depth, const MatchFloor& floor) const;
    // False only when the floor asks for a name that begins with a word (floorAsksForWordStart)
    // and `startPairs` shows that no form of this summarized table begins like a word or the
    // kept name. Reads the start pairs alone.
    bool startsMayReach(const WordPlan& plan, int depth, const MatchFloor& floor) const;
    // The most points one word can earn in any entry of a summarized table, its path left out: 100
    // when some form may begin with it and have its length or a stem of its length, 80 when some
    // may begin with it, 60 when some may hold it elsewhere (40 when no word of a form begins with
    // its first byte), the points of pinyin, else 0.
    double mostPoints(const FileMatcher::Term& term) const;
    // Whether some stored lower-case form may hold the word: every byte pair of the word is in
    // `namePairs` and, once the table is summarized, every triple and letter pair in `grams`.
    bool mayHold(const FileMatcher::Term& term) const;
    // Whether the word (ASCII, no pronunciation) may match the pinyin syllables of some name:
    // the table has pinyin forms and, once summarized, `grams` holds every step of the word.
    bool maySpellSyllables(const FileMatcher::Term& term) const;
    // maySpellSyllables, and then a walk of the word's syllable pattern over the table's bytes
    // (which hold every name's pinyin form): false when no name's syllables can spell the word.
    // Costs a pass over the bytes where the summary lets the word through.
    bool spellsInBytes(const FileMatcher::Term& term) const;
    // True when no record can hold the word (ASCII, no pronunciation) in a form or spell it by its
    // syllables, whatever the floor: a search of the table's bytes finds it nowhere, and the walk
    // of its syllable pattern over them finds nothing either. A table with display names, or a
    // word of another kind, is left to its records (false).
    // With `searched`, what the search and the walk found is kept there for the matcher. With
    // `unwalked`, the syllables are not walked: where the walk alone could still find the word, it
    // is set and the word is told found nowhere, as a floor that no syllables reach would have it.
    bool findsNowhere(const FileMatcher::Term& term, BytesSearched* searched = nullptr, bool* unwalked = nullptr) const;
    // Whether the word may be a whole form or stem here (100 or 95 points): some form or stem has
    // its length (`lengthBit`, by lengthBit) and one of that length begins like it (startPairs).
    bool mayBeWhole(const FileMatcher::Term& term, std::uint16_t lengthBit) const;

    // The stored forms of a record. The name is made from the lower-case form and the case mask
    // when it is stored that way; nameIs compares it without making it.
    QByteArray name(const Item& item) const;
    bool nameIs(const Item& item, QByteArrayView wanted) const;
    QByteArrayView lower(const Item& item) const { return form(item.lowerStart(), item.lowerLength); }
    QByteArrayView pinyin(const Item& item) const
    {
        if (!item.hasPinyin()) return {};
        const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.constData()) + item.pinyinStart();
        if (!item.lowerStored()) return QByteArrayView(reinterpret_cast<const char*>(at), item.nameLength);
        if (at[0] < 255) return QByteArrayView(reinterpret_cast<const char*>(at) + 1, at[0]);
        return QByteArrayView(reinterpret_cast<const char*>(at) + 3, qsizetype(at[1] | at[2] << 8));
    }
    // The lower-case form's length without its extension.
    std::uint16_t stemLength(const Item& item) const
    {
        const std::uint8_t extension = item.forms & Item::extensionUnknown;
        return extension != Item::extensionUnknown ? std::uint16_t(item.lowerLength - extension) : longStem(item);
    }
    // Sets the record's extension length from its lower-case form (of `lowerLength` bytes at its place).
    static void setExtension(Item& item, QByteArrayView lower);

    // Whether both tables are the very same storage (no copy was made).
    bool sharesStorageWith(const FolderEntries& other) const
    {
        return bytes.constData() == other.bytes.constData() && items.constData() == other.items.constData();
    }

    // Equal when `count`, `items` and `bytes` are.
    bool operator==(const FolderEntries& other) const
    {
        return count == other.count && items == other.items && bytes == other.bytes;
    }

private:
    QByteArrayView form(std::uint32_t start, std::uint16_t length) const
    {
        return QByteArrayView(bytes.constData() + start, length);
    }
    std::uint32_t append(QByteArrayView form);
    // Writes the records and then the bytes at `start`, in the piece that Blocks gave `owner`,
    // and gives that piece the table's counts and stamp.
    void copyPiece(char* start, Storage& owner) const;
    // The points an entry's words must earn to reach `floor` in this table at `depth`, with the
    // largest kind of entry present (a folder only when `folderKind`).
    double wordsReach(const MatchFloor& floor, int depth, bool folderKind) const;
    static double wordsReach(const MatchFloor& floor, int depth, bool folderKind, std::uint32_t leads, int shortestFile);
    // firstLookMayReach of a summarized table's first bytes; `grams`, when given, are its names';
    // `inNoName` as firstLookMayReach of heads has it.
    static bool headsMayReach(const WordPlan& plan, const FolderHeads& heads, const NameGrams* grams, int depth,
                              const MatchFloor& floor, bool folderWords, bool filesOnly, std::uint32_t inNoName = 0);
    // Whether some name here may be the plan's kept full name, by its lead bytes and length.
    bool mayHoldKeptName(const WordPlan& plan) const;
    // The most `wordCount` words with these caps can earn when only one of them can begin a name:
    // the others earn at most a word start elsewhere.
    static double mostWithOneWordStart(const double* cap, const double* times, size_t wordCount);
    // mostPoints with the word's bits of `leads` (its first byte's and pair's) and of `lengths`.
    double mostPoints(const FileMatcher::Term& term, std::uint32_t leadBits, std::uint16_t lengthBit) const;
    // The same with mayHold of the word known (`held`).
    double mostPoints(const FileMatcher::Term& term, bool held, std::uint32_t leadBits, std::uint16_t lengthBit) const;
    std::uint16_t longStem(const Item& item) const;
};
