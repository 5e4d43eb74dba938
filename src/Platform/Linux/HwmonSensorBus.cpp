#include "Platform/Linux/HwmonSensorBus.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

namespace HwmonPacket = SensorPacketLayout;

namespace {

// The controller's key families that processor and graphics sensors are given, each in the order
// the reader scans them.
constexpr std::array<const char*, 27> processorKeys = {"TC0D", "TC0E", "TC0F", "TCAD", "TCAC", "TCBC", "TC0c", "TC1c", "TC2c",
                                                       "TC3c", "TC4c", "TC5c", "TC6c", "TC7c", "TC8c", "TC9c", "TC0C", "TC1C",
                                                       "TC2C", "TC3C", "TC4C", "TC5C", "TC6C", "TC7C", "TC8C", "TC9C", "TCGC"};
constexpr std::array<const char*, 38> processorMoreKeys = {
    "Tp09", "Tp0T", "Tp01", "Tp05", "Tp0D", "Tp0H", "Tp0L", "Tp0P", "Tp0X", "Tp0b", "Tp1h", "Tp1t", "Tp1p",
    "Tp1l", "Tp0f", "Tp0j", "Tp0V", "Tp0Y", "Tp0e", "Tp00", "Tp04", "Tp08", "Tp0C", "Tp0G", "Tp0K", "Tp0O",
    "Tp0R", "Tp0U", "Tp0a", "Tp0d", "Tp0g", "Tp0m", "Tp0p", "Tp0u", "Tp0y", "Tp07", "Tp0I", "Tp0E"};
constexpr std::array<const char*, 2> graphicsKeys = {"TG0D", "TGDD"};
constexpr std::array<const char*, 29> graphicsMoreKeys = {
    "Tg05", "Tg0D", "Tg0L", "Tg0T", "Tg0f", "Tg0j", "Tg0G", "Tg0H", "Tg1U", "Tg1k", "Tg0K", "Tg0d", "Tg0e", "Tg0k", "Tg0U",
    "Tg0X", "Tg0g", "Tg1Y", "Tg1c", "Tg1g", "Tg1e", "Tg0c", "Tg0b", "Tg1d", "Tg07", "Tg1f", "Tg09", "Tg0a", "Tg1h"};

enum class ChipKind { processor, graphics, other };

ChipKind chipKind(const QByteArray& name)
{
    static const char* const processors[] = {"coretemp", "k10temp", "zenpower", "cpu_thermal", "soc_thermal"};
    static const char* const graphics[] = {"amdgpu", "radeon", "nouveau", "i915", "xe"};
    for (const char* p : processors)
        if (name == p) return ChipKind::processor;
    for (const char* g : graphics)
        if (name == g) return ChipKind::graphics;
    return ChipKind::other;
}

// The N of "<prefix><N><suffix>", or -1.
int hwmonIndex(const QString& name, QLatin1String prefix, QLatin1String suffix)
{
    if (!name.startsWith(prefix) || !name.endsWith(suffix)) return -1;
    const qsizetype length = name.size() - prefix.size() - suffix.size();
    if (length <= 0 || length > 6) return -1;
    int value = 0;
    for (qsizetype i = prefix.size(); i < prefix.size() + length; ++i) {
        const QChar c = name.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

std::vector<std::pair<int, QString>> indexed(const QStringList& names, QLatin1String prefix, QLatin1String suffix)
{
    std::vector<std::pair<int, QString>> result;
    for (const QString& name : names) {
        const int index = hwmonIndex(name, prefix, suffix);
        if (index >= 0) result.emplace_back(index, name);
    }
    std::sort(result.begin(), result.end());
    return result;
}

// A whole number (sign allowed) followed at most by a newline, read from the start of the file;
// nothing when the file cannot be read, has been removed or holds anything else.
std::optional<long long> hwmonValue(int fd)
{
    if (fd < 0) return std::nullopt;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || info.st_nlink == 0) return std::nullopt;
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0 || n == sizeof text) return std::nullopt;
    ssize_t length = n;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    ssize_t i = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (negative) ++i;
    if (i == length || length - i > 12) return std::nullopt;
    long long value = 0;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

HwmonSensorBus::HwmonSensorBus(QString root) : m_hwmon(QDir(root).filePath(QStringLiteral("sys/class/hwmon"))) { }

HwmonSensorBus::~HwmonSensorBus() { closeTable(); }

SensorBus::Service HwmonSensorBus::matchingService(std::string_view name)
{
    return name == "AppleSMC" && QDir(m_hwmon).exists() ? 1 : 0;
}

void HwmonSensorBus::releaseService(Service) { }

void HwmonSensorBus::closeTable()
{
    for (auto& entry : m_table)
        if (entry.second.fd >= 0) ::close(entry.second.fd);
    m_table.clear();
    m_fanCount = 0;
    m_connection = 0;
}

SensorBus::KernelResult HwmonSensorBus::open(Service service, std::uint32_t type, Connection& connection)
{
    if (service != 1 || type != 0) return failure;
    closeTable();
    const QDir hwmon(m_hwmon);
    if (!hwmon.exists()) return failure;
    std::size_t processorUsed = 0;
    std::size_t graphicsUsed = 0;
    std::vector<int> fanFds;
    auto openFile = [](const QString& path) { return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC); };
    for (const auto& [chipIndex, chipName] :
         indexed(hwmon.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System), QLatin1String("hwmon"), QLatin1String(""))) {
        const QDir chip(hwmon.filePath(chipName));
        QFile nameFile(chip.filePath(QStringLiteral("name")));
        const ChipKind kind = nameFile.open(QIODevice::ReadOnly) ? chipKind(nameFile.read(64).trimmed()) : ChipKind::other;
        const QStringList files = chip.entryList(QDir::Files | QDir::System);
        if (kind != ChipKind::other) {
            for (const auto& [n, file] : indexed(files, QLatin1String("temp"), QLatin1String("_input"))) {
                const char* key = nullptr;
                if (kind == ChipKind::processor) {
                    if (processorUsed < processorKeys.size())
                        key = processorKeys[processorUsed];
                    else if (processorUsed < processorKeys.size() + processorMoreKeys.size())
                        key = processorMoreKeys[processorUsed - processorKeys.size()];
                    ++processorUsed;
                } else {
                    if (graphicsUsed < graphicsKeys.size())
                        key = graphicsKeys[graphicsUsed];
                    else if (graphicsUsed < graphicsKeys.size() + graphicsMoreKeys.size())
                        key = graphicsMoreKeys[graphicsUsed - graphicsKeys.size()];
                    ++graphicsUsed;
                }
                if (!key) continue;
                m_table[HwmonPacket::fourCharCode(key)] = Entry{Kind::temperature, openFile(chip.filePath(file))};
            }
        }
        for (const auto& [n, file] : indexed(files, QLatin1String("fan"), QLatin1String("_input")))
            fanFds.push_back(openFile(chip.filePath(file)));
    }
    m_fanCount = static_cast<std::uint8_t>(std::min<std::size_t>(fanFds.size(), 255));
    m_table[HwmonPacket::fourCharCode("FNum")] = Entry{Kind::fanCount, -1};
    for (std::size_t i = 0; i < fanFds.size(); ++i) {
        if (i >= 16) {
            if (fanFds[i] >= 0) ::close(fanFds[i]);
            continue;
        }
        char key[8];
        std::snprintf(key, sizeof key, "F%XAc", static_cast<unsigned>(i));
        m_table[HwmonPacket::fourCharCode(key)] = Entry{Kind::fan, fanFds[i]};
    }
    connection = m_connection = m_next++;
    return success;
}

