#pragma once

#include "Base/UnitScan.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// What is computed once per title so that it can be found as the user types: by plain substring,
// by full pinyin (xitongshezhi for 系统设置), by initial letters (xtsz) or by any mixture (xitsz).
//
// The encoded syllables are the title's characters (the first 1000, whitespace dropped) read by
// Pinyin::syllables, written in order and separated by single 0 bytes. A syllable of plain ASCII
// (bytes 1–127) is written as its bytes; any other (empty, or holding a byte of 0 or 128 and up,
// such as é or an unread Chinese character) as the single byte 255. The file-name index keeps names
// in the same byte form and matches them with syllableMatch.
//
// An index keeps, beside a mask of the letters its title and syllables hold (so that most titles
// are turned down without reading them), one heap block: the lower-cased title and the encoded
// syllables one after the other.
//
// The packed form holds the same syllables in fewer bytes, for indexes of many names: the
// syllables back to back without separators, a plain syllable's first byte as it is (1–127) and
// each further byte with its top bit set, an unusable or empty syllable as the single byte 0. A
// byte below 128 thus starts a syllable, and an ASCII byte found in a packed form is always one.
class PinyinIndex {
public:
    // A query's bytes prepared once for matching syllables of any number of titles or names: for
    // each byte value, the query positions it may stand at (a syllable's "v" also where the query
    // has "u"), so that one step covers a syllable byte against every query position at once.
    class SyllablePattern {
    public:
        SyllablePattern() = default;
        explicit SyllablePattern(std::span<const uint8_t> query);

        // syllableMatch of the query against `encoded`.
        bool matches(std::span<const uint8_t> encoded) const;
        // The same against the packed form of the syllables (see packSyllables).
        bool matchesPacked(std::span<const uint8_t> packed) const;
        // matches(encodeSyllables(text)) without making the encoding, where that is a plain scan:
        // each ASCII character is a syllable of its own, so the query is looked for among the
        // text's lower-cased characters with whitespace left out. Absent when the text holds a
        // character that is not ASCII before a match is found (or right after it): the caller
        // then encodes. True for a match in such a text's ASCII start is the encoding's answer too.
        std::optional<bool> matchesAsciiText(QStringView text) const;
        // The same over the bytes of a Latin-1 or UTF-8 text: a byte of 128 and up belongs to a
        // character that is not ASCII, and the answer is the one for the text's characters.
        std::optional<bool> matchesAsciiText(QLatin1StringView bytes) const;
        size_t size() const { return length_; }

        bool operator==(const SyllablePattern&) const = default;

    private:
        template <typename Unit>
        std::optional<bool> matchesAsciiUnits(const Unit* units, qsizetype size) const;

        std::array<uint64_t, 128> positions_{};
        // The same for the characters of a text: upper-case letters as their lower case, NUL none.
        std::array<uint64_t, 128> textPositions_{};
        // A query of 64 bytes and more, or one with a byte of 128 and up, is walked byte by byte.
        std::vector<uint8_t> long_;
        uint32_t length_ = 0;
        // What a scan of a text passes over until the query's first byte may match: present when
        // at most four characters can stand for it.
        std::optional<UnitScan::Pass> toFirst_;
        // The bytes a syllable that begins a match may begin with: the query's first byte, and "v"
        // for a "u" (else the first byte again).
        uint8_t first_ = 0;
        uint8_t firstOther_ = 0;
        // The same for the query's second byte (a query of one byte: none, 0x80, which every
        // continuation byte lets through anyway).
        uint8_t second_ = 0x80;
        uint8_t secondOther_ = 0x80;
    };

    // A typed query, prepared once and matched against any number of titles. The four fields are
    // read-only after construction: what matching needs of them is derived once by the constructor.
    struct Query {
        explicit Query(const QString& text);

        // Whether the query occurs in `lowercasedText` (already lower-cased by the caller) as a
        // substring, as typed or with its whitespace removed. No pinyin is involved.
        bool matchesText(const QString& lowercasedText) const;

        bool operator==(const Query&) const = default;

        QString lower;  // the text, lower-cased
        QString compact;  // `lower` without whitespace
        // The characters and the bytes of `compact` when it is all ASCII; absent otherwise.
        std::optional<QStringList> letters;
        std::optional<std::vector<uint8_t>> asciiBytes;

