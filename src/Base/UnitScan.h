#pragma once

#include <array>
#include <cstddef>

// A fast forward scan over UTF-16 units (or bytes) for the searches that read a whole history on every
// keystroke: where a match can start is rare, so the units in between are passed over in blocks.
namespace UnitScan {

// Which units a scan passes over: ASCII units and those in [passLow, passHigh] (an empty range
// when passLow > passHigh), except the up to four `stops`.
struct Pass {
    std::array<char16_t, 4> stops{};  // unused places repeat a stop
    char16_t passLow = 1;
    char16_t passHigh = 0;

    bool operator==(const Pass&) const = default;
};

// The first index from `from` on whose unit the scan does not pass over; `size` when there is none.
std::size_t findStop(const char16_t* units, std::size_t from, std::size_t size, const Pass& pass);
// The same over the bytes of a Latin-1 or UTF-8 text: ASCII bytes pass except the stops, every
// other byte stops (the range is for UTF-16 units alone).
std::size_t findStop(const unsigned char* bytes, std::size_t from, std::size_t size, const Pass& pass);
// The first index from `from` on whose byte is `a` or `b`; `size` when there is none.
std::size_t findEitherByte(const unsigned char* bytes, std::size_t from, std::size_t size, unsigned char a, unsigned char b);

}  // namespace UnitScan
