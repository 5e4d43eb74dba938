#include "ClipboardStore/CompactText.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::size_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

bool isAscii(const char* bytes, std::size_t size)
{
    std::size_t i = 0;
    // Eight bytes at a time.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

}  // namespace

CompactText::Block* CompactText::allocate(Encoding encoding, std::uint32_t size, std::uint32_t bytes, bool foldsOnItsOwn)
{
    void* memory = std::malloc(sizeof(Block) + bytes);
    if (!memory) throw std::bad_alloc();
    Block* block = new (memory) Block{{1}, size, bytes, std::uint8_t(encoding), foldsOnItsOwn};
    return block;
}

CompactText::CompactText(const QString& text) : CompactText(QStringView(text)) { }

CompactText::CompactText(QStringView text)
{
    const qsizetype size = text.size();
    if (size == 0) return;
    if (std::size_t(size) > kMaxCount / 3) throw std::bad_alloc();
    const char16_t* units = text.utf16();
    // One pass: whether every unit fits in Latin-1, folds on its own, and the UTF-8 length
    // (absent once a lone surrogate shows that UTF-8 cannot hold the text).
    bool latin1 = true;
    bool folds = true;
    bool utf8Possible = true;
    std::size_t utf8Bytes = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            ++utf8Bytes;
            continue;
        }
        latin1 = latin1 && u <= 0xFF;
        folds = folds && foldsOnItsOwn(u);
        if (u < 0x800) {
            utf8Bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            utf8Bytes += 4;
            ++i;
            folds = false;
        } else if (QChar::isSurrogate(u)) {
            utf8Possible = false;
        } else {
            utf8Bytes += 3;
        }
    }
    if (latin1) {
        m_block = allocate(Encoding::latin1, std::uint32_t(size), std::uint32_t(size), folds);
        char* out = m_block->data();
        for (qsizetype i = 0; i < size; ++i) out[i] = char(units[i]);
    } else if (utf8Possible && utf8Bytes < std::size_t(size) * 2) {
        m_block = allocate(Encoding::utf8, std::uint32_t(size), std::uint32_t(utf8Bytes), folds);
        const QByteArray utf8 = text.toUtf8();
        std::memcpy(m_block->data(), utf8.constData(), utf8Bytes);
    } else {
        m_block = allocate(Encoding::utf16, std::uint32_t(size), std::uint32_t(size * 2), folds);
        std::memcpy(m_block->data(), units, std::size_t(size) * 2);
    }
}

CompactText::CompactText(QLatin1StringView text)
{
    const qsizetype size = text.size();
    if (size == 0) return;
    if (std::size_t(size) > kMaxCount) throw std::bad_alloc();
    m_block = allocate(Encoding::latin1, std::uint32_t(size), std::uint32_t(size), isAscii(text.data(), std::size_t(size)));
    std::memcpy(m_block->data(), text.data(), std::size_t(size));
}

CompactText CompactText::fromUtf8(QByteArrayView utf8)
{
    if (isAscii(utf8.data(), std::size_t(utf8.size()))) return CompactText(QLatin1StringView(utf8.data(), utf8.size()));
    return CompactText(QString::fromUtf8(utf8));
}

CompactText::CompactText(const CompactText& other) noexcept : m_block(other.m_block)
{
    if (m_block) m_block->ref.fetch_add(1, std::memory_order_relaxed);
}

CompactText& CompactText::operator=(const CompactText& other) noexcept
{
    Block* block = other.m_block;  // read before release(), which clears this one (it may be `other`)
    if (block) block->ref.fetch_add(1, std::memory_order_relaxed);
    release();
    m_block = block;
    return *this;
}

CompactText& CompactText::operator=(CompactText&& other) noexcept
{
    if (this != &other) {
        release();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

CompactText::~CompactText() { release(); }

void CompactText::release() noexcept
{
    if (m_block && m_block->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_block->~Block();
        std::free(m_block);
    }
    m_block = nullptr;
}

QString CompactText::toString() const
{
    if (!m_block) return QString();
    switch (Encoding(m_block->encoding)) {
    case Encoding::latin1: return QString::fromLatin1(m_block->data(), qsizetype(m_block->bytes));
    case Encoding::utf8: {
        QString text(qsizetype(m_block->size), Qt::Uninitialized);
        writeUtf16(text.data());
        return text;
    }
    case Encoding::utf16: break;
    }
    return QString(reinterpret_cast<const QChar*>(m_block->data()), qsizetype(m_block->size));
}

QChar* CompactText::writeUtf16(QChar* out) const
{
    if (!m_block) return out;
    switch (Encoding(m_block->encoding)) {
    case Encoding::latin1: {
        std::uint32_t i = 0;
        auto* o = reinterpret_cast<char16_t*>(out);
        const auto* p = reinterpret_cast<const unsigned char*>(m_block->data());
#ifdef __SSE2__
        for (; i + 16 <= m_block->bytes; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        }
#endif
        for (; i < m_block->bytes; ++i) o[i] = p[i];
        return out + m_block->bytes;
    }
    case Encoding::utf16:
        std::memcpy(static_cast<void*>(out), m_block->data(), std::size_t(m_block->size) * 2);
        return out + m_block->size;
    case Encoding::utf8: break;
    }
    // The UTF-8 form is always made from well-formed UTF-16 (a text with a lone surrogate is kept
    // as UTF-16): decoded without checks beyond the block's end, runs of ASCII sixteen at a time.
    const auto* p = reinterpret_cast<const unsigned char*>(m_block->data());
    const unsigned char* const end = p + m_block->bytes;
    auto* o = reinterpret_cast<char16_t*>(out);
    while (p < end) {
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(v) != 0) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            p += 16;
            o += 16;
        }
        if (p == end) break;
#endif
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            p += 1;
        } else if (c < 0xE0 && end - p >= 2) {
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0 && end - p >= 3) {
            *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if (end - p >= 4) {
            const char32_t scalar = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
                                    | (p[3] & 0x3F);
            *o++ = QChar::highSurrogate(scalar);
            *o++ = QChar::lowSurrogate(scalar);
            p += 4;
        } else {
            break;  // never for a block this type made
        }
    }
    return reinterpret_cast<QChar*>(o);
}

