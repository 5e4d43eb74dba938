#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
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
struct PinyinIndex {
    // A typed query, prepared once and matched against any number of titles.
    struct Query {
        explicit Query(const QString& text);

        // Whether the query occurs in `lowercasedText` (already lower-cased by the caller) as a
        // substring, as typed or with its whitespace removed. No pinyin is involved.
        bool matchesText(const QString& lowercasedText) const;

        bool operator==(const Query&) const = default;

        QString lower;    // the text, lower-cased
        QString compact;  // `lower` without whitespace
        // The characters and the bytes of `compact` when it is all ASCII; absent otherwise.
        std::optional<QStringList> letters;
        std::optional<std::vector<uint8_t>> asciiBytes;
    };

    PinyinIndex() = default;
    explicit PinyinIndex(const QString& title);

    static std::vector<uint8_t> encodeSyllables(const QString& text);

    // Whether `query` (a query's asciiBytes) can be cut into non-empty pieces, each a prefix of one
    // syllable of `encoded`, consecutive syllables, starting anywhere. A query "u" also matches a
    // syllable's "v". Costs at most the syllable bytes times the query length; allocates nothing for
    // queries under 1024 bytes.
    static bool syllableMatch(std::span<const uint8_t> query, std::span<const uint8_t> encoded);

    // The encoded syllables spelled out, unusable ones (255) left out: so the list no longer lines
    // up with the title's characters where such syllables were.
    QStringList syllables() const;

    // Whether the title matches the query by substring or by pinyin.
    bool matches(const Query& query) const;

    bool operator==(const PinyinIndex&) const = default;

    QString lowercased;
    std::vector<uint8_t> encodedSyllables;
};
