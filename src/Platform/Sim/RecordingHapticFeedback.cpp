#include "Platform/Sim/RecordingHapticFeedback.h"

void RecordingHapticFeedback::perform(int pattern, int performanceTime)
{
    std::lock_guard guard(m_mutex);
    m_taps.push_back({pattern, performanceTime});
}

std::vector<RecordingHapticFeedback::Tap> RecordingHapticFeedback::performed() const
{
    std::lock_guard guard(m_mutex);
    return m_taps;
}

void RecordingHapticFeedback::clear()
{
    std::lock_guard guard(m_mutex);
    m_taps.clear();
}
