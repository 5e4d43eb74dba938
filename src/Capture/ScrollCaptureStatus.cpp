#include "Capture/ScrollCaptureStatus.h"

#include "Shared/Localization.h"

ScrollCaptureStatus::ScrollCaptureStatus(std::int64_t height, QObject* parent)
    : QObject(parent), m_height(height), m_message(L("正在准备长截图…"))
{
}

void ScrollCaptureStatus::setHeight(std::int64_t height)
{
    m_height = height;
    Q_EMIT heightChanged();
}

void ScrollCaptureStatus::setMessage(const QString& message)
{
    m_message = message;
    Q_EMIT messageChanged();
}

void ScrollCaptureStatus::setCanFinish(bool canFinish)
{
    m_canFinish = canFinish;
    Q_EMIT canFinishChanged();
}

void ScrollCaptureStatus::setNeedsBacktrack(bool needsBacktrack)
{
    m_needsBacktrack = needsBacktrack;
    Q_EMIT needsBacktrackChanged();
}
