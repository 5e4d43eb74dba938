#pragma once

#include <QString>

#include <optional>

// Turns the relative paths of another device's manifest into places that lie below a given folder,
// and cleans single names so that every system can hold them.
namespace SyncPathSanitizer {

// The code points that a name never keeps: \ : * ? " < > | U+0000 and every control or format
// character (general categories Cc and Cf). The slash is not among them: paths are split at it
// before any name is cleaned.
struct IllegalCharacters {
    bool contains(char32_t codePoint) const;
};
inline constexpr IllegalCharacters illegalChars{};

// Each illegal code point replaced by "_", then trailing "." and spaces removed, then white space
// (general category Z and the line breaks U+000A–U+000D, U+0085) trimmed from both ends. May be
// empty.
QString sanitizeSegment(const QString& name);

// The cleaned absolute path below `root` at which the "/"-separated relative path is stored, or
// none when the root is empty or the path is refused: empty, beginning with "/" or "\", holding U+0000, an empty, "." or
// ".." piece, a piece with "\", a first piece that is a drive prefix ("C:", "c:name"), or a piece
// that cleans to empty, "." or "..". The result always lies strictly below the cleaned root.
std::optional<QString> resolveSafeURL(const QString& relativePath, const QString& root);

}  // namespace SyncPathSanitizer
