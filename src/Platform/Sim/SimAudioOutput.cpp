#include "Platform/Sim/SimAudioOutput.h"
#include "Platform/Sim/VirtualAudioPlayer.h"

#include <map>

struct SimAudioOutput::Recorder : VirtualAudioPlayer::Observer {
    explicit Recorder(Scheduler& clock) : clock(clock) { }

    void started(const VirtualAudioPlayer& player, double from) override
    {
        std::lock_guard guard(mutex);
        playbacks.push_back({numbers.at(&player), clock.uptime(), from, player.volume(), std::nullopt});
    }
    void stopped(const VirtualAudioPlayer& player, double) override
    {
        std::lock_guard guard(mutex);
        const int number = numbers.at(&player);
        for (auto it = playbacks.rbegin(); it != playbacks.rend(); ++it)
            if (it->player == number) {
                it->stoppedAt = clock.uptime();
                break;
            }
    }
    void volumeChanged(const VirtualAudioPlayer&, float volume) override
    {
        std::lock_guard guard(mutex);
        lastVolume = volume;
    }

    Scheduler& clock;
    mutable std::mutex mutex;
    std::map<const VirtualAudioPlayer*, int> numbers;
    std::vector<Made> made;
    std::vector<Playback> playbacks;
    float lastVolume = 1;
    bool failing = false;
};

SimAudioOutput::SimAudioOutput(Scheduler& clock) : m_clock(clock), m_recorder(std::make_shared<Recorder>(clock)) { }

SimAudioOutput::~SimAudioOutput() = default;

std::unique_ptr<AudioPlayer> SimAudioOutput::makePlayer(const QByteArray& wav)
{
    auto sound = parsePcmWav(wav);
    std::lock_guard guard(m_recorder->mutex);
    if (!sound || m_recorder->failing) return nullptr;
    m_recorder->made.push_back({sound->channels, sound->sampleRate, sound->frames()});
    auto player = std::make_unique<VirtualAudioPlayer>(std::move(*sound), m_clock, m_recorder);
    m_recorder->numbers[player.get()] = int(m_recorder->made.size());
    return player;
}

void SimAudioOutput::setFailing(bool failing)
{
    std::lock_guard guard(m_recorder->mutex);
    m_recorder->failing = failing;
}

std::vector<SimAudioOutput::Made> SimAudioOutput::made() const
{
    std::lock_guard guard(m_recorder->mutex);
    return m_recorder->made;
}

std::vector<SimAudioOutput::Playback> SimAudioOutput::playbacks() const
{
    std::lock_guard guard(m_recorder->mutex);
    return m_recorder->playbacks;
}

float SimAudioOutput::lastVolume() const
{
    std::lock_guard guard(m_recorder->mutex);
    return m_recorder->lastVolume;
}
