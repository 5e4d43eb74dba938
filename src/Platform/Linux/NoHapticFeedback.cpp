#include "Platform/Linux/NoHapticFeedback.h"

#include "Base/Log.h"

void NoHapticFeedback::perform(int, int)
{
    std::call_once(m_logged, [] { Log::app().notice(QStringLiteral("这台机器没有触感反馈，触感提示不会被感觉到")); });
}
