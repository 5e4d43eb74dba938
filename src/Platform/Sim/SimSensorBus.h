#pragma once

#include "Platform/SensorBus.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A simulated management controller: a table of keys (type, size, value bytes), keys whose reads
// fail, a driver that is missing or refuses to be opened, and a count of the calls made per key.
class SimSensorBus final : public SensorBus {
public:
    Service matchingService(std::string_view name) override;
    void releaseService(Service service) override;
    KernelResult open(Service service, std::uint32_t type, Connection& connection) override;
    void close(Connection connection) override;
    KernelResult call(Connection connection, std::uint32_t selector, const Packet& input, Packet& output,
                      std::size_t& outputSize) override;

    // Sets a key: its four-character type, its size and value bytes (size = bytes' count).
    void setKey(const std::string& key, const std::string& type, std::vector<std::uint8_t> bytes);
    void setSP78(const std::string& key, double celsius);
    void setFloat(const std::string& key, float value);
    void removeKey(const std::string& key);
    // Reads of the key fail (its information is still answered).
    void setReadFails(const std::string& key, bool fails);
    void setDriverPresent(bool present);
    void setOpenRefused(bool refused);

    // Calls made for a key (both commands); all calls; open attempts; whether a connection is open.
    int calls(const std::string& key) const;
    int totalCalls() const;
    int openAttempts() const;
    bool isOpen() const;

private:
    struct Key {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> bytes;
        bool readFails = false;
    };
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Key> m_keys;
    std::map<std::uint32_t, int> m_calls;
    int m_totalCalls = 0;
    int m_openAttempts = 0;
    bool m_present = true;
    bool m_refused = false;
    Connection m_open = 0;
    Connection m_next = 100;
};
