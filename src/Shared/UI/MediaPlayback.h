#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

// The player of one audio or video file in a preview: loaded, never started by itself. The media
// library lives in a module of the program's own (libtovrane_media_player.so), loaded the first
// time a preview shows such a file, so that a process that previews none never maps it. (Wholly
// inline: the module implements it.) Main thread.
class MediaPlayback {
public:
    // The module's file name and the entry point it exports (`Opener`).
    static constexpr const char* moduleFileName = "libtovrane_media_player.so";
    static constexpr const char* openerSymbol = "tovrane_open_media_playback";
    using Opener = MediaPlayback* (*)(const QUrl& source, bool video, QWidget* parent);

    // A player of `source` that loads it at once, with a video surface made as a child of
    // `parent` when `video`; none when the media library decodes no format at all or the module
    // cannot be loaded (logged once per process).
    static std::unique_ptr<MediaPlayback> open(const QUrl& source, bool video, QWidget* parent);

    enum class State { stopped, playing, paused };
    // Where loading the source stands: still loading (or stalled), loaded (ready to play, playing
    // or at its end), or failed (the source cannot be played).
    enum class Status { loading, loaded, failed };

    // Deletes the video surface as well.
    virtual ~MediaPlayback() = default;
    MediaPlayback(const MediaPlayback&) = delete;
    MediaPlayback& operator=(const MediaPlayback&) = delete;

    virtual QUrl source() const = 0;
    // The surface the video is drawn on, a child of the parent given; null for audio.
    virtual QWidget* videoWidget() const = 0;
    virtual State state() const = 0;
    virtual Status status() const = 0;
    virtual bool hasVideo() const = 0;
    // Milliseconds.
    virtual qint64 duration() const = 0;
    virtual qint64 position() const = 0;
    virtual QString errorString() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 milliseconds) = 0;
    // Called whenever the state, the duration or the position changes.
    virtual void setChanged(std::function<void()> changed) = 0;

protected:
    MediaPlayback() = default;
};
