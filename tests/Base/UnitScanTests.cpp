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

} // namespace

// Random texts over the units at every edge of the classes, against the plain definition, from
// every start: a stop in any place of an eight-unit block and in the tail is found.
TEST(UnitScan, FindsTheFirstUnitNotPassedOver)
{
    const char16_t alphabet[] = {u'a', u'M', u'm', u' ', 0x7F, 0x80, 0x4DFF, 0x4E00, 0x9FFF, 0xA000, 0xFFFF, 0x8000, u'u'};
    const UnitScan::Pass passes[] = {
        {{u'm', u'M', u'm', u'm'}, 1, 0},           // ASCII only, one letter in both cases
        {{u'u', u'U', u'v', u'V'}, 1, 0},           // four stops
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
