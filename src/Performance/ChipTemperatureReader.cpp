#include "Performance/ChipTemperatureReader.h"

#include "Platform/SensorBus.h"
#include "Platform/CurrentScheduler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t typeSP78 = ChipTemperatureReader::code("sp78");
constexpr std::uint32_t typeFloat = ChipTemperatureReader::code("flt ");
constexpr std::uint32_t typeFPE2 = ChipTemperatureReader::code("fpe2");
constexpr std::uint32_t typeUInt8 = ChipTemperatureReader::code("ui8 ");

bool usableTemperatureKey(const SMCReadPacket::KeyInfo& info)
{
    return (info.type == typeSP78 && info.size == 2) || (info.type == typeFloat && info.size == 4);
}

float hostFloat(std::span<const std::uint8_t> bytes)
{
    float value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

std::uint16_t bigEndian16(std::span<const std::uint8_t> bytes) { return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]); }

}  // namespace

const std::array<std::string_view, 127> ChipTemperatureReader::sensorKeys = {
    "TC0D", "TC0E", "TC0F", "TCAD", "TCAC", "TCBC", "TC0c", "TC1c", "TC2c", "TC3c", "TC4c", "TC5c", "TC6c", "TC7c", "TC8c",
    "TC9c", "TC0C", "TC1C", "TC2C", "TC3C", "TC4C", "TC5C", "TC6C", "TC7C", "TC8C", "TC9C", "TCGC", "TG0D", "TGDD", "Tp09",
    "Tp0T", "Tp01", "Tp05", "Tp0D", "Tp0H", "Tp0L", "Tp0P", "Tp0X", "Tp0b", "Tg05", "Tg0D", "Tg0L", "Tg0T", "Tp1h", "Tp1t",
    "Tp1p", "Tp1l", "Tp0f", "Tp0j", "Tg0f", "Tg0j", "Te05", "Te0L", "Te0P", "Te0S", "Tf04", "Tf09", "Tf0A", "Tf0B", "Tf0D",
    "Tf0E", "Tf44", "Tf49", "Tf4A", "Tf4B", "Tf4D", "Tf4E", "Tf14", "Tf18", "Tf19", "Tf1A", "Tf24", "Tf28", "Tf29", "Tf2A",
    "Te09", "Te0H", "Tp0V", "Tp0Y", "Tp0e", "Tg0G", "Tg0H", "Tg1U", "Tg1k", "Tg0K", "Tg0d", "Tg0e", "Tg0k", "Tp00", "Tp04",
    "Tp08", "Tp0C", "Tp0G", "Tp0K", "Tp0O", "Tp0R", "Tp0U", "Tp0a", "Tp0d", "Tp0g", "Tp0m", "Tp0p", "Tp0u", "Tp0y", "Tg0U",
    "Tg0X", "Tg0g", "Tg1Y", "Tg1c", "Tg1g", "Tp07", "Tp0I", "Tp0E", "Te07", "Te08", "Te0c", "Te0h", "Te0i", "Tg1e", "Tg0c",
    "Tg0b", "Tg1d", "Tg07", "Tg1f", "Tg09", "Tg0a", "Tg1h"};

ChipTemperatureReader::ChipTemperatureReader() : ChipTemperatureReader(SensorBus::current(), currentScheduler()) { }

ChipTemperatureReader::ChipTemperatureReader(SensorBus& bus, const Clock& clock) : m_bus(bus), m_clock(clock)
{
    openConnection();
}

ChipTemperatureReader::~ChipTemperatureReader()
{
    if (connection != 0) m_bus.close(connection);
}

void ChipTemperatureReader::openConnection()
{
    const SensorBus::Service service = m_bus.matchingService("AppleSMC");
    SensorBus::Connection opened = 0;
    SensorBus::KernelResult result = SensorBus::failure;
    if (service != 0) {
        result = m_bus.open(service, 0, opened);
        m_bus.releaseService(service);
    }
    if (service != 0 && result == SensorBus::success && opened != 0) {
        connection = opened;
        openRetryAfter = 0;
        openBackoff = 5;
        resetConnectionState();
        return;
    }
    connection = 0;
    openRetryAfter = now() + openBackoff;
    openBackoff = std::min(openBackoff * 3, 300.0);
}

