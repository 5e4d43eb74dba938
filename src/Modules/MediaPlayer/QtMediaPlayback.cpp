// The module libtovrane_media_player.so: MediaPlayback over Qt Multimedia's player, audio output
// and video widget. It links Qt only (no library of the program, whose process-wide state would
// be duplicated).
#include "Shared/UI/MediaPlayback.h"

#include <QAudioOutput>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoWidget>

#include <memory>

namespace {

class QtMediaPlayback final : public MediaPlayback {
public:
    QtMediaPlayback(const QUrl& source, bool video, QWidget* parent)
    {
        m_player->setAudioOutput(m_audio.get());
        if (video) {
            m_video = new QVideoWidget(parent);
            m_player->setVideoOutput(m_video.data());
            m_video->show();
        }
        const auto tell = [this] {
            if (m_changed) m_changed();
        };
        QObject::connect(m_player.get(), &QMediaPlayer::playbackStateChanged, m_player.get(), tell);
        QObject::connect(m_player.get(), &QMediaPlayer::durationChanged, m_player.get(), tell);
        QObject::connect(m_player.get(), &QMediaPlayer::positionChanged, m_player.get(), tell);
        m_player->setSource(source);
    }
    ~QtMediaPlayback() override
    {
        // Nobody is told of the stop, and the player goes before the outputs it draws and plays
        // into.
        m_changed = nullptr;
        m_player->stop();
        m_player.reset();
        m_audio.reset();
        delete m_video.data();
    }

    QUrl source() const override { return m_player->source(); }
    QWidget* videoWidget() const override { return m_video.data(); }
    State state() const override
    {
        switch (m_player->playbackState()) {
        case QMediaPlayer::PlayingState: return State::playing;
        case QMediaPlayer::PausedState: return State::paused;
        case QMediaPlayer::StoppedState: break;
        }
        return State::stopped;
    }
    Status status() const override
    {
        switch (m_player->mediaStatus()) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::EndOfMedia: return Status::loaded;
        case QMediaPlayer::InvalidMedia: return Status::failed;
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::LoadingMedia:
        case QMediaPlayer::StalledMedia: break;
        }
        return Status::loading;
    }
    bool hasVideo() const override { return m_player->hasVideo(); }
    qint64 duration() const override { return m_player->duration(); }
    qint64 position() const override { return m_player->position(); }
    QString errorString() const override { return m_player->errorString(); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    void setPosition(qint64 milliseconds) override { m_player->setPosition(milliseconds); }
    void setChanged(std::function<void()> changed) override { m_changed = std::move(changed); }

private:
    std::unique_ptr<QAudioOutput> m_audio = std::make_unique<QAudioOutput>();
    std::unique_ptr<QMediaPlayer> m_player = std::make_unique<QMediaPlayer>();
    QPointer<QVideoWidget> m_video;
    std::function<void()> m_changed;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) MediaPlayback* tovrane_open_media_playback(const QUrl& source, bool video,
                                                                                             QWidget* parent)
{
    // Without any decoder (the media library's back end is missing) nothing could be played.
    if (QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty()) return nullptr;
    return new QtMediaPlayback(source, video, parent);
}
