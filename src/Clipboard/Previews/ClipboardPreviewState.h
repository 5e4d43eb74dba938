#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The only state of one preview pane, made afresh for every previewed item: whether its files are
// missing, the beginning of its one text file, whether its GIF is paused and whether its recognised
// text is folded away. Every change is announced with changed(). Main thread.
class ClipboardPreviewState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool fileUnavailable() const { return m_fileUnavailable; }
    void setFileUnavailable(bool value);
    const std::optional<QString>& fileSnippet() const { return m_fileSnippet; }
    void setFileSnippet(std::optional<QString> value);
    bool animationPaused() const { return m_animationPaused; }
    void setAnimationPaused(bool value);
    bool ocrCollapsed() const { return m_ocrCollapsed; }
    void setOcrCollapsed(bool value);

Q_SIGNALS:
    void changed();

private:
    bool m_fileUnavailable = false;
    std::optional<QString> m_fileSnippet;
    bool m_animationPaused = false;
    bool m_ocrCollapsed = false;
};
