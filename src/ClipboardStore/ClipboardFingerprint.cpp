#include "ClipboardStore/ClipboardFingerprint.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr qsizetype digestDigits = 64;

int lowerHexValue(char16_t u)
{
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

// The digest a text spells, absent unless it is 64 lower-case hexadecimal digits, not all zero.
std::optional<std::array<std::uint8_t, 32>> digestSpelledBy(const QString& text)
{
    if (text.size() != digestDigits) return std::nullopt;
    std::array<std::uint8_t, 32> digest{};
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = lowerHexValue(units[2 * i]);
        const int low = lowerHexValue(units[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = std::uint8_t(high << 4 | low);
        any |= digest[i];
    }
    if (any == 0) return std::nullopt;
    return digest;
}

bool isZero(const std::array<std::uint8_t, 32>& digest)
{
    return std::all_of(digest.begin(), digest.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

ClipboardFingerprint::ClipboardFingerprint(const QString& text)
{
    if (text.isEmpty()) return;
    if (const auto digest = digestSpelledBy(text)) {
        m_digest = *digest;
    } else {
        m_text = std::make_unique<QString>(text);
    }
}

ClipboardFingerprint::ClipboardFingerprint(const ClipboardFingerprint& other)
    : m_digest(other.m_digest), m_text(other.m_text ? std::make_unique<QString>(*other.m_text) : nullptr)
{
}

ClipboardFingerprint& ClipboardFingerprint::operator=(const ClipboardFingerprint& other)
{
    if (this != &other) *this = ClipboardFingerprint(other);
    return *this;
}

QString ClipboardFingerprint::toString() const
{
    if (m_text) return *m_text;
    if (isZero(m_digest)) return QString();
    static constexpr char digits[] = "0123456789abcdef";
    QString text(digestDigits, Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t i = 0; i < m_digest.size(); ++i) {
        out[2 * i] = QLatin1Char(digits[m_digest[i] >> 4]);
        out[2 * i + 1] = QLatin1Char(digits[m_digest[i] & 0xF]);
    }
    return text;
}

bool ClipboardFingerprint::isEmpty() const noexcept { return m_text ? m_text->isEmpty() : isZero(m_digest); }

bool operator==(const ClipboardFingerprint& a, const ClipboardFingerprint& b)
{
    if (bool(a.m_text) != bool(b.m_text)) return false;  // a text never spells a digest
    if (a.m_text) return *a.m_text == *b.m_text;
    return a.m_digest == b.m_digest;
}

bool operator==(const ClipboardFingerprint& a, const QString& b)
{
    if (a.m_text) return *a.m_text == b;
    if (b.isEmpty()) return isZero(a.m_digest);
    const auto digest = digestSpelledBy(b);
    return digest && *digest == a.m_digest;
}

std::size_t qHash(const ClipboardFingerprint& fingerprint, std::size_t seed) noexcept
{
    return qHash(fingerprint.toString(), seed);
}
