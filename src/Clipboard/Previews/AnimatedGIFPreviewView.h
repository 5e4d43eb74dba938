#pragma once

#include <QUrl>
#include <QWidget>

class QMovie;

// An animated GIF played at its own frame timing, scaled proportionally to fit and centred. The
// file is loaded again only for a new URL; pausing and resuming only stop and start the player.
// The size the file declares is checked against the decoder's pixel bound before the player gets
// it (the player decodes every frame at full size): a file over it stays empty.
class AnimatedGIFPreviewView : public QWidget {
    Q_OBJECT
public:
    AnimatedGIFPreviewView(const QUrl& url, bool paused, QWidget* parent = nullptr);

    void update(const QUrl& url, bool paused);
    const QUrl& lastURL() const { return m_lastURL; }
    bool animates() const;
    // The player, or none when the file could not be played.
    QMovie* movie() const { return m_movie; }
    int loadCount() const { return m_loadCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();

    QUrl m_lastURL;
    bool m_paused;
    QMovie* m_movie = nullptr;
    int m_loadCount = 0;
};