void ChipTemperatureReader::resetConnectionState()
{
    availableKeys.reset();
    hotKeys.reset();
    lastFullScanAt = 0;
    lastReadAt = 0;
    cachedValue.reset();
    metadata.clear();
    consecutiveFailures.clear();
}

std::optional<SMCReadPacket> ChipTemperatureReader::call(const SMCReadPacket& input)
{
    if (connection == 0) return std::nullopt;
    const SensorBus::Packet in = input.toBytes();
    SensorBus::Packet out{};
    std::size_t size = SensorBus::packetSize;
    const SensorBus::KernelResult result = m_bus.call(connection, SensorPacketLayout::structSelector, in, out, size);
    if (result != SensorBus::success || size != SensorBus::packetSize) return std::nullopt;
    SMCReadPacket output = SMCReadPacket::fromBytes(out);
    if (output.result != 0) return std::nullopt;
    return output;
}

std::optional<ChipTemperatureReader::KeyInfo> ChipTemperatureReader::keyInfo(const std::string& key)
{
    if (auto it = metadata.find(key); it != metadata.end()) return it->second;
    SMCReadPacket input;
    input.key = code(key);
    input.command = SMCReadPacket::keyInfoCommand;
    const auto output = call(input);
    if (!output) return std::nullopt;
    const KeyInfo info = output->info;
    if (info.size < 1 || info.size > 32) return std::nullopt;
    metadata.emplace(key, info);
    return info;
}

std::optional<SMCReadPacket> ChipTemperatureReader::readPacket(const std::string& key, const KeyInfo& info)
{
    SMCReadPacket input;
    input.key = code(key);
    input.info.size = info.size;
    input.command = SMCReadPacket::readKeyCommand;
    return call(input);
}

std::optional<double> ChipTemperatureReader::decode(std::uint32_t type, std::span<const std::uint8_t> bytes)
{
    double value;
    if (type == typeSP78 && bytes.size() == 2)
        value = static_cast<std::int16_t>(bigEndian16(bytes)) / 256.0;
    else if (type == typeFloat && bytes.size() == 4)
        value = hostFloat(bytes);
    else
        return std::nullopt;
    if (!std::isfinite(value) || value <= 0 || value >= 150) return std::nullopt;
    return value;
}

std::optional<int> ChipTemperatureReader::decodeFanRPM(std::uint32_t type, std::span<const std::uint8_t> bytes)
{
    double value;
    if (type == typeFPE2 && bytes.size() == 2)
        value = bigEndian16(bytes) / 4.0;
    else if (type == typeFloat && bytes.size() == 4)
        value = hostFloat(bytes);
    else
        return std::nullopt;
    if (!std::isfinite(value) || value < 0 || value > 32767) return std::nullopt;
    return static_cast<int>(std::round(value));
}

std::vector<std::string> ChipTemperatureReader::selectHotKeys(const std::vector<std::pair<std::string, double>>& pairs,
                                                              int perFamily)
{
    std::vector<std::string> keys;
    if (perFamily <= 0 || pairs.empty()) return keys;
    // Families in order of first appearance, each with its pairs' positions in input order.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> families;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string family = pairs[i].first.substr(0, 2);
        auto it = std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.first == family; });
        if (it == families.end()) {
            families.push_back({family, {}});
            it = families.end() - 1;
        }
        it->second.push_back(i);
    }
    for (auto& [family, positions] : families) {
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return pairs[a].second > pairs[b].second; });
        const std::size_t take = std::min(positions.size(), static_cast<std::size_t>(perFamily));
        for (std::size_t i = 0; i < take; ++i) keys.push_back(pairs[positions[i]].first);
    }
    return keys;
}

bool ChipTemperatureReader::ensureConnection()
{
    if (connection != 0) return true;
    if (now() < openRetryAfter) return false;
    openConnection();
    return connection != 0;
}

void ChipTemperatureReader::closeConnection()
{
    if (connection != 0) m_bus.close(connection);
    connection = 0;
}

