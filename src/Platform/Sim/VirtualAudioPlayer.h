#pragma once

#include "Base/Scheduler.h"
#include "Platform/AudioOutput.h"

#include <memory>
#include <optional>

// A player with no device behind it: it "plays" on a clock, so that the time and the end of the
// sound pass as a listener would hear them. What it was told is reported to `observer` when one
// is given (the simulated output records it).
class VirtualAudioPlayer : public AudioPlayer {
public:
    struct Observer {
        virtual ~Observer() = default;
        virtual void started(const VirtualAudioPlayer& player, double from) = 0;
        virtual void stopped(const VirtualAudioPlayer& player, double at) = 0;
        virtual void volumeChanged(const VirtualAudioPlayer& player, float volume) = 0;
    };
    VirtualAudioPlayer(PcmSound sound, Scheduler& clock, std::shared_ptr<Observer> observer = nullptr);
    ~VirtualAudioPlayer() override;

    bool prepareToPlay() override { return true; }
    bool play() override;
    void stop() override;
    bool isPlaying() const override;
    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    double duration() const override { return m_sound.duration(); }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    const PcmSound& sound() const { return m_sound; }

private:
    PcmSound m_sound;
    Scheduler& m_clock;
    std::shared_ptr<Observer> m_observer;
    float m_volume = 1;
    double m_offset = 0;  // position when playing started, or where it stopped
    std::optional<Duration> m_startedAt;  // uptime when playing started
};