void HwmonSensorBus::close(Connection connection)
{
    if (connection != 0 && connection == m_connection) closeTable();
}

SensorBus::KernelResult HwmonSensorBus::call(Connection connection, std::uint32_t selector, const Packet& input, Packet& output,
                                             std::size_t& outputSize)
{
    if (connection == 0 || connection != m_connection || selector != HwmonPacket::structSelector || outputSize != packetSize)
        return failure;
    const std::uint32_t code = HwmonPacket::load32(input.data() + HwmonPacket::key);
    output.fill(0);
    HwmonPacket::store32(output.data() + HwmonPacket::key, code);
    outputSize = packetSize;
    auto it = m_table.find(code);
    if (it == m_table.end()) {
        output[HwmonPacket::result] = HwmonPacket::keyNotFound;
        return success;
    }
    const Entry& entry = it->second;
    const bool isCount = entry.kind == Kind::fanCount;
    switch (input[HwmonPacket::command]) {
    case HwmonPacket::getKeyInfo:
        HwmonPacket::store32(output.data() + HwmonPacket::infoSize, isCount ? 1 : 4);
        HwmonPacket::store32(output.data() + HwmonPacket::infoType, HwmonPacket::fourCharCode(isCount ? "ui8 " : "flt "));
        return success;
    case HwmonPacket::readKey: {
        if (isCount) {
            output[HwmonPacket::bytes] = m_fanCount;
            return success;
        }
        const auto value = hwmonValue(entry.fd);
        if (!value) return failure;
        const float number = entry.kind == Kind::temperature ? static_cast<float>(*value) / 1000.0f : static_cast<float>(*value);
        std::memcpy(output.data() + HwmonPacket::bytes, &number, sizeof number);
        return success;
    }
    default: output[HwmonPacket::result] = 1; return success;
    }
}