    private:
        friend class PinyinIndex;
        uint64_t mask_ = 0;  // what a title must hold to match (see PinyinIndex::mask_)
        uint32_t pinyinLength_ = 0;  // the length of asciiBytes; above any buffer when absent
        qsizetype textLength_ = 0;  // the shortest a composed title can be to hold `compact`
        bool lowerIsNFC_ = false;
        bool compactIsNFC_ = false;
        SyllablePattern pattern_;
    };

    PinyinIndex() = default;
    explicit PinyinIndex(const QString& title);
    PinyinIndex(const PinyinIndex& other);
    PinyinIndex(PinyinIndex&& other) noexcept;
    PinyinIndex& operator=(const PinyinIndex& other);
    PinyinIndex& operator=(PinyinIndex&& other) noexcept;
    ~PinyinIndex() = default;

    static std::vector<uint8_t> encodeSyllables(const QString& text);
    // The packed form of encoded syllables, and back: unpackSyllables(packSyllables(e)) is `e`
    // with its empty syllables read as unusable ones (which match the same).
    static std::vector<uint8_t> packSyllables(std::span<const uint8_t> encoded);
    // The size of the packed form (at most one byte more than `encoded`), and the form written to
    // room of that size (its size returned).
    static size_t packedSize(std::span<const uint8_t> encoded);
    static size_t packSyllables(std::span<const uint8_t> encoded, uint8_t* out);
    // packSyllables(encodeSyllables(text)) written to `out` when it takes at most `room` bytes,
    // and its size either way (more than `room`: nothing usable was written). A text of ASCII and
    // basic ideographs that are read each on its own is packed straight from their readings.
    static size_t packSyllablesOf(const QString& text, uint8_t* out, size_t room);
    static std::vector<uint8_t> unpackSyllables(std::span<const uint8_t> packed);
    // The same written to room for twice the packed bytes; its size returned.
    static size_t unpackSyllables(std::span<const uint8_t> packed, uint8_t* out);
    // The bytes of a packed form: the first byte of an unusable syllable, the bit that marks the
    // bytes after a syllable's first.
    static constexpr uint8_t packedUnusable = 0;
    static constexpr uint8_t packedContinuation = 0x80;
    // Whether every UTF-16 unit of `text` is ASCII.
    static bool isAsciiText(QStringView text);
    // Whether every byte is ASCII.
    static bool isAsciiText(QLatin1StringView bytes);
    // How many characters of a text the encoding reads.
    static constexpr int maxEncodedCharacters = 1000;

    // Whether `query` (a query's asciiBytes) can be cut into non-empty pieces, each a prefix of one
    // syllable of `encoded`, consecutive syllables, starting anywhere. A query "u" also matches a
    // syllable's "v". Costs at most the syllable bytes times the query length; allocates nothing for
    // queries under 1024 bytes. A caller matching one query against many buffers prepares a
    // SyllablePattern once instead.
    static bool syllableMatch(std::span<const uint8_t> query, std::span<const uint8_t> encoded);

    // Encoded syllables spelled out, unusable ones (255) left out: so the list no longer lines up
    // with the title's characters where such syllables were.
    static QStringList decodeSyllables(std::span<const uint8_t> encoded);
    QStringList syllables() const { return decodeSyllables(encodedSyllables()); }

    // Whether the title matches the query by substring or by pinyin.
    bool matches(const Query& query) const;

    // The title, lower-cased.
    QStringView lowercased() const;
    std::span<const uint8_t> encodedSyllables() const;

    bool operator==(const PinyinIndex& other) const;

private:
    size_t textOffset() const;
    qsizetype textLength() const;

    // Bits 0–31: the UTF-16 units of the lower-cased title (of its characters' composed forms when
    // the title is not composed), letters one bit each, the rest sharing bits; bits 32–63: the
    // bytes of the syllables the same way, a "v" counting as a "u" as well. A query that needs a bit
    // missing from one half cannot match by that half.
    uint64_t mask_ = 0;
    // The lower-cased title (UTF-16), then the encoded syllables; null when both are empty. A
    // title of 65535 units or more has its length in front.
    std::unique_ptr<std::byte[]> block_;
    uint32_t encodedLength_ = 0;
    bool textIsNFC_ = true;
    // The title's length in UTF-16 units, 65535 standing for that and more.
    uint16_t shortTextLength_ = 0;
};
