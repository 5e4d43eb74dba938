#include "Platform/Sim/VirtualAudioPlayer.h"

#include <algorithm>

VirtualAudioPlayer::VirtualAudioPlayer(PcmSound sound, Scheduler& clock, std::shared_ptr<Observer> observer)
    : m_sound(std::move(sound)), m_clock(clock), m_observer(std::move(observer))
{
}

VirtualAudioPlayer::~VirtualAudioPlayer()
{
    if (isPlaying()) stop();
}

bool VirtualAudioPlayer::play()
{
    if (m_startedAt && isPlaying()) return true;
    if (m_startedAt) m_offset = currentTime();  // finished: back at the start
    if (m_offset >= duration()) m_offset = 0;
    m_startedAt = m_clock.uptime();
    if (m_observer) m_observer->started(*this, m_offset);
    return true;
}

void VirtualAudioPlayer::stop()
{
    if (!m_startedAt) return;
    const bool wasPlaying = isPlaying();
    m_offset = currentTime();
    m_startedAt.reset();
    if (m_observer && wasPlaying) m_observer->stopped(*this, m_offset);
}

bool VirtualAudioPlayer::isPlaying() const
{
    return m_startedAt && m_offset + toSeconds(m_clock.uptime() - *m_startedAt) < duration();
}

double VirtualAudioPlayer::currentTime() const
{
    if (!m_startedAt) return m_offset;
    const double at = m_offset + toSeconds(m_clock.uptime() - *m_startedAt);
    // At the end the player rests at the start, as a finished player does.
    return at < duration() ? at : 0.0;
}

void VirtualAudioPlayer::setCurrentTime(double seconds)
{
    if (m_startedAt && !isPlaying()) m_startedAt.reset();  // it had finished: a new position does not start it again
    m_offset = std::clamp(seconds, 0.0, duration());
    if (m_startedAt) m_startedAt = m_clock.uptime();
}

void VirtualAudioPlayer::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_observer) m_observer->volumeChanged(*this, m_volume);
}
