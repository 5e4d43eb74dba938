#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Where the driver finds the fields of the 80-byte structure it is called with (both ways; host
// byte order), and the commands it answers.
namespace SensorPacketLayout {
inline constexpr std::size_t key = 0;  // UInt32 key code
inline constexpr std::size_t infoSize = 28;  // UInt32 data size
inline constexpr std::size_t infoType = 32;  // UInt32 data type code
inline constexpr std::size_t infoAttributes = 36;
inline constexpr std::size_t result = 40;  // UInt8, 0 = success
inline constexpr std::size_t command = 42;  // UInt8
inline constexpr std::size_t bytes = 48;  // 32 bytes of value
inline constexpr std::size_t bytesCount = 32;
inline constexpr std::uint8_t readKey = 5;
inline constexpr std::uint8_t getKeyInfo = 9;
inline constexpr std::uint32_t structSelector = 2;
// The driver's result for a key it does not know.
inline constexpr std::uint8_t keyNotFound = 0x84;

inline std::uint32_t load32(const std::uint8_t* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
inline void store32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }
// Four characters packed big-endian (first character in the highest byte).
inline std::uint32_t fourCharCode(std::string_view text)
{
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) code = (code << 8) | (i < text.size() ? std::uint8_t(text[i]) : 0u);
    return code;
}
}  // namespace SensorPacketLayout

// The system management controller's driver as its user client is called: find the driver's
// service by name, open a connection to it, make structure calls through it, close it. Called from
// one worker thread at a time.
class SensorBus {
public:
    // The installed host's, as Host::current().sensorBus() is, for code that uses this facility only.
    static SensorBus& current();

    using Service = std::uint32_t;  // 0: none
    using Connection = std::uint32_t;  // 0: none
    using KernelResult = int;  // 0: success
    static constexpr KernelResult success = 0;
    static constexpr KernelResult failure = -1;
    static constexpr std::size_t packetSize = 80;
    using Packet = std::array<std::uint8_t, packetSize>;

    virtual ~SensorBus() = default;

    // The first service matching `name`, to be released; 0 when there is none.
    virtual Service matchingService(std::string_view name) = 0;
    virtual void releaseService(Service service) = 0;
    // Opens a connection of `type` to `service`; the connection in `connection` on success.
    virtual KernelResult open(Service service, std::uint32_t type, Connection& connection) = 0;
    virtual void close(Connection connection) = 0;
    // Calls `selector` with a structure in and out; `outputSize` holds the size expected and
    // returns the size written.
    virtual KernelResult call(Connection connection, std::uint32_t selector, const Packet& input, Packet& output,
                              std::size_t& outputSize)
        = 0;
};
