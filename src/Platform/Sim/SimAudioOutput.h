#pragma once

#include "Base/Scheduler.h"
#include "Platform/AudioOutput.h"

#include <memory>
#include <mutex>
#include <vector>

// The simulated sound output: a virtual sink on the host's clock that records what each player
// was given and told, so that a test hears what a listener would.
class SimAudioOutput : public AudioOutput {
public:
    struct Playback {
        int player = 0;  // which player (numbered from 1 in the order they were made)
        Duration startedAt{};  // uptime
        double from = 0;  // seconds into the sound
        float volume = 1;
        std::optional<Duration> stoppedAt;  // uptime of an explicit stop
    };
    struct Made {
        int channels = 0;
        int sampleRate = 0;
        std::int64_t frames = 0;
    };

    explicit SimAudioOutput(Scheduler& clock);
    ~SimAudioOutput() override;

    std::unique_ptr<AudioPlayer> makePlayer(const QByteArray& wav) override;

    // Script: making a player fails from now on.
    void setFailing(bool failing);

    std::vector<Made> made() const;
    std::vector<Playback> playbacks() const;
    // The volume the last player was set to (1 before any).
    float lastVolume() const;

private:
    struct Recorder;
    Scheduler& m_clock;
    std::shared_ptr<Recorder> m_recorder;
};
