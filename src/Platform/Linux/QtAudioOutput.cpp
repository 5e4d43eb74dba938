#include "Platform/Linux/QtAudioOutput.h"

#include "Base/LoadableModule.h"
#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/Sim/VirtualAudioPlayer.h"
#include "Platform/SoundSinkModule.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<bool> audioToldNoDevice{false};

// The module's entry point, loaded at the first call; none when it cannot be loaded (logged once).
QtSoundModule::Opener soundSinkOpener()
{
    static const auto opener = LoadableModule::entry<QtSoundModule::Opener>(
        QtSoundModule::moduleFileName, QtSoundModule::openerSymbol, QStringLiteral("声音模块"));
    return opener;
}

// Chooses its output at the first use on the main thread, where the device list belongs (and the
// sound module is loaded): the default device, else a virtual sink on the real clock.
class DeferredAudioPlayer : public AudioPlayer {
public:
    explicit DeferredAudioPlayer(PcmSound sound) : m_sound(std::move(sound)) { }

    bool prepareToPlay() override { return MainQueue::isCurrent() ? output().prepareToPlay() : true; }
    bool play() override { return output().play(); }
    void stop() override
    {
        if (m_output) m_output->stop();
    }
    bool isPlaying() const override { return m_output && m_output->isPlaying(); }
    double currentTime() const override { return m_output ? m_output->currentTime() : m_offset; }
    void setCurrentTime(double seconds) override
    {
        if (m_output)
            m_output->setCurrentTime(seconds);
        else
            m_offset = std::clamp(seconds, 0.0, duration());
    }
    double duration() const override { return m_sound.duration(); }
    float volume() const override { return m_output ? m_output->volume() : m_volume; }
    void setVolume(float volume) override
    {
        m_volume = std::clamp(volume, 0.0f, 1.0f);
        if (m_output) m_output->setVolume(m_volume);
    }

private:
    AudioPlayer& output()
    {
        if (!m_output) {
            const QtSoundModule::Opener opener = soundSinkOpener();
            if (opener) m_output.reset(opener(m_sound));
            if (!m_output) {
                if (opener && !audioToldNoDevice.exchange(true))
                    Log::app().notice(QStringLiteral("没有音频输出设备：声音放进虚拟输出"));
                m_output = std::make_unique<VirtualAudioPlayer>(m_sound, Scheduler::system());
            }
            m_output->setVolume(m_volume);
            m_output->setCurrentTime(m_offset);
        }
        return *m_output;
    }

    PcmSound m_sound;
    std::unique_ptr<AudioPlayer> m_output;
    float m_volume = 1;
    double m_offset = 0;
};

class QtAudioOutput : public AudioOutput {
public:
    std::unique_ptr<AudioPlayer> makePlayer(const QByteArray& wav) override
    {
        auto sound = parsePcmWav(wav);
        if (!sound) return nullptr;
        return std::make_unique<DeferredAudioPlayer>(std::move(*sound));
    }
};

}  // namespace

std::unique_ptr<AudioOutput> makeQtAudioOutput() { return std::make_unique<QtAudioOutput>(); }
