#pragma once

#include "FileSearch/Index/NameGrams.h"
#include "FileSearch/Query/FileSearchFilters.h"
#include "Shared/PinyinIndex.h"

#include <QHash>
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The typed query prepared for the byte matcher: its words as lower-case UTF-8 with their pair
// masks, the filter tokens, the folders that a typed path implies, a folder to list or search in,
// and the precomputed forms that the search runs need. A query is a value, parsed on the panel's
// thread and copied into the search jobs.
namespace FileMatcher {

// Alias (lower case) → folder name (lower case).
using Aliases = QHash<QString, QString>;

// One query word, prepared for byte matching.
struct Term {
    QString text;  // lower-cased (composed first when not ASCII)
    std::vector<std::uint8_t> bytes;  // UTF-8 of text
    bool isASCII = true;
    std::uint64_t namePairs = 0;  // FolderEntries::pairMask of bytes
    // The byte triples and pinyin steps of bytes, to be compared with a folder's
    // (FolderEntries::grams); derived from bytes, not part of the value.
    NameGrams grams = NameGrams::empty();
    std::optional<std::vector<std::uint8_t>> pronunciation;  // only in homophone queries
    // The bytes prepared once for matching pinyin syllables (an ASCII word without a
    // pronunciation); not part of the value.
    std::shared_ptr<const PinyinIndex::SyllablePattern> syllables;

    Term() = default;
    explicit Term(const QString& word, std::optional<std::vector<std::uint8_t>> pronunciation = std::nullopt);

    bool operator==(const Term& other) const
    {
        return text == other.text && bytes == other.bytes && isASCII == other.isASCII && namePairs == other.namePairs
               && pronunciation == other.pronunciation;
    }
};

// The words of `text`, split at every Unicode white-space character, empty pieces dropped.
std::vector<Term> terms(const QString& text);

struct Query {
    struct DirectoryInput {
        QString folder;  // absolute
        bool listsChildren = false;  // the typed path ended in "/"
        bool operator==(const DirectoryInput&) const = default;
    };

    FileSearchFilters filters;
    QString contentText;
    Term fullName;
    bool isPlainName = true;
    bool isLiteral = false;
    std::optional<DirectoryInput> directoryInput;
    std::vector<Term> terms;
    std::vector<std::set<QString>> folders;
    std::optional<QString> absolutePath;
    std::optional<std::vector<Term>> nameTerms;

    Query() = default;
    // Parses the typed text with the process's folder aliases. Never fails.
    explicit Query(const QString& raw);
    // The same with a given alias table.
    Query(const QString& raw, const Aliases& aliases);
    // A copy with `terms` replaced.
    Query(const Query& copying, std::vector<Term> terms);

    // A copy whose terms own fresh copies of their byte arrays (one per parallel worker).
    Query workerCopy() const;
    // The variant that matches Chinese words by their pinyin, or none.
    std::optional<Query> withHomophones() const;
    // What a folder earns for matching the typed folder names: 40, 30, or 20 × the share of sets
    // matched anywhere.
    double folderBonus(const QString& folderPath) const;

    bool operator==(const Query&) const = default;
};

// Whether position p (> 0) of a lower-case name starts a word: after a space, "(", "-", ".", "["
// or "_", or after CJK punctuation (U+3000–U+303F) or full-width punctuation (U+FF01–U+FF0F).
inline bool isWordStart(const std::uint8_t* name, qsizetype p)
{
    const std::uint8_t b = name[p - 1];
    if (b == ' ' || b == '(' || b == '-' || b == '.' || b == '[' || b == '_') return true;
    if (p < 3) return false;
    const std::uint8_t b0 = name[p - 3], b1 = name[p - 2];
    if (b0 == 0xEF && b1 == 0xBC) return b >= 0x81 && b <= 0x8F;
    return b0 == 0xE3 && b1 == 0x80;
}

// The alias table: the fixed pairs, then each XDG user folder's English standard name → the
// folder's real name when the two differ. Built from the user's "user-dirs.dirs" on first use and
// again whenever that file changed (the user renamed a folder, the desktop moved one); any thread.
Aliases folderAliases();
// A home folder's "user-dirs.dirs" ($XDG_CONFIG_HOME's, else the home's ".config"'s), and a stamp of
// it that changes whenever the file is written or replaced (all -1 while there is none).
QString userDirsPath(const QString& home);
std::array<std::int64_t, 4> userDirsStamp(const QString& path);
// The table built from a given "user-dirs.dirs" (an unreadable file adds nothing).
Aliases makeFolderAliases(const QString& userDirsPath, const QString& home);
// The table built from the text of a "user-dirs.dirs".
Aliases folderAliasesFrom(const QByteArray& content, const QString& home);

}  // namespace FileMatcher
