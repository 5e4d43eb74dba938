#pragma once

#include "Base/Scheduler.h"
#include "Performance/SMCReadPacket.h"
#include "Platform/SensorBus.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads the hottest chip temperature and the fan speeds from the sensor controller. It learns once
// which of the known sensor keys answer, then reads as few as it can: with many sensors only the
// two hottest of each family between full reads (re-chosen every 60 s), a cached value within the
// caller's minimum interval, and growing pauses when the driver cannot be opened or no sensor
// answers. Every failure gives no value. Used by one thread at a time (the monitor's worker).
class ChipTemperatureReader {
public:
    using KeyInfo = SMCReadPacket::KeyInfo;

    // The sensor keys tried, in order; a key's family is its first two characters.
    static const std::array<std::string_view, 127> sensorKeys;

    // On the host's sensor controller and clock.
    ChipTemperatureReader();
    ChipTemperatureReader(SensorBus& bus, const Clock& clock);
    ~ChipTemperatureReader();
    ChipTemperatureReader(const ChipTemperatureReader&) = delete;
    ChipTemperatureReader& operator=(const ChipTemperatureReader&) = delete;

    // The hottest temperature in °C, or nothing.
    std::optional<double> read(double minInterval);
    // One optional speed in rpm per fan; nothing when the fans cannot be counted.
    std::optional<std::vector<std::optional<int>>> readFanSpeeds();

    void openConnection();
    void resetConnectionState();
    std::optional<KeyInfo> keyInfo(const std::string& key);
    std::optional<SMCReadPacket> call(const SMCReadPacket& input);
    // Reads one key and decodes its significant bytes with `decode`; nothing when the call fails.
    template <typename Decode>
    auto readBytes(const std::string& key, const KeyInfo& info, Decode decode)
        -> std::optional<typename std::invoke_result_t<Decode, std::uint32_t, std::span<const std::uint8_t>>::value_type>
    {
        const auto packet = readPacket(key, info);
        if (!packet) return std::nullopt;
        return decode(info.type, std::span<const std::uint8_t>(packet->bytes, info.size));
    }

    static std::optional<double> decode(std::uint32_t type, std::span<const std::uint8_t> bytes);
    static std::optional<int> decodeFanRPM(std::uint32_t type, std::span<const std::uint8_t> bytes);
    static std::vector<std::string> selectHotKeys(const std::vector<std::pair<std::string, double>>& pairs, int perFamily);
    static constexpr std::uint32_t code(std::string_view text)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | (i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0u);
        return value;
    }

    // State; see the reader's description of each field.
    SensorBus::Connection connection = 0;
    double openRetryAfter = 0;
    double openBackoff = 5;
    std::map<std::string, KeyInfo> metadata;
    std::map<std::string, int> consecutiveFailures;
    std::optional<std::vector<std::string>> availableKeys;
    std::optional<std::vector<std::string>> hotKeys;
    double lastFullScanAt = 0;
    double lastReadAt = 0;
    std::optional<double> cachedValue;
    double retryAfter = 0;
    double scanBackoff = 30;

private:
    double now() const { return toSeconds(m_clock.uptime()); }
    // An open connection, opening one when the back-off allows.
    bool ensureConnection();
    void closeConnection();
    std::optional<SMCReadPacket> readPacket(const std::string& key, const KeyInfo& info);

    SensorBus& m_bus;
    const Clock& m_clock;
};
