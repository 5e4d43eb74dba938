#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>

// A text kept in as few bytes as its characters allow, for the many texts a history holds:
// Latin-1 when every character fits in a byte, otherwise UTF-8 or UTF-16, whichever is smaller
// (UTF-16 too when the text holds a surrogate without its partner, which UTF-8 cannot carry).
// It reads like the QString it was made from: built from one, converted to one on demand, equal
// to one exactly when that QString holds the same UTF-16 units. Copies share one block, counted
// atomically, so a copy costs no more than a QString's; the empty text holds no block.
class CompactText {
public:
    enum class Encoding : std::uint8_t { latin1, utf8, utf16 };

    CompactText() noexcept = default;
    CompactText(const QString& text);  // NOLINT(google-explicit-constructor): reads like a QString
    explicit CompactText(QStringView text);
    explicit CompactText(QLatin1StringView text);
    // The text of UTF-8 bytes, as QString::fromUtf8 reads them (a malformed sequence becomes
    // U+FFFD), without making the QString when the bytes are ASCII.
    static CompactText fromUtf8(QByteArrayView utf8);

    CompactText(const CompactText& other) noexcept;
    CompactText(CompactText&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    CompactText& operator=(const CompactText& other) noexcept;
    CompactText& operator=(CompactText&& other) noexcept;
    ~CompactText();

    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT(google-explicit-constructor)
    QByteArray toUtf8() const;
    // Writes the size() UTF-16 units to `out`; returns the end of what it wrote.
    QChar* writeUtf16(QChar* out) const;

    // The length in UTF-16 units, as QString::size() tells it.
    qsizetype size() const noexcept { return m_block ? qsizetype(m_block->size) : 0; }
    qsizetype length() const noexcept { return size(); }
    bool isEmpty() const noexcept { return !m_block; }
    Encoding encoding() const noexcept { return m_block ? Encoding(m_block->encoding) : Encoding::latin1; }
    // The characters in place, in the form they are kept in.
    QAnyStringView view() const noexcept;
    // The bytes of a Latin-1 or UTF-8 text (empty for a UTF-16 one).
    QByteArrayView bytes() const noexcept;
    // The units of a UTF-16 text (empty for the others).
    QStringView utf16View() const noexcept;
    // Whether every character is one that case folding and normalisation treat on its own (see
    // foldsOnItsOwn): a search can compare such a text with a query unit by unit.
    bool foldsOnItsOwn() const noexcept { return !m_block || m_block->foldsOnItsOwn; }
    // Asks the processor to fetch the start of the characters ahead of a read that will soon
    // need them; changes nothing.
    void prefetch() const noexcept
    {
        if (m_block) __builtin_prefetch(m_block);
    }
    // The heap bytes the text holds (its block), for measuring.
    std::size_t heapBytes() const noexcept;

    bool startsWith(QStringView prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool startsWith(QLatin1StringView prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool startsWith(QChar c, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    // ASCII, the common CJK ideographs, CJK punctuation, kana and the full-width forms: characters
    // that neither fold to nor from anything outside this set, never join the character before
    // them and never change under normalisation.
    static bool foldsOnItsOwn(char16_t u) noexcept
    {
        if (u < 0x80 || char16_t(u - 0x4E00) <= 0x9FFF - 0x4E00) return true;  // the common cases first
        return (u >= 0x3000 && u <= 0x3029) || (u >= 0x3030 && u <= 0x303F) || (u >= 0x3041 && u <= 0x3096)
               || (u >= 0x30A0 && u <= 0x30FF) || (u >= 0xFF01 && u <= 0xFF5E);
    }

    friend bool operator==(const CompactText& a, const CompactText& b) noexcept { return equals(a, b); }
    friend bool operator==(const CompactText& a, QStringView b) noexcept { return equals(a, b); }
    friend bool operator==(const CompactText& a, const QString& b) noexcept { return equals(a, QStringView(b)); }
    friend bool operator==(const CompactText& a, QLatin1StringView b) noexcept { return equals(a, b); }

private:
    // One allocation: this header, then the characters.
    struct Block {
        std::atomic<std::uint32_t> ref;
        std::uint32_t size;  // UTF-16 units
        std::uint32_t bytes;  // bytes of the characters
        std::uint8_t encoding;
        bool foldsOnItsOwn;
        char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
        const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    };
    static bool equals(const CompactText& a, const CompactText& b) noexcept;
    static bool equals(const CompactText& a, QStringView b) noexcept;
    static bool equals(const CompactText& a, QLatin1StringView b) noexcept;
    static Block* allocate(Encoding encoding, std::uint32_t size, std::uint32_t bytes, bool foldsOnItsOwn);
    void release() noexcept;

    Block* m_block = nullptr;
};
