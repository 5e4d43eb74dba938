#pragma once

#include "Platform/SensorBus.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

// The management controller's key interface over the kernel's hardware monitors under
// <root>/sys/class/hwmon. Opening builds a key table from the chips present then:
// - every temp<N>_input of a processor chip (coretemp, k10temp, zenpower, cpu_thermal,
//   soc_thermal) takes the next unused key of the "TC" family, then of "Tp"; every one of a
//   graphics chip (amdgpu, radeon, nouveau, i915, xe) the next "TG", then "Tg" key; each is a
//   "flt " of 4 bytes holding degrees Celsius. Other chips are not processor or graphics sensors.
// - every fan<N>_input of every chip, in hwmon index then N order, is fan i behind "FNum" ("ui8 ",
//   1 byte) and "F%XAc" ("flt ", revolutions per minute).
// It answers the get-key-information and read-key commands. A read reads the file again from its
// start on a descriptor kept per key; a file that cannot be read, is gone or does not hold a
// number is a failed call, never a zero. The table of a connection stays as it was built.
class HwmonSensorBus final : public SensorBus {
public:
    explicit HwmonSensorBus(QString root = QStringLiteral("/"));
    ~HwmonSensorBus() override;
    HwmonSensorBus(const HwmonSensorBus&) = delete;
    HwmonSensorBus& operator=(const HwmonSensorBus&) = delete;

    Service matchingService(std::string_view name) override;
    void releaseService(Service service) override;
    KernelResult open(Service service, std::uint32_t type, Connection& connection) override;
    void close(Connection connection) override;
    KernelResult call(Connection connection, std::uint32_t selector, const Packet& input, Packet& output,
                      std::size_t& outputSize) override;

private:
    enum class Kind { temperature, fan, fanCount };
    struct Entry {
        Kind kind = Kind::temperature;
        int fd = -1;
    };
    void closeTable();

    QString m_hwmon;
    std::map<std::uint32_t, Entry> m_table;
    std::uint8_t m_fanCount = 0;
    Connection m_connection = 0;
    Connection m_next = 1;
};
