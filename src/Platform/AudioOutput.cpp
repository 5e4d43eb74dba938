#include "Platform/AudioOutput.h"

#include "Platform/Host.h"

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

} // namespace

void registerAudioOutput(HostServices& services, AudioOutput& output)
{
    services.get(std::type_index(typeid(AudioOutputSlot)),
                 [&output]() -> std::shared_ptr<void> { return std::make_shared<AudioOutputSlot>(AudioOutputSlot{&output}); });
}

AudioOutput& hostAudioOutput(const Host& host)
{
    const auto slot = host.service<AudioOutputSlot>();
    if (!slot->output)
        qFatal("This host has no sound output");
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
            if (size < 16 || available < 16)
                return std::nullopt;
            const quint16 format = qFromLittleEndian<quint16>(bytes + body);
            const quint16 channels = qFromLittleEndian<quint16>(bytes + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(bytes + body + 4);
            const quint16 bits = qFromLittleEndian<quint16>(bytes + body + 14);
            if (format != 1 || bits != 16 || channels == 0 || rate == 0 || rate > 0x7fffffffu)
                return std::nullopt;
            sound = PcmSound{channels, int(rate), {}};
            haveFormat = true;
        } else if (std::memcmp(bytes + at, "data", 4) == 0) {
            if (!haveFormat)
                return std::nullopt;
            const qsizetype length = std::min<qsizetype>(qsizetype(size), available);
            const qsizetype frameBytes = 2 * qsizetype(sound->channels);
            sound->samples = wav.mid(body, length - length % frameBytes);
            return sound;
        }
        if (qsizetype(size) > available)
            return std::nullopt;
        at = body + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}

VirtualAudioPlayer::VirtualAudioPlayer(PcmSound sound, Scheduler& clock, std::shared_ptr<Observer> observer)
    : m_sound(std::move(sound)), m_clock(clock), m_observer(std::move(observer))
{
}

VirtualAudioPlayer::~VirtualAudioPlayer()
{
    if (isPlaying())
        stop();
}

bool VirtualAudioPlayer::play()
{
    if (m_startedAt && isPlaying())
        return true;
    if (m_startedAt)
        m_offset = currentTime();  // finished: back at the start
    if (m_offset >= duration())
        m_offset = 0;
    m_startedAt = m_clock.uptime();
    if (m_observer)
        m_observer->started(*this, m_offset);
    return true;
}

void VirtualAudioPlayer::stop()
{
    if (!m_startedAt)
        return;
    const bool wasPlaying = isPlaying();
    m_offset = currentTime();
    m_startedAt.reset();
    if (m_observer && wasPlaying)
        m_observer->stopped(*this, m_offset);
}

bool VirtualAudioPlayer::isPlaying() const
{
    return m_startedAt && m_offset + toSeconds(m_clock.uptime() - *m_startedAt) < duration();
}

double VirtualAudioPlayer::currentTime() const
{
    if (!m_startedAt)
        return m_offset;
    const double at = m_offset + toSeconds(m_clock.uptime() - *m_startedAt);
    // At the end the player rests at the start, as a finished player does.
    return at < duration() ? at : 0.0;
}

void VirtualAudioPlayer::setCurrentTime(double seconds)
{
    if (m_startedAt && !isPlaying())
        m_startedAt.reset();  // it had finished: a new position does not start it again
    m_offset = std::clamp(seconds, 0.0, duration());
    if (m_startedAt)
        m_startedAt = m_clock.uptime();
}

void VirtualAudioPlayer::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_observer)
        m_observer->volumeChanged(*this, m_volume);
}