std::optional<double> ChipTemperatureReader::read(double minInterval)
{
    const double t = now();
    // 1. Cache.
    if (minInterval > 0 && lastReadAt > 0 && t - lastReadAt < minInterval) return cachedValue;
    // 2. Connection.
    if (!ensureConnection()) return std::nullopt;
    // 3. Key scan.
    if (!availableKeys || (availableKeys->empty() && t >= retryAfter)) {
        std::vector<std::string> kept;
        for (std::string_view candidate : sensorKeys) {
            const std::string key(candidate);
            const auto info = keyInfo(key);
            if (info && usableTemperatureKey(*info)) kept.push_back(key);
        }
        const bool none = kept.empty();
        availableKeys = std::move(kept);
        hotKeys.reset();
        lastFullScanAt = 0;
        if (none) {
            retryAfter = t + scanBackoff;
            scanBackoff = std::min(scanBackoff * 2, 600.0);
        } else {
            scanBackoff = 30;
        }
    }
    // 4. Nothing to read.
    if (!availableKeys || availableKeys->empty()) return std::nullopt;
    // 5. What to read.
    const std::size_t availableCount = availableKeys->size();
    bool fullRead = true;
    bool collect = false;
    // Keys are only removed after the loop, so the list read from stays as it is meanwhile.
    const std::vector<std::string>* chosen = &*availableKeys;
    if (availableCount <= 6) {
    } else if (hotKeys && !hotKeys->empty() && t - lastFullScanAt < 60) {
        chosen = &*hotKeys;
        fullRead = false;
    } else {
        collect = true;
    }
    // 6. Read.
    std::optional<double> maximum;
    std::vector<std::pair<std::string, double>> collected;
    std::vector<std::string> dropped;
    for (const std::string& key : *chosen) {
        const auto info = keyInfo(key);
        if (!info) continue;
        const auto packet = readPacket(key, *info);
        if (!packet) {
            if (++consecutiveFailures[key] >= 3) {
                metadata.erase(key);
                consecutiveFailures.erase(key);
                dropped.push_back(key);
            }
            continue;
        }
        consecutiveFailures[key] = 0;
        const auto value = decode(info->type, std::span<const std::uint8_t>(packet->bytes, info->size));
        if (!value) continue;
        maximum = maximum ? std::max(*maximum, *value) : *value;
        if (collect) collected.emplace_back(key, *value);
    }
    // 7. Dropped keys.
    if (!dropped.empty()) {
        auto isDropped = [&](const std::string& key) { return std::find(dropped.begin(), dropped.end(), key) != dropped.end(); };
        std::erase_if(*availableKeys, isDropped);
        if (hotKeys) std::erase_if(*hotKeys, isDropped);
        if (!fullRead) hotKeys.reset();
        if (availableKeys->empty()) {
            closeConnection();
            resetConnectionState();
            openRetryAfter = t + openBackoff;
            openBackoff = std::min(openBackoff * 3, 300.0);
            return std::nullopt;
        }
    }
    // 8. Hot keys.
    if (fullRead) {
        lastFullScanAt = t;
        if (availableKeys->size() >= 7) {
            std::vector<std::string> hot = selectHotKeys(collected, 2);
            if (hot.empty())
                hotKeys.reset();
            else
                hotKeys = std::move(hot);
        }
    } else if (!maximum) {
        hotKeys.reset();
    }
    // 9. Done.
    lastReadAt = t;
    cachedValue = maximum;
    return maximum;
}

std::optional<std::vector<std::optional<int>>> ChipTemperatureReader::readFanSpeeds()
{
    if (!ensureConnection()) return std::nullopt;
    const std::string countKey = "FNum";
    const auto countInfo = keyInfo(countKey);
    if (!countInfo || countInfo->type != typeUInt8 || countInfo->size != 1) return std::nullopt;
    const auto countPacket = readPacket(countKey, *countInfo);
    if (!countPacket) return std::nullopt;
    const int count = countPacket->bytes[0];
    if (count > 16) return std::nullopt;
    std::vector<std::optional<int>> speeds;
    speeds.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "F%XAc", static_cast<unsigned>(i));
        const std::string key(name);
        const auto info = keyInfo(key);
        const auto packet = info ? readPacket(key, *info) : std::nullopt;
        if (!packet) {
            speeds.emplace_back(std::nullopt);
            continue;
        }
        speeds.push_back(decodeFanRPM(info->type, std::span<const std::uint8_t>(packet->bytes, info->size)));
    }
    return speeds;
}
