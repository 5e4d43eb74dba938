#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

// The fingerprint of an item's content as stored with it: the text the history file holds, kept
// in memory as the 32 bytes it spells when that text is a lower-case hexadecimal SHA-256 digest
// (what the program makes itself), and as the text itself otherwise (whatever a file or a peer
// gave). It reads and compares like the text: built from one, converted to one, and equal to a
// text exactly when that text is the one it was made from.
class ClipboardFingerprint {
public:
    ClipboardFingerprint() noexcept = default;
    ClipboardFingerprint(const QString& text);  // NOLINT(google-explicit-constructor): reads like a QString
    ClipboardFingerprint(const ClipboardFingerprint& other);
    ClipboardFingerprint(ClipboardFingerprint&&) noexcept = default;
    ClipboardFingerprint& operator=(const ClipboardFingerprint& other);
    ClipboardFingerprint& operator=(ClipboardFingerprint&&) noexcept = default;
    ClipboardFingerprint& operator=(const QString& text) { return *this = ClipboardFingerprint(text); }

    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT(google-explicit-constructor)
    bool isEmpty() const noexcept;

    friend bool operator==(const ClipboardFingerprint& a, const ClipboardFingerprint& b);
    friend bool operator==(const ClipboardFingerprint& a, const QString& b);

private:
    // Without `m_text`, a digest of all zeros stands for the empty text (a text of 64 zeros is
    // kept as text); with it, `m_text` is the fingerprint and the digest is unused.
    std::array<std::uint8_t, 32> m_digest{};
    std::unique_ptr<QString> m_text;
};

std::size_t qHash(const ClipboardFingerprint& fingerprint, std::size_t seed = 0) noexcept;
