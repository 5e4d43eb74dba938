#include "Platform/AudioOutput.h"

#include "Platform/Host.h"
#include "Platform/HostServices.h"

#include <QtEndian>

#include <typeindex>

#include <algorithm>
#include <cstring>

AudioOutput::~AudioOutput() = default;

namespace {

// Where a host keeps its sound output among its services.
struct AudioOutputSlot {
    AudioOutput* output = nullptr;
};

}  // namespace

void registerAudioOutput(HostServices& services, AudioOutput& output)
{
    services.get(std::type_index(typeid(AudioOutputSlot)),
                 [&output]() -> std::shared_ptr<void> { return std::make_shared<AudioOutputSlot>(AudioOutputSlot{&output}); });
}

AudioOutput& hostAudioOutput(const Host& host)
{
    const auto slot = host.services().service<AudioOutputSlot>();
    if (!slot->output) qFatal("This host has no sound output");
    return *slot->output;
}

AudioOutput& hostAudioOutput() { return hostAudioOutput(Host::current()); }

std::optional<PcmSound> parsePcmWav(const QByteArray& wav)
{
    if (wav.size() < 12 || std::memcmp(wav.constData(), "RIFF", 4) != 0 || std::memcmp(wav.constData() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(wav.constData());
    std::optional<PcmSound> sound;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const quint32 size = qFromLittleEndian<quint32>(bytes + at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = wav.size() - body;
        if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
            if (size < 16 || available < 16) return std::nullopt;
            const quint16 format = qFromLittleEndian<quint16>(bytes + body);
            const quint16 channels = qFromLittleEndian<quint16>(bytes + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(bytes + body + 4);
            const quint16 bits = qFromLittleEndian<quint16>(bytes + body + 14);
            if (format != 1 || bits != 16 || channels == 0 || rate == 0 || rate > 0x7fffffffu) return std::nullopt;
            sound = PcmSound{channels, int(rate), {}};
            haveFormat = true;
        } else if (std::memcmp(bytes + at, "data", 4) == 0) {
            if (!haveFormat) return std::nullopt;
            const qsizetype length = std::min<qsizetype>(qsizetype(size), available);
            const qsizetype frameBytes = 2 * qsizetype(sound->channels);
            sound->samples = wav.mid(body, length - length % frameBytes);
            return sound;
        }
        if (qsizetype(size) > available) return std::nullopt;
        at = body + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}
