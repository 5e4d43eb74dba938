#include "Platform/HapticFeedback.h"

#include "Base/Log.h"

HapticFeedback::~HapticFeedback() = default;

void NoHapticFeedback::perform(int, int)
{
    std::call_once(m_logged, [] { Log::app().notice(QStringLiteral("这台机器没有触感反馈，触感提示不会被感觉到")); });
}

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
