#include "Base/UnitScan.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace UnitScan {

namespace {

bool passes(char16_t u, const Pass& pass)
{
    if (u == pass.stops[0] || u == pass.stops[1] || u == pass.stops[2] || u == pass.stops[3]) return false;
    return u < 0x80 || (u >= pass.passLow && u <= pass.passHigh);
}

}  // namespace

std::size_t findStop(const char16_t* units, std::size_t from, std::size_t size, const Pass& pass)
{
    std::size_t i = from;
#ifdef __SSE2__
    // Eight units at a time. Unsigned comparisons are signed ones after flipping the top bit.
    const __m128i notAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const bool hasRange = pass.passLow <= pass.passHigh;
    const __m128i low = _mm_set1_epi16(short(pass.passLow));
    const __m128i width = _mm_set1_epi16(short((hasRange ? char16_t(pass.passHigh - pass.passLow + 1) : char16_t(0)) ^ 0x8000));
    const __m128i s0 = _mm_set1_epi16(short(pass.stops[0]));
    const __m128i s1 = _mm_set1_epi16(short(pass.stops[1]));
    const __m128i s2 = _mm_set1_epi16(short(pass.stops[2]));
    const __m128i s3 = _mm_set1_epi16(short(pass.stops[3]));
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, notAscii), zero);
        const __m128i inRange = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(v, low), flip), width);
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, s0), _mm_cmpeq_epi16(v, s1)),
                                          _mm_or_si128(_mm_cmpeq_epi16(v, s2), _mm_cmpeq_epi16(v, s3)));
        const int passing = _mm_movemask_epi8(_mm_andnot_si128(stop, _mm_or_si128(ascii, inRange)));
        if (passing != 0xFFFF) return i + std::size_t(__builtin_ctz(unsigned(~passing) & 0xFFFFu) >> 1);
    }
#endif
    for (; i < size; ++i)
        if (!passes(units[i], pass)) return i;
    return size;
}

std::size_t findStop(const unsigned char* bytes, std::size_t from, std::size_t size, const Pass& pass)
{
    const auto passes = [&](unsigned char b) {
        return b < 0x80 && b != pass.stops[0] && b != pass.stops[1] && b != pass.stops[2] && b != pass.stops[3];
    };
    std::size_t i = from;
#ifdef __SSE2__
    // Sixteen bytes at a time; a stop of 128 and up is never an ASCII byte, and such bytes stop anyway.
    const auto stopByte = [](char16_t u) { return char(u < 0x80 ? u : 0x80); };
    const __m128i s0 = _mm_set1_epi8(stopByte(pass.stops[0]));
    const __m128i s1 = _mm_set1_epi8(stopByte(pass.stops[1]));
    const __m128i s2 = _mm_set1_epi8(stopByte(pass.stops[2]));
    const __m128i s3 = _mm_set1_epi8(stopByte(pass.stops[3]));
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s0), _mm_cmpeq_epi8(v, s1)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, s2), _mm_cmpeq_epi8(v, s3)));
        const int stopping = _mm_movemask_epi8(stop) | _mm_movemask_epi8(v);  // the top bit: not ASCII
        if (stopping != 0) return i + std::size_t(__builtin_ctz(unsigned(stopping)));
    }
#endif
    for (; i < size; ++i)
        if (!passes(bytes[i])) return i;
    return size;
}

std::size_t findEitherByte(const unsigned char* bytes, std::size_t from, std::size_t size, unsigned char a, unsigned char b)
{
    std::size_t i = from;
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(char(a));
    const __m128i vb = _mm_set1_epi8(char(b));
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
        if (found != 0) return i + std::size_t(__builtin_ctz(unsigned(found)));
    }
#endif
    for (; i < size; ++i)
        if (bytes[i] == a || bytes[i] == b) return i;
    return size;
}

}  // namespace UnitScan
