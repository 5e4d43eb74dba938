#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// How the bytes of another program's selection replies become the clipboard's values, apart from
// the X connection that carries them: the reader and the clipboard view call these on what the
// owner wrote, whatever it wrote.
namespace X11SelectionData {

// The longest list of targets read (in atoms).
inline constexpr std::uint32_t maxTargets = 4096;

// The atoms of a TARGETS reply (32-bit values in the client's byte order); a trailing part of an
// atom is dropped, and at most maxTargets are kept.
std::vector<std::uint32_t> targetAtoms(const QByteArray& reply);

// The targets named, in their order, without empty names (atoms the server does not know) and
// repeats.
QStringList distinctTargets(const QStringList& names);

// The size an INCR property announces (a lower bound of what follows); none when it holds no
// 32-bit value.
std::optional<std::uint32_t> announcedSize(const QByteArray& incrValue);

// An incremental transfer of at most `maxBytes`, taken chunk by chunk as the owner writes them.
class IncrementalTransfer {
public:
    explicit IncrementalTransfer(qsizetype maxBytes) : m_maxBytes(maxBytes < 0 ? 0 : maxBytes) { }

    // How many 32-bit units to ask of the next chunk: one more than the room left holds, so that
    // a chunk beyond the limit shows itself.
    std::uint32_t nextRequestLength() const;

    enum class Step { more, done, tooLarge };
    // One chunk as read: its value, the bytes left unread after it and its type. The empty chunk
    // ends the transfer; the first type other than none is the data's.
    Step take(const QByteArray& value, std::uint32_t bytesAfter, std::uint32_t type);

    const QByteArray& bytes() const { return m_bytes; }
    std::uint32_t type() const { return m_type; }

private:
    qsizetype m_maxBytes;
    QByteArray m_bytes;
    std::uint32_t m_type = 0;
};

// The format a target stands for on the clipboard (the text targets are "text/plain"); none for the
// selection protocol's own targets, text in encodings nobody reads any more and a browser's link
// (text/x-moz-url), which stands in for a URL list.
QString formatOfTarget(const QString& target);

// Text as UTF-8 from the bytes of a text target of `type` ("STRING" is Latin-1).
QByteArray plainText(const QByteArray& bytes, const QString& type);

// A URL list (CRLF between URLs) from a browser's link: UTF-16 lines of address and title, in pairs.
QByteArray uriListFromMozUrl(const QByteArray& bytes);

// HTML as UTF-8: some browsers give it in UTF-16 with a byte-order mark.
QByteArray html(const QByteArray& bytes);

}  // namespace X11SelectionData
