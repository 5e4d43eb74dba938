// The module libtovrane_sound_output.so: players of PCM sounds on the default output device
// through Qt Multimedia's audio sink. It links Qt only (no library of the program, whose
// process-wide state would be duplicated).
#include "Platform/SoundSinkModule.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <algorithm>
#include <memory>

namespace {

// Plays PCM from memory through a QAudioSink. The sink is made on the main thread at the first
// play(); the player itself may be made on any thread.
class SinkAudioPlayer final : public AudioPlayer {
public:
    SinkAudioPlayer(PcmSound sound, QAudioDevice device) : m_sound(std::move(sound)), m_device(std::move(device))
    {
        m_format.setChannelCount(m_sound.channels);
        m_format.setSampleRate(m_sound.sampleRate);
        m_format.setSampleFormat(QAudioFormat::Int16);
    }
    ~SinkAudioPlayer() override
    {
        if (m_sink) m_sink->stop();
    }

    bool prepareToPlay() override { return m_device.isFormatSupported(m_format); }

    bool play() override
    {
        if (isPlaying()) return true;
        if (!m_sink) {
            m_sink = std::make_unique<QAudioSink>(m_device, m_format);
            m_sink->setVolume(m_volume);
            m_buffer.setData(m_sound.samples);
        }
        if (m_finished()) m_offset = 0;
        m_sink->stop();
        m_buffer.close();
        m_buffer.open(QIODevice::ReadOnly);
        m_buffer.seek(byteAt(m_offset));
        m_sink->start(&m_buffer);
        m_playing = m_sink->error() == QAudio::NoError;
        return m_playing;
    }

    void stop() override
    {
        if (!m_sink) return;
        m_offset = currentTime();
        m_playing = false;
        m_sink->stop();
    }

    bool isPlaying() const override { return m_playing && m_sink && !m_finished(); }

    double currentTime() const override
    {
        if (!m_playing || !m_sink) return m_offset;
        if (m_finished()) return 0;
        return std::min(duration(), m_offset + double(m_sink->processedUSecs()) / 1e6);
    }

    void setCurrentTime(double seconds) override
    {
        const bool playing = isPlaying();
        if (playing) stop();
        m_offset = std::clamp(seconds, 0.0, duration());
        if (playing) play();
    }

    double duration() const override { return m_sound.duration(); }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override
    {
        m_volume = std::clamp(volume, 0.0f, 1.0f);
        if (m_sink) m_sink->setVolume(m_volume);
    }

private:
    qint64 byteAt(double seconds) const
    {
        const qint64 frame = qint64(seconds * m_sound.sampleRate);
        return std::min<qint64>(frame * 2 * m_sound.channels, m_sound.samples.size());
    }
    // The whole sound went to the device and the device has run dry.
    bool m_finished() const
    {
        return m_playing && m_sink && m_buffer.atEnd()
               && (m_sink->state() == QAudio::IdleState || m_sink->state() == QAudio::StoppedState);
    }

    PcmSound m_sound;
    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    QBuffer m_buffer;
    float m_volume = 1;
    double m_offset = 0;
    bool m_playing = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AudioPlayer* tovrane_open_sound_sink(const PcmSound& sound)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    return new SinkAudioPlayer(sound, device);
}
