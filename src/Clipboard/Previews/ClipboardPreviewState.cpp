#include "Clipboard/Previews/ClipboardPreviewState.h"

void ClipboardPreviewState::setFileUnavailable(bool value)
{
    m_fileUnavailable = value;
    Q_EMIT changed();
}

void ClipboardPreviewState::setFileSnippet(std::optional<QString> value)
{
    m_fileSnippet = std::move(value);
    Q_EMIT changed();
}

void ClipboardPreviewState::setAnimationPaused(bool value)
{
    m_animationPaused = value;
    Q_EMIT changed();
}

void ClipboardPreviewState::setOcrCollapsed(bool value)
{
    m_ocrCollapsed = value;
    Q_EMIT changed();
}