QByteArray CompactText::toUtf8() const
{
    if (!m_block) return QByteArray();
    if (Encoding(m_block->encoding) == Encoding::utf8
        || (Encoding(m_block->encoding) == Encoding::latin1 && m_block->foldsOnItsOwn))
        return QByteArray(m_block->data(), qsizetype(m_block->bytes));  // UTF-8 already, or ASCII
    return toString().toUtf8();
}

QAnyStringView CompactText::view() const noexcept
{
    if (!m_block) return QAnyStringView();
    switch (Encoding(m_block->encoding)) {
    case Encoding::latin1: return QLatin1StringView(m_block->data(), qsizetype(m_block->bytes));
    case Encoding::utf8: return QUtf8StringView(m_block->data(), qsizetype(m_block->bytes));
    case Encoding::utf16: break;
    }
    return utf16View();
}

QByteArrayView CompactText::bytes() const noexcept
{
    if (!m_block || Encoding(m_block->encoding) == Encoding::utf16) return QByteArrayView();
    return QByteArrayView(m_block->data(), qsizetype(m_block->bytes));
}

QStringView CompactText::utf16View() const noexcept
{
    if (!m_block || Encoding(m_block->encoding) != Encoding::utf16) return QStringView();
    return QStringView(reinterpret_cast<const char16_t*>(m_block->data()), qsizetype(m_block->size));
}

std::size_t CompactText::heapBytes() const noexcept { return m_block ? sizeof(Block) + m_block->bytes : 0; }

bool CompactText::startsWith(QStringView prefix, Qt::CaseSensitivity cs) const
{
    if (prefix.size() > size()) return false;
    switch (encoding()) {
    case Encoding::latin1: return QLatin1StringView(bytes()).startsWith(prefix, cs);
    case Encoding::utf16: return utf16View().startsWith(prefix, cs);
    case Encoding::utf8: break;
    }
    // A prefix of n units lies within the first 4n bytes with whole characters to spare.
    const QByteArrayView head = bytes().first(std::min(bytes().size(), prefix.size() * 4));
    return QString::fromUtf8(head).startsWith(prefix, cs);
}

bool CompactText::startsWith(QLatin1StringView prefix, Qt::CaseSensitivity cs) const
{
    return startsWith(QStringView(QString(prefix)), cs);
}

bool CompactText::startsWith(QChar c, Qt::CaseSensitivity cs) const
{
    const char16_t unit = c.unicode();
    return startsWith(QStringView(&unit, 1), cs);
}

bool CompactText::equals(const CompactText& a, const CompactText& b) noexcept
{
    if (a.m_block == b.m_block) return true;
    if (!a.m_block || !b.m_block) return false;
    // The form follows from the characters: equal texts are kept alike.
    return a.m_block->size == b.m_block->size && a.m_block->encoding == b.m_block->encoding
           && a.m_block->bytes == b.m_block->bytes && std::memcmp(a.m_block->data(), b.m_block->data(), a.m_block->bytes) == 0;
}

bool CompactText::equals(const CompactText& a, QStringView b) noexcept
{
    if (a.size() != b.size()) return false;
    switch (a.encoding()) {
    case Encoding::latin1: return QLatin1StringView(a.bytes()) == b;
    case Encoding::utf16: return a.utf16View() == b;
    case Encoding::utf8: break;
    }
    return QAnyStringView::equal(QUtf8StringView(a.bytes().data(), a.bytes().size()), b);
}

bool CompactText::equals(const CompactText& a, QLatin1StringView b) noexcept
{
    if (a.size() != b.size()) return false;
    switch (a.encoding()) {
    case Encoding::latin1: return QLatin1StringView(a.bytes()) == b;
    case Encoding::utf16: return a.utf16View() == b;
    case Encoding::utf8: break;
    }
    return false;  // a UTF-8 text holds a character beyond Latin-1
}
