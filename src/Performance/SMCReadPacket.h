#pragma once

#include "Platform/SensorBus.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The 80-byte structure the sensor controller's driver is called with, for input and output; every
// multi-byte field in host byte order. Every field is spelled out (gaps included), so that a
// value-initialised packet is all zero bytes.
struct SMCReadPacket {
    struct Version {
        std::uint8_t major = 0;
        std::uint8_t minor = 0;
        std::uint8_t build = 0;
        std::uint8_t reserved = 0;
        std::uint16_t release = 0;
    };
    struct Limits {
        std::uint16_t version = 0;
        std::uint16_t length = 0;
        std::uint32_t cpu = 0;
        std::uint32_t gpu = 0;
        std::uint32_t memory = 0;
    };
    // Nine bytes without padding: the packet's `padding` follows after one byte of gap.
    struct __attribute__((packed)) KeyInfo {
        std::uint32_t size = 0;
        std::uint32_t type = 0;
        std::uint8_t attributes = 0;
        bool operator==(const KeyInfo&) const = default;
    };

    std::uint32_t key = 0;
    Version version;
    std::uint16_t alignmentGap0 = 0;
    Limits limits;
    KeyInfo info;
    std::uint8_t alignmentGap1 = 0;
    std::uint16_t padding = 0;
    std::uint8_t result = 0;
    std::uint8_t status = 0;
    std::uint8_t command = 0;
    std::uint8_t alignmentGap2 = 0;
    std::uint32_t data = 0;
    std::uint8_t bytes[32] = {};

    static constexpr std::uint8_t readKeyCommand = 5;
    static constexpr std::uint8_t keyInfoCommand = 9;

    SensorBus::Packet toBytes() const;
    static SMCReadPacket fromBytes(const SensorBus::Packet& bytes);
};

static_assert(sizeof(SMCReadPacket) == 80);
static_assert(sizeof(SMCReadPacket::KeyInfo) == 9);
static_assert(offsetof(SMCReadPacket, key) == SensorPacketLayout::key);
static_assert(offsetof(SMCReadPacket, version) == 4);
static_assert(offsetof(SMCReadPacket, version) + offsetof(SMCReadPacket::Version, release) == 8);
static_assert(offsetof(SMCReadPacket, limits) == 12);
static_assert(offsetof(SMCReadPacket, limits) + offsetof(SMCReadPacket::Limits, length) == 14);
static_assert(offsetof(SMCReadPacket, limits) + offsetof(SMCReadPacket::Limits, cpu) == 16);
static_assert(offsetof(SMCReadPacket, limits) + offsetof(SMCReadPacket::Limits, gpu) == 20);
static_assert(offsetof(SMCReadPacket, limits) + offsetof(SMCReadPacket::Limits, memory) == 24);
static_assert(offsetof(SMCReadPacket, info) == SensorPacketLayout::infoSize);
static_assert(offsetof(SMCReadPacket, info) + offsetof(SMCReadPacket::KeyInfo, type) == SensorPacketLayout::infoType);
static_assert(offsetof(SMCReadPacket, info) + offsetof(SMCReadPacket::KeyInfo, attributes) == SensorPacketLayout::infoAttributes);
static_assert(offsetof(SMCReadPacket, padding) == 38);
static_assert(offsetof(SMCReadPacket, result) == SensorPacketLayout::result);
static_assert(offsetof(SMCReadPacket, status) == 41);
static_assert(offsetof(SMCReadPacket, command) == SensorPacketLayout::command);
static_assert(offsetof(SMCReadPacket, data) == 44);
static_assert(offsetof(SMCReadPacket, bytes) == SensorPacketLayout::bytes);
