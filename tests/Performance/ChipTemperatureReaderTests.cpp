#include "Performance/ChipTemperatureReader.h"
#include "Platform/Sim/SimSensorBus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using Bytes = std::vector<std::uint8_t>;

class ChipTemperatureReaderTest : public ::testing::Test {
protected:
    FakeScheduler clock;
    SimSensorBus bus;
};

TEST(SMCReadPacketTest, EveryFieldLandsAtItsOffset)
{
    SMCReadPacket p;
    p.key = 0x01020304;
    p.version = {0x11, 0x12, 0x13, 0x14, 0x1516};
    p.limits = {0x2122, 0x2324, 0x25262728, 0x292A2B2C, 0x2D2E2F30};
    p.info.size = 0x31323334;
    p.info.type = 0x35363738;
    p.info.attributes = 0x39;
    p.padding = 0x4142;
    p.result = 0x43;
    p.status = 0x44;
    p.command = 0x45;
    p.data = 0x46474849;
    for (int i = 0; i < 32; ++i) p.bytes[i] = std::uint8_t(0x80 + i);
    const SensorBus::Packet raw = p.toBytes();
    auto at32 = [&](std::size_t o) {
        std::uint32_t v;
        std::memcpy(&v, raw.data() + o, 4);
        return v;
    };
    auto at16 = [&](std::size_t o) {
        std::uint16_t v;
        std::memcpy(&v, raw.data() + o, 2);
        return v;
    };
    EXPECT_EQ(at32(0), 0x01020304u);
    EXPECT_EQ(raw[4], 0x11);
    EXPECT_EQ(raw[5], 0x12);
    EXPECT_EQ(raw[6], 0x13);
    EXPECT_EQ(raw[7], 0x14);
    EXPECT_EQ(at16(8), 0x1516);
    EXPECT_EQ(at16(10), 0);
    EXPECT_EQ(at16(12), 0x2122);
    EXPECT_EQ(at16(14), 0x2324);
    EXPECT_EQ(at32(16), 0x25262728u);
    EXPECT_EQ(at32(20), 0x292A2B2Cu);
    EXPECT_EQ(at32(24), 0x2D2E2F30u);
    EXPECT_EQ(at32(28), 0x31323334u);
    EXPECT_EQ(at32(32), 0x35363738u);
    EXPECT_EQ(raw[36], 0x39);
    EXPECT_EQ(raw[37], 0);
    EXPECT_EQ(at16(38), 0x4142);
    EXPECT_EQ(raw[40], 0x43);
    EXPECT_EQ(raw[41], 0x44);
    EXPECT_EQ(raw[42], 0x45);
    EXPECT_EQ(raw[43], 0);
    EXPECT_EQ(at32(44), 0x46474849u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(raw[48 + i], 0x80 + i);
    const SMCReadPacket back = SMCReadPacket::fromBytes(raw);
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
    EXPECT_EQ(SMCReadPacket{}.toBytes(), SensorBus::Packet{});
}

TEST(ChipTemperatureReaderStaticTest, CodesKeysAndFamilies)
{
    EXPECT_EQ(ChipTemperatureReader::code("TC0D"), 0x54433044u);
    EXPECT_EQ(ChipTemperatureReader::sensorKeys.front(), "TC0D");
    EXPECT_EQ(ChipTemperatureReader::sensorKeys.back(), "Tg1h");
    std::map<std::string, int> families;
    std::set<std::string_view> distinct;
    for (std::string_view key : ChipTemperatureReader::sensorKeys) {
        ++families[std::string(key.substr(0, 2))];
        distinct.insert(key);
    }
    EXPECT_EQ(distinct.size(), 127u);
    EXPECT_EQ(families, (std::map<std::string, int>{{"TC", 27}, {"TG", 2}, {"Tp", 38}, {"Tg", 29}, {"Te", 11}, {"Tf", 20}}));
}

TEST(ChipTemperatureReaderStaticTest, DecodesTemperaturesAndFanSpeeds)
{
    const auto sp78 = ChipTemperatureReader::code("sp78");
    const auto flt = ChipTemperatureReader::code("flt ");
    const auto fpe2 = ChipTemperatureReader::code("fpe2");
    auto floatBytes = [](float f) {
        Bytes b(4);
        std::memcpy(b.data(), &f, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::uint32_t type;
        Bytes bytes;
        std::optional<double> temperature;
        std::optional<int> rpm;
    };
    const Case cases[] = {
        {"sp78 42.5", sp78, {0x2A, 0x80}, 42.5, std::nullopt},
        {"sp78 negative", sp78, {0xFF, 0x00}, std::nullopt, std::nullopt},
        {"sp78 wrong size", sp78, {0x2A}, std::nullopt, std::nullopt},
        {"float 0", flt, floatBytes(0.0f), std::nullopt, 0},
        {"float 150", flt, floatBytes(150.0f), std::nullopt, 150},
        {"float 149.9", flt, floatBytes(149.9f), double(149.9f), 150},
        {"float 1234.5", flt, floatBytes(1234.5f), std::nullopt, 1235},
        {"float negative", flt, floatBytes(-3.0f), std::nullopt, std::nullopt},
        {"float above range", flt, floatBytes(40000.0f), std::nullopt, std::nullopt},
        {"float not finite", flt, floatBytes(std::numeric_limits<float>::infinity()), std::nullopt, std::nullopt},
        {"fpe2 2000", fpe2, {0x1F, 0x40}, std::nullopt, 2000},
        {"unknown type", ChipTemperatureReader::code("ui8 "), {0x20}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChipTemperatureReader::decode(c.type, c.bytes), c.temperature);
        EXPECT_EQ(ChipTemperatureReader::decodeFanRPM(c.type, c.bytes), c.rpm);
    }
}

TEST(ChipTemperatureReaderStaticTest, HotKeysAreTheHottestPerFamilyWithTiesInListOrder)
{
    const std::vector<std::pair<std::string, double>> pairs = {
        {"Tp01", 50}, {"Tp05", 61}, {"Tg05", 40}, {"Tp0D", 61}, {"Tp0H", 55},
        {"Tg0D", 70}, {"Tg0L", 45}, {"Tp0L", 30}, {"Tg0T", 45}, {"Tp0P", 20},
    };
    EXPECT_EQ(ChipTemperatureReader::selectHotKeys(pairs, 2), (std::vector<std::string>{"Tp05", "Tp0D", "Tg0D", "Tg0L"}));
    EXPECT_TRUE(ChipTemperatureReader::selectHotKeys(pairs, 0).empty());
    EXPECT_TRUE(ChipTemperatureReader::selectHotKeys({}, 2).empty());
}

TEST_F(ChipTemperatureReaderTest, FourKeysAreReadEveryTimeWithoutHotKeys)
{
    const char* keys[] = {"TC0D", "TC0E", "Tp09", "Tg05"};
    double value = 40;
    for (const char* key : keys) bus.setSP78(key, value += 5);
    ChipTemperatureReader reader(bus, clock);
    EXPECT_EQ(reader.read(0), 60.0);
    EXPECT_EQ(reader.availableKeys, (std::vector<std::string>{"TC0D", "TC0E", "Tp09", "Tg05"}));
    for (int i = 0; i < 3; ++i) {
        clock.advance(61);
        EXPECT_EQ(reader.read(0), 60.0);
        EXPECT_FALSE(reader.hotKeys);
    }
    for (const char* key : keys) EXPECT_EQ(bus.calls(key), 1 + 4) << key;  // information once, four reads
}

TEST_F(ChipTemperatureReaderTest, TenKeysKeepTheTwoHottestOfEachFamilyBetweenFullReads)
{
    const std::pair<const char*, double> keys[] = {
        {"Tp09", 50}, {"Tp0T", 61}, {"Tp01", 61}, {"Tp05", 40}, {"Tp0D", 30},
        {"Tg05", 45}, {"Tg0D", 70}, {"Tg0L", 45}, {"Tg0T", 20}, {"Tg0f", 10},
    };
    for (const auto& [key, celsius] : keys) bus.setSP78(key, celsius);
    ChipTemperatureReader reader(bus, clock);
    EXPECT_EQ(reader.read(0), 70.0);
    EXPECT_EQ(reader.hotKeys, (std::vector<std::string>{"Tp0T", "Tp01", "Tg0D", "Tg05"}));

    const int callsBefore = bus.totalCalls();
    clock.advance(30);
    EXPECT_EQ(reader.read(0), 70.0);
    EXPECT_EQ(bus.totalCalls() - callsBefore, 4);  // only the hot keys
    EXPECT_EQ(bus.calls("Tp09"), 2);  // information and the full read

    clock.advance(31);  // 61 s after the full read: all keys again
    bus.setSP78("Tp0D", 99);
    EXPECT_EQ(reader.read(0), 99.0);
    EXPECT_EQ(reader.hotKeys, (std::vector<std::string>{"Tp0D", "Tp0T", "Tg0D", "Tg05"}));
}

TEST_F(ChipTemperatureReaderTest, MinimumIntervalAnswersFromTheCacheWithoutADriverCall)
{
    bus.setSP78("TC0D", 50);
    ChipTemperatureReader reader(bus, clock);
    EXPECT_EQ(reader.read(6), 50.0);
    const int calls = bus.totalCalls();
    bus.setSP78("TC0D", 55);
    clock.advance(3);
    EXPECT_EQ(reader.read(6), 50.0);
    EXPECT_EQ(bus.totalCalls(), calls);
    EXPECT_EQ(reader.read(0), 55.0);  // interval 0 always reads
    EXPECT_EQ(bus.totalCalls(), calls + 1);
    clock.advance(6);
    bus.setSP78("TC0D", 57);
    EXPECT_EQ(reader.read(6), 57.0);
}

TEST_F(ChipTemperatureReaderTest, FanSpeedsCountedByFNum)
{
    ChipTemperatureReader reader(bus, clock);
    EXPECT_EQ(reader.readFanSpeeds(), std::nullopt);  // no FNum key
    bus.setKey("FNum", "ui8 ", {17});
    EXPECT_EQ(reader.readFanSpeeds(), std::nullopt);
    bus.setKey("FNum", "ui8 ", {0});
    EXPECT_EQ(reader.readFanSpeeds(), (std::vector<std::optional<int>>{}));
    bus.setKey("FNum", "ui8 ", {3});
    bus.setKey("F0Ac", "fpe2", {0x1F, 0x40});
    bus.setFloat("F2Ac", 1234.5f);  // F1Ac unknown
    EXPECT_EQ(reader.readFanSpeeds(), (std::vector<std::optional<int>>{2000, std::nullopt, 1235}));
    bus.setKey("FNum", "fpe2", {0, 3});  // a count of another type
    ChipTemperatureReader fresh(bus, clock);
    EXPECT_EQ(fresh.readFanSpeeds(), std::nullopt);
}

TEST_F(ChipTemperatureReaderTest, ThreeFailedReadsDropAKeyAndTheLastOneClosesTheConnection)
{
    bus.setSP78("TC0D", 50);
    bus.setSP78("TC0E", 60);
    ChipTemperatureReader reader(bus, clock);
    EXPECT_EQ(reader.read(0), 60.0);
    bus.setReadFails("TC0E", true);
    EXPECT_EQ(reader.read(0), 50.0);
    EXPECT_EQ(reader.read(0), 50.0);
    EXPECT_EQ(reader.availableKeys->size(), 2u);
    EXPECT_EQ(reader.read(0), 50.0);  // third failure in a row
    EXPECT_EQ(reader.availableKeys, (std::vector<std::string>{"TC0D"}));
    EXPECT_EQ(reader.metadata.count("TC0E"), 0u);

    bus.setReadFails("TC0D", true);
    reader.read(0);
    reader.read(0);
    EXPECT_TRUE(bus.isOpen());
    EXPECT_EQ(reader.read(0), std::nullopt);
    EXPECT_FALSE(bus.isOpen());
    EXPECT_EQ(reader.connection, 0u);
    const int opens = bus.openAttempts();
    clock.advance(4.9);
    EXPECT_EQ(reader.read(0), std::nullopt);
    EXPECT_EQ(bus.openAttempts(), opens);
    bus.setReadFails("TC0D", false);
    clock.advance(0.1);
    EXPECT_EQ(reader.read(0), 50.0);  // reopened after the 5 s back-off, keys scanned again
    EXPECT_EQ(bus.openAttempts(), opens + 1);
}

TEST_F(ChipTemperatureReaderTest, OpenAttemptsBackOff5To300Seconds)
{
    bus.setOpenRefused(true);
    ChipTemperatureReader reader(bus, clock);
    EXPECT_EQ(bus.openAttempts(), 1);
    std::vector<double> gaps;
    double last = toSeconds(clock.uptime());
    for (int step = 0; step < 7000; ++step) {
        clock.advance(0.5);
        const int before = bus.openAttempts();
        reader.read(0);
        reader.readFanSpeeds();
        if (bus.openAttempts() != before) {
            gaps.push_back(toSeconds(clock.uptime()) - last);
            last = toSeconds(clock.uptime());
        }
        if (gaps.size() == 6) break;
    }
    EXPECT_EQ(gaps, (std::vector<double>{5, 15, 45, 135, 300, 300}));
}

TEST_F(ChipTemperatureReaderTest, NoUsableKeyScansAgainAfterAGrowingDelay)
{
    bus.setKey("TC0D", "ui8 ", {40});  // not a temperature type
    ChipTemperatureReader reader(bus, clock);
    EXPECT_EQ(reader.read(0), std::nullopt);
    EXPECT_EQ(reader.scanBackoff, 60);
    bus.setSP78("TC0D", 41);
    clock.advance(29);
    EXPECT_EQ(reader.read(0), std::nullopt);  // no new scan before 30 s
    clock.advance(1);
    EXPECT_EQ(reader.read(0), std::nullopt);  // key information is remembered per connection
    EXPECT_EQ(reader.scanBackoff, 120);
}

}  // namespace
