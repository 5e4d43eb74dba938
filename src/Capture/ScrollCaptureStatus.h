#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

// The progress of one scrolling capture, shown by its control panel: the stitched height in
// pixels, one line of guidance, whether the capture may be finished and whether the user is asked
// to scroll back. Every assignment notifies; the session writes a field only when it changes.
// Main thread only.
class ScrollCaptureStatus : public QObject {
    Q_OBJECT
public:
    explicit ScrollCaptureStatus(std::int64_t height, QObject* parent = nullptr);

    std::int64_t height() const { return m_height; }
    const QString& message() const { return m_message; }
    bool canFinish() const { return m_canFinish; }
    bool needsBacktrack() const { return m_needsBacktrack; }

    void setHeight(std::int64_t height);
    void setMessage(const QString& message);
    void setCanFinish(bool canFinish);
    void setNeedsBacktrack(bool needsBacktrack);

Q_SIGNALS:
    void heightChanged();
    void messageChanged();
    void canFinishChanged();
    void needsBacktrackChanged();

private:
    std::int64_t m_height;
    QString m_message;
    bool m_canFinish = false;
    bool m_needsBacktrack = false;
};
