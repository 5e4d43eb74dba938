#include "Base/UnitScan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::size_t slowStop(const std::vector<char16_t>& units, std::size_t from, const UnitScan::Pass& pass)
{
    for (std::size_t i = from; i < units.size(); ++i) {
        const char16_t u = units[i];
        bool stop = false;
        for (char16_t s : pass.stops) stop = stop || u == s;
        if (stop || !(u < 0x80 || (u >= pass.passLow && u <= pass.passHigh))) return i;
    }
    return units.size();
}

}  // namespace

// Random texts over the units at every edge of the classes, against the plain definition, from
// every start: a stop in any place of an eight-unit block and in the tail is found.
TEST(UnitScan, FindsTheFirstUnitNotPassedOver)
{
    const char16_t alphabet[] = {u'a', u'M', u'm', u' ', 0x7F, 0x80, 0x4DFF, 0x4E00, 0x9FFF, 0xA000, 0xFFFF, 0x8000, u'u'};
    const UnitScan::Pass passes[] = {
        {{u'm', u'M', u'm', u'm'}, 1, 0},  // ASCII only, one letter in both cases
        {{u'u', u'U', u'v', u'V'}, 1, 0},  // four stops
        {{u'm', u'M', u'm', u'm'}, 0x4E00, 0x9FFF},  // ASCII and the common ideographs
        {{0x4E00, 0x4E00, 0x4E00, 0x4E00}, 0x4E00, 0x9FFF},
        {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x8000, 0xFFFF},
    };
    std::mt19937 random(3);
    for (const UnitScan::Pass& pass : passes) {
        for (int round = 0; round < 200; ++round) {
            std::vector<char16_t> units(random() % 40);
            // Mostly passing units, so that stops fall anywhere in long runs.
            for (char16_t& u : units) u = random() % 6 ? u'a' : alphabet[random() % std::size(alphabet)];
            for (std::size_t from = 0; from <= units.size(); ++from)
                ASSERT_EQ(UnitScan::findStop(units.data(), from, units.size(), pass), slowStop(units, from, pass))
                    << "round " << round << " from " << from;
        }
    }
}

// The byte forms, against their plain definitions from every start: ASCII bytes pass except the
// stops (a stop beyond ASCII changes nothing), and the search for either of two bytes, with the
// match in any place of a sixteen-byte block and in the tail.
TEST(UnitScan, ByteScansFindTheFirstByteThatStops)
{
    const unsigned char alphabet[] = {'a', 'M', 'm', ' ', 0x7F, 0x80, 0xBF, 0xE4, 0xFF, 0x00, 'u'};
    const UnitScan::Pass passes[] = {
        {{u'm', u'M', u'm', u'm'}, 1, 0}, {{u'u', u'U', u'v', 0x4E00}, 0x4E00, 0x9FFF},  // the range is for UTF-16 units alone
    };
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> bytes(random() % 70);
        for (unsigned char& b : bytes) b = random() % 8 ? 'a' : alphabet[random() % std::size(alphabet)];
        const unsigned char a = alphabet[random() % std::size(alphabet)];
        const unsigned char b = alphabet[random() % std::size(alphabet)];
        for (std::size_t from = 0; from <= bytes.size(); ++from) {
            for (const UnitScan::Pass& pass : passes) {
                std::size_t expected = from;
                while (expected < bytes.size() && bytes[expected] < 0x80 && bytes[expected] != pass.stops[0]
                       && bytes[expected] != pass.stops[1] && bytes[expected] != pass.stops[2]
                       && bytes[expected] != pass.stops[3])
                    ++expected;
                ASSERT_EQ(UnitScan::findStop(bytes.data(), from, bytes.size(), pass), expected)
                    << "round " << round << " from " << from;
            }
            std::size_t either = from;
            while (either < bytes.size() && bytes[either] != a && bytes[either] != b) ++either;
            ASSERT_EQ(UnitScan::findEitherByte(bytes.data(), from, bytes.size(), a, b), either)
                << "round " << round << " from " << from;
        }
    }
}
