#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

// One sound to play: the bytes of a 16-bit PCM WAV file, held in memory. Main thread, except that
// a player may be made on any thread. (Wholly inline: the sound device's module implements it.)
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // Gets the output ready so that play() starts without delay; false when it cannot.
    virtual bool prepareToPlay() = 0;
    // Plays from currentTime(); false when it cannot. Playing stops by itself at the end.
    virtual bool play() = 0;
    // Stops playing and keeps the position.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds from the start of the sound, as far as the output has played it.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual double duration() const = 0;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
};

// The PCM of a 16-bit WAV file: its format and its interleaved samples.
struct PcmSound {
    int channels = 0;
    int sampleRate = 0;
    QByteArray samples;  // 16-bit little-endian, interleaved
    std::int64_t frames() const { return channels > 0 ? samples.size() / (2 * channels) : 0; }
    double duration() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }
};
// Reads a RIFF WAVE file of 16-bit linear PCM; none for anything else.
std::optional<PcmSound> parsePcmWav(const QByteArray& wav);

// The sound output: makes players.
class AudioOutput {
public:
    virtual ~AudioOutput();
    // A player for the bytes of a 16-bit PCM WAV file; none when they are not one. Any thread.
    virtual std::unique_ptr<AudioPlayer> makePlayer(const QByteArray& wav) = 0;
};

class Host;
class HostServices;
// The sound output of a host (the current one by default).
AudioOutput& hostAudioOutput();
AudioOutput& hostAudioOutput(const Host& host);
// Made by a host when it is put together: its sound output.
void registerAudioOutput(HostServices& services, AudioOutput& output);
