#include "Performance/SMCReadPacket.h"

#include <cstring>

SensorBus::Packet SMCReadPacket::toBytes() const
{
    SensorBus::Packet packet;
    std::memcpy(packet.data(), this, sizeof *this);
    return packet;
}

SMCReadPacket SMCReadPacket::fromBytes(const SensorBus::Packet& bytes)
{
    SMCReadPacket packet;
    std::memcpy(static_cast<void*>(&packet), bytes.data(), sizeof packet);
    return packet;
}
