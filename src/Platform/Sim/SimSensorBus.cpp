#include "Platform/Sim/SimSensorBus.h"

#include <algorithm>
#include <cmath>

namespace SimPacket = SensorPacketLayout;

SensorBus::Service SimSensorBus::matchingService(std::string_view name)
{
    std::lock_guard guard(m_mutex);
    return m_present && name == "AppleSMC" ? 7 : 0;
}

void SimSensorBus::releaseService(Service) { }

SensorBus::KernelResult SimSensorBus::open(Service service, std::uint32_t type, Connection& connection)
{
    std::lock_guard guard(m_mutex);
    ++m_openAttempts;
    if (service != 7 || type != 0 || m_refused || !m_present) return failure;
    m_open = connection = m_next++;
    return success;
}

void SimSensorBus::close(Connection connection)
{
    std::lock_guard guard(m_mutex);
    if (connection == m_open) m_open = 0;
}

SensorBus::KernelResult SimSensorBus::call(Connection connection, std::uint32_t selector, const Packet& input, Packet& output,
                                           std::size_t& outputSize)
{
    std::lock_guard guard(m_mutex);
    if (connection == 0 || connection != m_open || selector != SimPacket::structSelector || outputSize != packetSize)
        return failure;
    const std::uint32_t code = SimPacket::load32(input.data() + SimPacket::key);
    ++m_calls[code];
    ++m_totalCalls;
    output.fill(0);
    SimPacket::store32(output.data() + SimPacket::key, code);
    outputSize = packetSize;
    auto it = m_keys.find(code);
    if (it == m_keys.end()) {
        output[SimPacket::result] = SimPacket::keyNotFound;
        return success;
    }
    const Key& key = it->second;
    switch (input[SimPacket::command]) {
    case SimPacket::getKeyInfo:
        SimPacket::store32(output.data() + SimPacket::infoSize, static_cast<std::uint32_t>(key.bytes.size()));
        SimPacket::store32(output.data() + SimPacket::infoType, key.type);
        return success;
    case SimPacket::readKey: {
        if (key.readFails) {
            output[SimPacket::result] = 1;
            return success;
        }
        const std::size_t n = std::min<std::size_t>(key.bytes.size(), SimPacket::bytesCount);
        std::copy_n(key.bytes.begin(), n, output.begin() + SimPacket::bytes);
        return success;
    }
    default: output[SimPacket::result] = 1; return success;
    }
}

void SimSensorBus::setKey(const std::string& key, const std::string& type, std::vector<std::uint8_t> bytes)
{
    std::lock_guard guard(m_mutex);
    Key& entry = m_keys[SimPacket::fourCharCode(key)];
    entry.type = SimPacket::fourCharCode(type);
    entry.bytes = std::move(bytes);
}

void SimSensorBus::setSP78(const std::string& key, double celsius)
{
    const auto raw = static_cast<std::int16_t>(std::lround(celsius * 256));
    const auto bits = static_cast<std::uint16_t>(raw);
    setKey(key, "sp78", {std::uint8_t(bits >> 8), std::uint8_t(bits & 0xFF)});
}

void SimSensorBus::setFloat(const std::string& key, float value)
{
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    setKey(key, "flt ", std::move(bytes));
}

void SimSensorBus::removeKey(const std::string& key)
{
    std::lock_guard guard(m_mutex);
    m_keys.erase(SimPacket::fourCharCode(key));
}

void SimSensorBus::setReadFails(const std::string& key, bool fails)
{
    std::lock_guard guard(m_mutex);
    auto it = m_keys.find(SimPacket::fourCharCode(key));
    if (it != m_keys.end()) it->second.readFails = fails;
}

void SimSensorBus::setDriverPresent(bool present)
{
    std::lock_guard guard(m_mutex);
    m_present = present;
}

void SimSensorBus::setOpenRefused(bool refused)
{
    std::lock_guard guard(m_mutex);
    m_refused = refused;
}

int SimSensorBus::calls(const std::string& key) const
{
    std::lock_guard guard(m_mutex);
    auto it = m_calls.find(SimPacket::fourCharCode(key));
    return it == m_calls.end() ? 0 : it->second;
}

int SimSensorBus::totalCalls() const
{
    std::lock_guard guard(m_mutex);
    return m_totalCalls;
}

int SimSensorBus::openAttempts() const
{
    std::lock_guard guard(m_mutex);
    return m_openAttempts;
}

bool SimSensorBus::isOpen() const
{
    std::lock_guard guard(m_mutex);
    return m_open != 0;
}
