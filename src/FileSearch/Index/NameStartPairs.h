#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// Which words follow which beginnings in a folder's names, kept beside its name table: for every
// lower-case form and every word start in it after its first byte, the pair (the form's first
// three bytes, the three bytes at that word start), each pair three bits of a Bloom filter.
//
// A query of several words whose floor asks for more than a word start elsewhere in a name
// reaches it only in a name that begins with one word and holds each other word at a word start
// of its own. Most folders have names that begin with one of the words, and some that hold
// another, but few with a name that does both: the filter tells those apart before any record
// is read. A folder of a few dozen names sets about a quarter of the bits.
//
// A form's first three bytes also pair with themselves (addStart), so that the filter tells as
// well whether some form begins like a word at all: a search whose floor asks for names that
// begin with a word passes over a folder none of whose names can. They also pair, one bit each,
// with the form's length and its stem's (addWhole): a word earns a whole name's or stem's points
// only in a folder where a form or stem of its length begins like it, which the lengths of all
// the names together tell far more loosely.
//
// The same type holds a query's bits (the pairs a name beginning with one word needs), which are
// then compared with a folder's.
struct NameStartPairs {
    static constexpr std::size_t wordCount = 8;  // 512 bits: 64 bytes a folder

    // A folder's filter starts full: it tells nothing until its names are added.
    std::array<std::uint64_t, wordCount> bits;

    // Every bit set (a folder's, telling nothing) or none (a query's, asking nothing).
    static NameStartPairs full()
    {
        NameStartPairs p;
        p.bits.fill(~std::uint64_t(0));
        return p;
    }
    static NameStartPairs empty()
    {
        NameStartPairs p;
        p.bits.fill(0);
        return p;
    }

    // Adds the pair of a form's first three bytes and the three bytes at one of its word starts.
    void add(const std::uint8_t* lead, const std::uint8_t* start)
    {
        const std::uint64_t h = hash(lead, start);
        set(unsigned(h >> 55));
        set(unsigned(h >> 46) & 511u);
        set(unsigned(h >> 37) & 511u);
    }
    // Adds that some form begins with the three bytes at `form`.
    void addStart(const std::uint8_t* form) { add(form, form); }
    // The bits of a form's beginning (three bytes), for mayBeginWith.
    static std::uint64_t startOf(const std::uint8_t* lead) { return hash(lead, lead); }
    // Whether some form may begin with the three bytes whose startOf is `start`.
    bool mayBeginWith(std::uint64_t start) const
    {
        return has(unsigned(start >> 55)) && has(unsigned(start >> 46) & 511u) && has(unsigned(start >> 37) & 511u);
    }
    // Adds that some form, or its stem, of `length` bytes begins with the three bytes at `form`:
    // one bit, told apart from every pair of add by a start no UTF-8 has.
    // Of `length` 1 or 2 the form's bytes beyond it are not read.
    void addWhole(const std::uint8_t* form, std::size_t length) { set(unsigned(wholeOf(form, length) >> 55)); }
    // Whether some form or stem of `length` bytes may begin with the first three bytes at `lead`
    // (all of them, when fewer): a word of that length is then maybe a whole form or stem.
    bool mayBeWhole(const std::uint8_t* lead, std::size_t length) const { return has(unsigned(wholeOf(lead, length) >> 55)); }
    // Whether every pair of `asked` may be among these.
    bool mayHold(const NameStartPairs& asked) const
    {
        std::uint64_t missing = 0;
        for (std::size_t i = 0; i < wordCount; ++i) missing |= asked.bits[i] & ~bits[i];
        return missing == 0;
    }

    bool operator==(const NameStartPairs&) const = default;

private:
    static std::uint64_t hash(const std::uint8_t* lead, const std::uint8_t* start)
    {
        const std::uint64_t key = std::uint64_t(lead[0]) << 40 | std::uint64_t(lead[1]) << 32 | std::uint64_t(lead[2]) << 24
                                  | std::uint64_t(start[0]) << 16 | std::uint64_t(start[1]) << 8 | start[2];
        return (key ^ key >> 29) * 0x9E3779B97F4A7C15ull;
    }
    static std::uint64_t wholeOf(const std::uint8_t* lead, std::size_t length)
    {
        const std::uint8_t start[3] = {0xFF, std::uint8_t(std::min<std::size_t>(length, 0xFFFF) >> 8), std::uint8_t(length)};
        if (length >= 3) return hash(lead, start);
        const std::uint8_t shortLead[3] = {length > 0 ? lead[0] : std::uint8_t(0xFF), length > 1 ? lead[1] : std::uint8_t(0xFF),
                                           0xFF};
        return hash(shortLead, start);
    }
    void set(unsigned bit) { bits[bit >> 6] |= std::uint64_t(1) << (bit & 63); }
    bool has(unsigned bit) const { return (bits[bit >> 6] >> (bit & 63)) & 1; }
};
